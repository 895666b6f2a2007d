// Deleting and moving marked entries against a real undra-server on
// 127.0.0.1, through whole frames: one entry the server no longer has fails
// while the others go, a move into a folder, a refused token and a server
// gone, each ending the series the way its reply says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/actions.h"
#include "browser/folder.h"
#include "browser/selection.h"
#include "tests/input_events.h"
#include "tests/server_fixture.h"

namespace {

const std::string ТОКЕН = "selection-live-token-0123";

class Серия_живьём : public СобытияНаХолсте {
protected:
    Временная_папка корень;
    Запущенный_сервер сервер;
    bool перечитано_в_серии = false;

    void SetUp() override {
        СобытияНаХолсте::SetUp();
        std::ofstream(корень.путь + "/a.txt") << "a";
        std::ofstream(корень.путь + "/b.txt") << "bb";
        std::filesystem::create_directory(корень.путь + "/папка");
        std::ofstream(корень.путь + "/папка/c.txt") << "c";
        std::filesystem::create_directory(корень.путь + "/цель");
        const int порт = сервер.запустить(корень.путь, ТОКЕН);
        ASSERT_GT(порт, 0) << сервер.текст_журнала();
        на_браузере("");
        с.адрес = "127.0.0.1:" + std::to_string(порт);
        с.токен = ТОКЕН;
        перейти_без_истории(с, "");
        // Rows, folders first: папка, цель, a.txt, b.txt.
        ASSERT_TRUE(шагать_пока_не([&] { return с.вид_списка && !с.ждём_список; }));
        ASSERT_EQ(записи.size(), 4u);
    }
    void щёлкнуть(int64_t строка, SDL_Keymod мод = KMOD_NONE) {
        SDL_SetModState(мод);
        щелчок(100, int(СПИСОК_ВЕРХ + СТРОКА_ВЫС * строка + 10));
        шаг();
        SDL_SetModState(KMOD_NONE);
    }
    // Steps until the series has ended, noting a listing asked for before.
    bool дождаться_серии() {
        return шагать_пока_не([&] {
            if (!с.серия.действие.empty() && с.ждём_список) перечитано_в_серии = true;
            return !с.идёт_действие;
        });
    }
    bool есть(const std::string& путь) const { return std::filesystem::exists(корень.путь + "/" + путь); }
};

TEST_F(Серия_живьём, удаление_идёт_дальше_после_отказа_и_перечитывает_раз) {
    щёлкнуть(2);
    щёлкнуть(3, KMOD_LSHIFT);
    щёлкнуть(0, KMOD_LCTRL);  // папка, a.txt, b.txt
    std::filesystem::remove(корень.путь + "/a.txt");  // listed, but gone from the server
    клавиша(SDLK_DELETE);
    шаг();
    ASSERT_EQ(с.диалог, Диалог::удалить_отмеченные);
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_TRUE(с.идёт_действие);
    ASSERT_TRUE(дождаться_серии());
    EXPECT_FALSE(перечитано_в_серии);
    EXPECT_FALSE(есть("b.txt"));
    EXPECT_FALSE(есть("папка"));  // with what lay in it
    EXPECT_TRUE(есть("цель"));
    const std::string начало = "Удалено 2 из 3 · не получилось: ";
    ASSERT_EQ(с.сообщение.substr(0, начало.size()), начало);
    EXPECT_GT(с.сообщение.size(), начало.size());
    // The one reload at the end; none of the marked entries is listed any more.
    EXPECT_TRUE(с.ждём_список);
    ASSERT_TRUE(шагать_пока_не([&] { return с.вид_списка && !с.ждём_список; }));
    ASSERT_EQ(записи.size(), 1u);
    EXPECT_EQ(записи[0].имя, "цель");
    EXPECT_TRUE(с.отметки.записи.empty());
}

TEST_F(Серия_живьём, перенос_в_папку) {
    щёлкнуть(2);
    щёлкнуть(3, KMOD_LCTRL);
    щелчок(220, 540);  // "Куда"
    шаг();
    ASSERT_EQ(с.диалог, Диалог::куда_отмеченные);
    EXPECT_EQ(с.текст_диалога, "/");
    текст("цель/");
    клавиша(SDLK_RETURN);
    шаг();
    ASSERT_TRUE(дождаться_серии());
    EXPECT_EQ(с.сообщение, "Перемещено: 2 записи");
    EXPECT_TRUE(есть("цель/a.txt"));
    EXPECT_TRUE(есть("цель/b.txt"));
    EXPECT_FALSE(есть("a.txt"));
}

TEST_F(Серия_живьём, отказ_в_токене_выходит_сразу) {
    отметить_страницу(с, записи);
    с.токен = "не-тот";
    действие_над_отмеченными(с, Диалог::удалить_файл);
    подтвердить_серию(с);
    ASSERT_TRUE(дождаться_серии());
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.ошибка_входа, "Сервер не принял токен — введи заново");
    EXPECT_TRUE(с.серия.действие.empty());
    EXPECT_TRUE(есть("a.txt") && есть("b.txt") && есть("папка") && есть("цель"));
}

// With the server gone the first job's "000" ends the series: nothing more
// is sent.
TEST_F(Серия_живьём, без_связи_останавливается_на_первой) {
    отметить_страницу(с, записи);
    сервер.остановить();
    действие_над_отмеченными(с, Диалог::удалить_файл);
    подтвердить_серию(с);
    ASSERT_TRUE(дождаться_серии());
    EXPECT_EQ(с.сообщение, "Удалено 0 из 4 · не получилось: нет связи с сервером");
    EXPECT_EQ(содержимое(путь_слота(Слот::действие, "sh")), скрипт_действия(с, "удалить", "папка", "рекурсивно", "1"));
}

}  // namespace
