// Edits that outlive their editor: a stop signal and a logout by a refused
// token keep the unsaved text in its ".save" file with a note beside it; the
// login screen says where it lies, and the next start or login on the same
// address offers it back (dialog kind 8), which reopens it unsaved or leaves
// it in its file.
//
// Whole frames on the dummy driver in a private HOME; the jobs the editor
// starts go to a port on which nothing listens, their words replaced where
// a case needs the server's answer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "editor/buffer.h"
#include "editor/kept.h"
#include "tests/input_events.h"
#include "tests/screen_text.h"

namespace {

constexpr int64_t ТЕКСТ = 0xDDE6FF;
constexpr int64_t ПАНЕЛЬ = 0x111D38;
constexpr int64_t ЖЁЛТЫЙ = 0xF5B94A;
constexpr int64_t ТИХИЙ = 0x8DA0C8;

const std::string ИМЯ = "план.txt";
const std::string ГДЕ = "~/.undra-проводник/кэш/план.txt.save";

class Отложенные : public СобытияНаХолсте {
protected:
    std::string адрес;

    void SetUp() override {
        СобытияНаХолсте::SetUp();
        подготовить_папки();
        адрес = закрытый_адрес();
    }
    std::string копия() const { return папка_кэша() + "/" + ИМЯ; }

    // The editor on a CR LF file downloaded from "docs", with "x" typed.
    void правлю() {
        с = Состояние{};
        с.адрес = адрес;
        с.токен = "секрет";
        с.экран = Экран::обзор;
        с.папка = "docs";
        записать(копия(), "один\r\nдва");
        с.путь_правки = "docs/" + ИМЯ;
        с.имя_правки = ИМЯ;
        открыть_редактор(с, строки_правки, копия());
        ASSERT_EQ(с.экран, Экран::правка);
        текст("x");
        шаг();
        ASSERT_TRUE(с.изменено);
    }
    // A fresh start with the saved address and token.
    void запуск() {
        с = Состояние{};
        очистить_тексты(строки_правки);
        записать(путь_настроек(), "адрес=" + адрес + "\nтокен=секрет\n");
        восстановить_вход(с);
    }
    void записка_цела() {
        Отложенные_правки п;
        ASSERT_TRUE(прочитать_отложенные(п));
        EXPECT_EQ(п.адрес, адрес);
        EXPECT_EQ(п.путь, "docs/" + ИМЯ);
        EXPECT_EQ(п.имя, ИМЯ);
        EXPECT_EQ(п.копия, копия());
        EXPECT_EQ(п.crlf, 1);
    }
    void заметка_на_входе() {
        EXPECT_EQ(с.заметка_входа, ГДЕ);
        с.перерисовать = true;
        шаг();
        проверить_тексты(холст, {{холст.шрифт_мелкий, "Несохранённые правки не пропали, они лежат в",
                                  120, 470, ЖЁЛТЫЙ, ПАНЕЛЬ},
                                 {холст.шрифт_мелкий, ГДЕ, 120, 488, ЖЁЛТЫЙ, ПАНЕЛЬ}});
    }
};

TEST_F(Отложенные, сигнал_останова_выходит_сразу_и_оставляет_правки) {
    перехватить_сигналы();
    for (const int сигнал : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(сигнал);
        правлю();
        ASSERT_EQ(std::raise(сигнал), 0);
        EXPECT_EQ(шаг(), 1);
        // Line ends as the file had them.
        EXPECT_EQ(содержимое(копия() + ".save"), "xодин\r\nдва");
        записка_цела();
        EXPECT_EQ(шаг(), 0);  // the stop was taken once
        std::remove(путь_отложенных().c_str());
    }
    // A server path with a line feed cannot stand on its line of the note:
    // the text is kept, but nothing would offer it back to a wrong path.
    правлю();
    с.путь_правки = "docs/a\nb.txt";
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(шаг(), 1);
    EXPECT_EQ(содержимое(копия() + ".save"), "xодин\r\nдва");
    EXPECT_FALSE(есть_файл(путь_отложенных()));
    // Nothing unsaved: nothing is kept.
    правлю();
    с.изменено = false;
    std::remove((копия() + ".save").c_str());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(шаг(), 1);
    EXPECT_FALSE(есть_файл(копия() + ".save"));
    EXPECT_FALSE(есть_файл(путь_отложенных()));
}

TEST_F(Отложенные, следующий_запуск_предлагает_их_вернуть) {
    перехватить_сигналы();
    правлю();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(шаг(), 1);

    struct Случай {
        const char* что;
        bool открыть;
        bool щелчком;
    };
    const std::vector<Случай> случаи = {
        {"Return opens", true, false},
        {"the button opens", true, true},
        {"Escape leaves them", false, false},
        {"\"Отмена\" leaves them", false, true},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        записать(путь_отложенных(), адрес + "\ndocs/" + ИМЯ + "\n" + ИМЯ + "\n" + копия() + "\n1\n");
        запуск();
        ASSERT_EQ(с.экран, Экран::обзор);
        ASSERT_EQ(с.диалог, Диалог::возврат);
        EXPECT_EQ(с.сообщение, "Несохранённые правки лежат в " + ГДЕ);
        шаг();
        проверить_тексты(холст, {{холст.шрифт_крупный, "Вернуть несохранённые правки?", 94, 188,
                                  ТЕКСТ, ПАНЕЛЬ},
                                 {холст.шрифт, ИМЯ, 94, 232, ЖЁЛТЫЙ, ПАНЕЛЬ},
                                 {холст.шрифт_мелкий, "Они лежат в " + ГДЕ, 94, 268, ТИХИЙ, ПАНЕЛЬ}});
        // Typing and clicks elsewhere do not answer.
        текст("q");
        щелчок(50, 50);
        шаг();
        ASSERT_EQ(с.диалог, Диалог::возврат);
        if (сл.щелчком) щелчок(сл.открыть ? 94 : 302, 336);
        else клавиша(сл.открыть ? SDLK_RETURN : SDLK_ESCAPE);
        шаг();
        EXPECT_EQ(с.диалог, Диалог::нет);
        EXPECT_FALSE(есть_файл(путь_отложенных()));
        EXPECT_EQ(содержимое(копия() + ".save"), "xодин\r\nдва");
        if (сл.открыть) {
            EXPECT_EQ(с.экран, Экран::правка);
            EXPECT_EQ(строки_правки, (Тексты{"xодин", "два"}));
            EXPECT_TRUE(с.изменено);
            EXPECT_TRUE(с.возврат_каретки);
            EXPECT_EQ(с.путь_правки, "docs/" + ИМЯ);
            EXPECT_EQ(с.имя_правки, ИМЯ);
            EXPECT_EQ(с.копия_правки, копия());
        } else {
            EXPECT_EQ(с.экран, Экран::обзор);
            EXPECT_EQ(с.сообщение, "Правки остались в " + ГДЕ);
        }
        убрать_задание(Слот::список);
        убрать_задание(Слот::сведения);
    }

    // Another server's start offers nothing; the login screen still says
    // where the edits lie.
    записать(путь_отложенных(), "127.0.0.9:1\ndocs/" + ИМЯ + "\n" + ИМЯ + "\n" + копия() + "\n1\n");
    запуск();
    EXPECT_EQ(с.диалог, Диалог::нет);
    убрать_задание(Слот::список);
    убрать_задание(Слот::сведения);
    std::remove(путь_настроек().c_str());
    с = Состояние{};
    восстановить_вход(с);
    ASSERT_EQ(с.экран, Экран::вход);
    заметка_на_входе();
}

// A refused token during a save: the login screen says where the edits lie,
// also those typed while the save ran, and the next login offers them back.
TEST_F(Отложенные, отказ_в_токене_при_сохранении_оставляет_правки) {
    правлю();
    клавиша(SDLK_s, KMOD_LCTRL);
    шаг();
    ASSERT_TRUE(с.идёт_сохранение);
    текст("y");
    ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
    записать(путь_слота(Слот::выгрузка, "done"), "401\n");
    шаг();
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.ошибка_входа, "Сервер не принял токен — введи заново");
    EXPECT_TRUE(строки_правки.empty());
    EXPECT_FALSE(с.изменено);
    EXPECT_EQ(содержимое(копия() + ".save"), "xyодин\r\nдва");
    записка_цела();
    заметка_на_входе();

    // The next login: its first listing succeeds.
    убрать_задание(Слот::выгрузка);
    с.токен = "новый";
    с.экран = Экран::обзор;
    с.подключение = true;
    с.ждём_список = true;
    положить_итог(Слот::список, "200", R"({"записи":[],"всего":0})");
    ASSERT_TRUE(шагать_пока_не([&] { return !с.подключение; }));
    EXPECT_EQ(с.экран, Экран::обзор);
    EXPECT_EQ(с.диалог, Диалог::возврат);
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.заметка_входа, "");
    EXPECT_EQ(с.экран, Экран::правка);
    EXPECT_EQ(строки_правки, (Тексты{"xyодин", "два"}));
    EXPECT_TRUE(с.изменено);
}

}  // namespace
