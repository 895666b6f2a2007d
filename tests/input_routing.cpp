// Input routing through whole frames: the order of precedence, the login
// keys, typed text, paste and clicks, and what the loop itself now starts:
// the saved connection at start-up, the listing acceptor's cadence and the
// idle refresh of the server facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input.h"
#include "app/login_screen.h"
#include "tests/input_events.h"
#include "toolkit/clipboard.h"

namespace {

class Ввод : public СобытияНаХолсте {
protected:
    // Credentials that lead nowhere but to a refused loopback port.
    void учётка() {
        подготовить_папки();
        с.адрес = закрытый_адрес();
        с.токен = "секрет";
    }
};

// --- precedence ---------------------------------------------------------------

enum Вид { ВЫХОД, ДВИЖЕНИЕ, ТЕКСТ, ЩЕЛЧОК_ВЫЙТИ, БРОСОК, КОЛЕСО };

struct Случай {
    const char* что;
    int64_t экран, диалог;
    const char* вопрос;
    Вид вид;
    int64_t выход, мышь_x, экран_после;
    const char* адрес_после;
};

// "Выйти" sits at (524, 7, 66, 26) on the browser and on nothing at all of
// the login screen, so a click there shows who got it.
const Случай случаи_порядка[] = {
    {"quit on the login screen", 0, 0, "", ВЫХОД, 1, 0, 0, ""},
    {"quit under a dialog is not asked", 1, 4, "", ВЫХОД, 1, 0, 1, ""},
    {"quit under the run question", 1, 0, "a/setup.sh", ВЫХОД, 1, 0, 1, ""},
    {"quit from the editor with nothing unsaved", 2, 0, "", ВЫХОД, 1, 0, 2, ""},
    {"motion on the login screen", 0, 0, "", ДВИЖЕНИЕ, 0, 77, 0, ""},
    {"motion under a dialog", 1, 3, "", ДВИЖЕНИЕ, 0, 77, 1, ""},
    {"motion under the run question", 1, 0, "x.exe", ДВИЖЕНИЕ, 0, 77, 1, ""},
    {"motion in the editor", 2, 0, "", ДВИЖЕНИЕ, 0, 77, 2, ""},
    {"login text beats a stale dialog", 0, 5, "", ТЕКСТ, 0, 0, 0, "ёж"},
    {"login text beats a stale question", 0, 0, "x.exe", ТЕКСТ, 0, 0, 0, "ёж"},
    {"a drop on the login screen does nothing", 0, 0, "", БРОСОК, 0, 0, 0, ""},
    {"the wheel on the login screen does nothing", 0, 0, "", КОЛЕСО, 0, 0, 0, ""},
    {"a login click off every box does nothing", 0, 0, "", ЩЕЛЧОК_ВЫЙТИ, 0, 0, 0, ""},
    {"the browser gets the click", 1, 0, "", ЩЕЛЧОК_ВЫЙТИ, 0, 0, 0, ""},
    {"a dialog keeps it from the browser", 1, 2, "", ЩЕЛЧОК_ВЫЙТИ, 0, 0, 1, ""},
    {"the run question keeps it from the browser", 1, 0, "a/setup.sh", ЩЕЛЧОК_ВЫЙТИ, 0, 0, 1, ""},
    {"the editor screen is not the browser", 2, 0, "", ЩЕЛЧОК_ВЫЙТИ, 0, 0, 2, ""},
    {"typed text goes nowhere on the browser", 1, 0, "", ТЕКСТ, 0, 0, 1, ""},
    {"a drop under a dialog is ignored", 1, 1, "", БРОСОК, 0, 0, 1, ""},
};

TEST_F(Ввод, порядок_правил) {
    for (const Случай& к : случаи_порядка) {
        SCOPED_TRACE(к.что);
        с = Состояние{};
        с.экран = Экран{к.экран};
        с.диалог = Диалог{к.диалог};
        с.вопрос = к.вопрос;
        с.прокрутка = 0;
        switch (к.вид) {
            case ВЫХОД: выход(); break;
            case ДВИЖЕНИЕ: движение(77, 88); break;
            case ТЕКСТ: текст("ёж"); break;
            case ЩЕЛЧОК_ВЫЙТИ: щелчок(530, 15); break;
            case БРОСОК: бросок("/tmp/отчёт.pdf"); break;
            case КОЛЕСО: колесо(-3); break;
        }
        EXPECT_EQ(шаг(), к.выход);
        EXPECT_EQ(с.мышь_x, к.мышь_x);
        EXPECT_EQ(с.мышь_y, к.мышь_x == 0 ? 0 : 88);
        EXPECT_EQ(с.экран, Экран{к.экран_после});
        EXPECT_EQ(с.адрес, к.адрес_после);
        EXPECT_EQ(с.прокрутка, 0);
        // Only a logout closes a dialog; nothing here answers a question.
        if (к.экран_после != 0) {
            EXPECT_EQ(с.диалог, Диалог{к.диалог});
        }
        EXPECT_EQ(с.вопрос, к.вопрос);
    }
}

// --- login keys and text ------------------------------------------------------

TEST_F(Ввод, набор_и_удаление_двухбайтовых_букв) {
    текст("ёж");
    шаг();
    EXPECT_EQ(с.адрес, "ёж");
    с.ошибка_входа = "Введи токен администратора";
    клавиша(SDLK_BACKSPACE);
    шаг();
    EXPECT_EQ(с.адрес, "ё");  // both bytes of "ж" went
    EXPECT_EQ(с.ошибка_входа, "Введи токен администратора");  // deleting keeps the red line
    клавиша(SDLK_BACKSPACE, KMOD_NONE, 1);  // an auto-repeat deletes too
    клавиша(SDLK_BACKSPACE);                // and an empty field stays empty
    шаг();
    EXPECT_EQ(с.адрес, "");

    с.поле_входа = Поле_входа::токен;
    текст("a");
    текст("Щ");
    шаг();
    EXPECT_EQ(с.токен, "aЩ");
    EXPECT_EQ(с.адрес, "");
    EXPECT_EQ(с.ошибка_входа, "");  // typing clears it
    клавиша(SDLK_BACKSPACE);
    шаг();
    EXPECT_EQ(с.токен, "a");
}

// Through whole frames: the caret keys edit in the middle of a login field,
// Ctrl+A and typing replace it, and a focus change puts the caret at the end.
TEST_F(Ввод, курсор_и_выделение_в_полях_входа) {
    текст("адрес");
    клавиша(SDLK_LEFT);
    клавиша(SDLK_LEFT);
    текст("Ж");
    шаг();
    EXPECT_EQ(с.адрес, "адрЖес");
    клавиша(SDLK_HOME);
    клавиша(SDLK_DELETE);
    клавиша(SDLK_END);
    клавиша(SDLK_BACKSPACE);
    шаг();
    EXPECT_EQ(с.адрес, "дрЖе");
    с.ошибка_входа = "Введи токен администратора";
    клавиша(SDLK_a, KMOD_LCTRL);
    текст("h");
    шаг();
    EXPECT_EQ(с.адрес, "h");
    EXPECT_EQ(с.ошибка_входа, "");

    клавиша(SDLK_LEFT);
    клавиша(SDLK_TAB);  // the token field, its caret at its end
    текст("т");
    клавиша(SDLK_LEFT);
    клавиша(SDLK_TAB);  // and back: the caret is at the address's end again
    текст("9");
    шаг();
    EXPECT_EQ(с.токен, "т");
    EXPECT_EQ(с.адрес, "h9");
}

TEST_F(Ввод, таб_и_ввод_двигают_фокус) {
    клавиша(SDLK_TAB);
    шаг();
    EXPECT_EQ(с.поле_входа, Поле_входа::токен);
    клавиша(SDLK_TAB);
    шаг();
    EXPECT_EQ(с.поле_входа, Поле_входа::адрес);  // twice: back where it was
    клавиша(SDLK_TAB, KMOD_LSHIFT);
    шаг();
    EXPECT_EQ(с.поле_входа, Поле_входа::токен);  // Shift makes no difference

    учётка();
    с.поле_входа = Поле_входа::адрес;
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.поле_входа, Поле_входа::токен);  // Return in the address field only moves on
    EXPECT_EQ(с.экран, Экран::вход);
    клавиша(SDLK_KP_ENTER);  // not Return
    шаг();
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "sh")));  // nothing was requested

    вне_опроса();
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.экран, Экран::обзор);  // Return in the token field connects
    EXPECT_TRUE(с.подключение);
    EXPECT_TRUE(с.ждём_список);
}

TEST(Вставка, ctrl_или_command_и_ничего_больше) {
    const std::pair<int64_t, bool> случаи[] = {
        {KMOD_LCTRL, true},
        {KMOD_RCTRL, true},
        {KMOD_LGUI, true},
        {KMOD_RGUI, true},
        {KMOD_LCTRL | KMOD_LSHIFT, true},
        {KMOD_RGUI | KMOD_CAPS | KMOD_NUM, true},
        {KMOD_LCTRL | KMOD_LALT, true},
        {KMOD_NONE, false},
        {KMOD_LALT, false},
        {KMOD_RALT, false},
        {KMOD_LSHIFT | KMOD_RSHIFT, false},
        {KMOD_CAPS | KMOD_NUM, false},
        {KMOD_MODE, false},
    };
    for (const auto& [мод, вставка] : случаи) EXPECT_EQ(нажата_вставка(мод), вставка) << мод;
}

TEST_F(Ввод, вставка_из_буфера_по_модификатору) {
    // The dummy driver keeps the clipboard inside SDL itself.
    ASSERT_EQ(SDL_SetClipboardText(" \tтокен-ёж\nвторая строка \r\n"), 0) << SDL_GetError();
    const std::pair<Uint16, bool> случаи[] = {
        {KMOD_LCTRL, true},  {KMOD_RCTRL, true}, {KMOD_LGUI, true},   {KMOD_RGUI, true},
        {KMOD_LALT, false},  {KMOD_RALT, false}, {KMOD_NONE, false},  {KMOD_LSHIFT, false},
    };
    for (const auto& [мод, вставка] : случаи) {
        SCOPED_TRACE(мод);
        с = Состояние{};
        с.поле_входа = Поле_входа::токен;
        с.токен = "x";
        с.ошибка_входа = "Сервер не принял токен — введи заново";
        клавиша(SDLK_v, мод);
        шаг();
        // Trimmed at both ends, the line break inside kept.
        EXPECT_EQ(с.токен, вставка ? "xтокен-ёж\nвторая строка" : "x");
        EXPECT_EQ(с.ошибка_входа.empty(), вставка);
        EXPECT_EQ(с.адрес, "");
    }
    // Another key with Control pastes nothing.
    с.токен = "";
    клавиша(SDLK_c, KMOD_LCTRL);
    шаг();
    EXPECT_EQ(с.токен, "");
}

TEST_F(Ввод, пустой_буфер_ничего_не_вставляет_но_гасит_ошибку) {
    ASSERT_EQ(SDL_SetClipboardText(""), 0) << SDL_GetError();
    с.адрес = "сервер";
    с.ошибка_входа = "Введи токен администратора";
    клавиша(SDLK_v, KMOD_LGUI);
    шаг();
    EXPECT_EQ(с.адрес, "сервер");
    EXPECT_EQ(с.ошибка_входа, "");
}

// --- login clicks -------------------------------------------------------------

TEST_F(Ввод, щелчки_по_полям_и_кнопке) {
    struct Щелчок {
        int x, y;
        Uint8 кнопка;
        int64_t поле_до, поле_после;
        bool подключается;
    };
    const Щелчок случаи[] = {
        {120, 190, SDL_BUTTON_LEFT, 1, 0, false},  // address box, top-left corner
        {479, 225, SDL_BUTTON_LEFT, 1, 0, false},  // its bottom-right pixel
        {119, 200, SDL_BUTTON_LEFT, 1, 1, false},  // left of it
        {480, 200, SDL_BUTTON_LEFT, 1, 1, false},  // right of it
        {300, 189, SDL_BUTTON_LEFT, 1, 1, false},  // above it
        {300, 226, SDL_BUTTON_LEFT, 1, 1, false},  // below it
        {130, 174, SDL_BUTTON_LEFT, 1, 1, false},  // the label "Адрес сервера"
        {120, 266, SDL_BUTTON_LEFT, 0, 1, false},  // token box
        {479, 301, SDL_BUTTON_MIDDLE, 0, 1, false},
        {300, 302, SDL_BUTTON_LEFT, 0, 0, false},  // just below it
        {130, 250, SDL_BUTTON_LEFT, 0, 0, false},  // its label
        {120, 346, SDL_BUTTON_RIGHT, 0, 0, true},  // the button, right button too
        {479, 387, SDL_BUTTON_LEFT, 0, 0, true},
        {300, 388, SDL_BUTTON_LEFT, 0, 0, false},
        {119, 360, SDL_BUTTON_LEFT, 0, 0, false},
    };
    for (const Щелчок& к : случаи) {
        SCOPED_TRACE(testing::Message() << к.x << "," << к.y);
        с = Состояние{};
        учётка();
        с.поле_входа = Поле_входа{к.поле_до};
        щелчок(к.x, к.y, к.кнопка);
        шаг();
        EXPECT_EQ(с.экран, к.подключается ? Экран::обзор : Экран::вход);
        EXPECT_EQ(с.подключение, к.подключается);
        if (!к.подключается) {
            EXPECT_EQ(с.поле_входа, Поле_входа{к.поле_после});
        }
    }
}

TEST_F(Ввод, щелчок_переносит_рамку_фокуса) {
    шаг();
    EXPECT_EQ(пиксель(холст.рендерер, 120, 208), Ц_СИНИЙ);  // the address box has the focus
    EXPECT_EQ(пиксель(холст.рендерер, 120, 284), Ц_ЛИНИЯ);
    щелчок(300, 280);
    шаг();
    EXPECT_EQ(пиксель(холст.рендерер, 120, 208), Ц_ЛИНИЯ);
    EXPECT_EQ(пиксель(холст.рендерер, 120, 284), Ц_СИНИЙ);
    EXPECT_EQ(пиксель(холст.рендерер, 121, 284), Ц_СИНИЙ);  // a two-pixel frame
}

TEST_F(Ввод, кнопка_с_пустым_адресом_отказывает) {
    с.токен = "секрет";
    щелчок(300, 360);
    шаг();
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.ошибка_входа, "Введи адрес сервера");
    EXPECT_EQ(с.поле_входа, Поле_входа::адрес);
}

// --- what the loop starts ---------------------------------------------------------

TEST_F(Ввод, сохранённое_подключение_открывает_браузер_с_запросом) {
    подготовить_папки();
    const std::string адрес = закрытый_адрес();
    const std::string настройки = "адрес=" + адрес + "\nтокен=секрет\n";
    записать(путь_настроек(), настройки);
    восстановить_вход(с);
    EXPECT_EQ(с.экран, Экран::обзор);
    EXPECT_FALSE(с.подключение);
    EXPECT_EQ(с.папка, "");
    EXPECT_EQ(с.заголовок_папки, "/");
    EXPECT_EQ(с.имя_сервера, адрес);
    EXPECT_EQ(с.история_назад, "");
    EXPECT_EQ(с.история_вперёд, "");
    EXPECT_FALSE(с.вид_списка);  // "Загружаю список…"
    EXPECT_TRUE(с.ждём_список);
    EXPECT_TRUE(с.ждём_инфо);
    EXPECT_TRUE(есть_файл(путь_слота(Слот::список, "sh")));  // slot 1 started
    EXPECT_TRUE(есть_файл(путь_слота(Слот::сведения, "sh")));
    EXPECT_NE(содержимое(путь_слота(Слот::список, "sh")).find("/api/файлы"), std::string::npos);
    EXPECT_EQ(содержимое(путь_настроек()), настройки);  // not written back

    // The refused listing is taken on the first frame divisible by 3 after
    // its job ended, and not before.
    ASSERT_TRUE(дождаться_итога(Слот::список));
    while (с.ждём_список && с.кадр < 30) {
        шаг();
        if (с.кадр % 3 != 0) {
            ASSERT_TRUE(с.ждём_список) << "frame " << с.кадр;
        }
    }
    EXPECT_EQ(с.кадр, 3);
    EXPECT_FALSE(с.ждём_список);
    EXPECT_EQ(с.ошибка_списка, "Нет связи с сервером");
    EXPECT_EQ(с.экран, Экран::обзор);  // a saved connection stays on the browser
    EXPECT_EQ(содержимое(путь_настроек()), настройки);
}

TEST_F(Ввод, без_токена_в_настройках_фокус_на_токене) {
    подготовить_папки();
    записать(путь_настроек(), "адрес=files.example.org\n");
    восстановить_вход(с);
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.поле_входа, Поле_входа::токен);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "sh")));
}

// A facts reply is taken on a frame divisible by 3, the panel is drawn in
// the right-hand column, and the next request follows 151 frames after the
// previous one started, whatever the reply time.
TEST_F(Ввод, ответ_сведений_рисуется_и_запрос_повторяется) {
    учётка();
    с.экран = Экран::обзор;
    с.кадр = 100;
    с.кадр_инфо = 100;
    с.ждём_инфо = true;
    положить_итог(Слот::сведения, "200",
                  R"({"хост":"undra","ос":"Debian 12","память_всего_кб":1000,)"
                  R"("память_доступно_кб":250,"диск_всего":100,"диск_свободно":50})");
    шаг();  // frame 101
    EXPECT_TRUE(с.ждём_инфо);
    EXPECT_FALSE(сведения.has_value());
    шагов(1);  // frame 102
    EXPECT_FALSE(с.ждём_инфо);
    ASSERT_TRUE(сведения.has_value());
    EXPECT_EQ(сведения->хост, "undra");
    EXPECT_EQ(сведения->память_процент, "75%");
    EXPECT_EQ(пиксель(холст.рендерер, 360, 300), Ц_ЛИНИЯ);  // the panel's divider
    EXPECT_EQ(пиксель(холст.рендерер, 361, 45), Ц_ФОН);

    шагов(250 - 102);
    EXPECT_FALSE(с.ждём_инфо);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::сведения, "sh")));
    шаг();  // frame 251
    EXPECT_TRUE(с.ждём_инфо);
    EXPECT_EQ(с.кадр_инфо, 251);
    EXPECT_TRUE(есть_файл(путь_слота(Слот::сведения, "sh")));
    EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "sh")));  // facts only
}

TEST_F(Ввод, сведения_не_запрашиваются_при_подключении_и_в_редакторе) {
    учётка();
    for (const auto& [экран, подключение] : {std::pair{1, true}, std::pair{2, false}}) {
        с.экран = Экран{экран};
        с.подключение = подключение;
        с.кадр_инфо = с.кадр;
        шагов(200);
        EXPECT_FALSE(с.ждём_инфо) << экран;
    }
    EXPECT_FALSE(есть_файл(путь_слота(Слот::сведения, "sh")));
}

}  // namespace
