// The editor screen through whole frames on the dummy driver: the drawn
// screen read back pixel by pixel (title and its unsaved mark, the two
// buttons, gutter and line numbers, the cursor row, the caret, the visible
// part of long lines, the scroll thumb), the clicks and the wheel, every key
// of the editor, and the unsaved-edits question with its three answers.
//
// Each test opens a file from the cache of a private HOME; any request the
// editor starts (the listing after closing, a save) goes to a port on which
// nothing listens and is waited for before the HOME goes away.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "editor/buffer.h"
#include "tests/input_events.h"
#include "tests/screen_text.h"

namespace {

// The palette and the cursor row, as fixed colours: the screen must show these.
constexpr int64_t ФОН = 0x0A1226;
constexpr int64_t ПАНЕЛЬ = 0x111D38;
constexpr int64_t ПАНЕЛЬ2 = 0x16264A;
constexpr int64_t ЛИНИЯ = 0x2B4070;
constexpr int64_t ТЕКСТ = 0xDDE6FF;
constexpr int64_t СИНИЙ = 0x4F8CFF;
constexpr int64_t ЖЁЛТЫЙ = 0xF5B94A;
constexpr int64_t СТРОКА_КУРСОРА = 0x14244A;

const std::string ИМЯ = "заметки.txt";

// Lines "строка 1" … "строка n" joined by line feeds.
std::string строк(int n) {
    std::string текст;
    for (int i = 1; i <= n; ++i) текст += (i > 1 ? "\n" : "") + ("строка " + std::to_string(i));
    return текст;
}

class Правка : public СобытияНаХолсте {
protected:
    void SetUp() override {
        СобытияНаХолсте::SetUp();
        подготовить_папки();
        с.адрес = закрытый_адрес();
    }
    void TearDown() override {
        // Saves and the listing after closing are real jobs.
        for (Слот слот : {Слот::список, Слот::выгрузка})
            if (есть_файл(путь_слота(слот, "sh"))) {
                EXPECT_TRUE(дождаться_итога(слот)) << int64_t(слот);
            }
        СобытияНаХолсте::TearDown();
    }

    // The file as downloaded for editing from the browser, opened and drawn
    // once; every case of a table starts from a fresh state.
    void открыть(const std::string& байты) {
        const std::string адрес = с.адрес;
        с = Состояние{};
        с.адрес = адрес;
        с.токен = "секрет";
        с.экран = Экран::обзор;
        с.папка = "docs";
        с.мышь_x = 300;  // over the text, not over a button
        с.мышь_y = 300;
        const std::string копия = папка_кэша() + "/" + ИМЯ;
        записать(копия, байты);
        с.путь_правки = "docs/" + ИМЯ;
        с.имя_правки = ИМЯ;
        открыть_редактор(с, строки_правки, копия);
        ASSERT_EQ(с.экран, Экран::правка);
        шаг();
    }
    void курсор(int64_t строка, int64_t знак) {
        с.строка_курсора = строка;
        с.знак_курсора = знак;
        с.желаемый_знак = знак;
    }
    int64_t п(int64_t x, int64_t y) { return пиксель(холст.рендерер, int(x), int(y)); }
    // The caret's left edge for a column on screen.
    int64_t x_знака(int64_t столбец) { return 52 + холст.шаг_моно * столбец / 1000; }
    // The leftmost x where a click puts the cursor at that column.
    int64_t x_столбца(int64_t столбец) { return 52 + (холст.шаг_моно * столбец + 999) / 1000; }
    int64_t столбцов() { return (586 - 52) * 1000 / холст.шаг_моно; }
    static int64_t верх_ряда(int64_t ряд) { return 44 + 18 * ряд; }
    bool сохранение_начато() { return есть_файл(путь_слота(Слот::выгрузка, "sh")); }
    // Lets the started save end (refused at once) and its word be taken.
    void дождаться_сохранения() {
        ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
        шаг();
        ASSERT_FALSE(с.идёт_загрузка);
        std::remove(путь_слота(Слот::выгрузка, "sh").c_str());
        std::remove(путь_слота(Слот::выгрузка, "done").c_str());
    }
};

// --- drawing ---------------------------------------------------------------------

TEST_F(Правка, экран_целиком) {
    ASSERT_GT(холст.шаг_моно, 0);
    открыть(строк(100));
    курсор(2, 3);
    клавиша(SDLK_END);
    клавиша(SDLK_LEFT);  // column 7 of "строка 3"
    шаг();
    ASSERT_EQ(с.знак_курсора, 7);

    EXPECT_TRUE(сплошь(холст, 0, 0, 600, 7, ПАНЕЛЬ2));  // the top bar above the buttons
    EXPECT_TRUE(сплошь(холст, 0, 39, 600, 1, ЛИНИЯ));
    // "Сохранить" plain while nothing is changed, "Закрыть" plain: outlined.
    EXPECT_EQ(п(432, 20), ЛИНИЯ);
    EXPECT_EQ(п(433, 20), ПАНЕЛЬ2);
    EXPECT_EQ(п(521, 20), ЛИНИЯ);
    // "Закрыть" is wider than its 60 pixels: its edges above the label.
    EXPECT_EQ(п(530, 8), ЛИНИЯ);
    EXPECT_EQ(п(531, 8), ПАНЕЛЬ2);
    EXPECT_EQ(п(589, 8), ЛИНИЯ);
    EXPECT_EQ(п(590, 8), ПАНЕЛЬ2);
    EXPECT_EQ(п(560, 32), ЛИНИЯ);
    EXPECT_EQ(п(480, 7), ЛИНИЯ);
    EXPECT_EQ(п(480, 32), ЛИНИЯ);
    // The gutter (0, 40, 46, 530): its column right of the numbers, and below them.
    EXPECT_TRUE(сплошь(холст, 41, 40, 5, 530, ПАНЕЛЬ));
    EXPECT_TRUE(сплошь(холст, 0, 40, 46, 4, ПАНЕЛЬ));
    EXPECT_EQ(п(46, верх_ряда(0) + 9), ФОН);
    // The cursor row (46, 80, 548, 18), caret 2 × 18 at column 7.
    const int64_t y = верх_ряда(2);
    EXPECT_TRUE(сплошь(холст, 46, y, 6, 18, СТРОКА_КУРСОРА));
    EXPECT_TRUE(сплошь(холст, 598, y, 2, 18, СТРОКА_КУРСОРА));
    EXPECT_EQ(п(46, y - 1), ФОН);
    EXPECT_EQ(п(46, y + 18), ФОН);
    EXPECT_EQ(п(45, y + 9), ПАНЕЛЬ);
    const int64_t x = x_знака(7);
    EXPECT_TRUE(сплошь(холст, x, y, 2, 18, СИНИЙ));
    EXPECT_NE(п(x - 1, y + 9), СИНИЙ);
    EXPECT_NE(п(x + 2, y + 9), СИНИЙ);
    EXPECT_NE(п(x, y - 1), СИНИЙ);
    EXPECT_NE(п(x, y + 18), СИНИЙ);
    // The thumb: (570 − 44) × 29 ÷ 100 = 152 high at the top, x 594, 4 wide.
    EXPECT_TRUE(сплошь(холст, 594, 46, 4, 148, ЛИНИЯ));
    EXPECT_TRUE(сплошь(холст, 595, 44, 2, 152, ЛИНИЯ));
    EXPECT_EQ(п(595, 44 + 152), ФОН);
    EXPECT_EQ(п(593, 120), ФОН);
    EXPECT_EQ(п(598, 120), ФОН);
    проверить_тексты(холст, {
        {холст.шрифт, ИМЯ, 12, 9, ТЕКСТ, ПАНЕЛЬ2},
        {холст.шрифт, "Сохранить", левее_центра(холст, холст.шрифт, "Сохранить", 477), 10, ТЕКСТ,
         ПАНЕЛЬ2},
        {холст.шрифт_моно, "1", 40 - ширина_строки(холст, холст.шрифт_моно, "1"), 45, ЛИНИЯ,
         ПАНЕЛЬ},
        {холст.шрифт_моно, "29", 40 - ширина_строки(холст, холст.шрифт_моно, "29"),
         верх_ряда(28) + 1, ЛИНИЯ, ПАНЕЛЬ},
        {холст.шрифт_моно, "строка 1", 52, 45, ТЕКСТ, ФОН},
        {холст.шрифт_моно, "строка 29", 52, верх_ряда(28) + 1, ТЕКСТ, ФОН},
        {холст.шрифт_мелкий,
         "Строка 3 из 100, знак 8   ·   Cmd/Ctrl+S — сохранить, Esc — закрыть", 12, 578,
         0x8DA0C8, ПАНЕЛЬ2},
    });
}

TEST_F(Правка, метка_и_главная_кнопка_после_правки) {
    открыть("abc");
    const int64_t конец_имени = 12 + ширина_строки(холст, холст.шрифт, ИМЯ);
    EXPECT_TRUE(сплошь(холст, конец_имени, 9, 30, 20, ПАНЕЛЬ2));  // no mark yet
    текст("x");
    шаг();
    ASSERT_TRUE(с.изменено);
    EXPECT_EQ(п(432, 20), СИНИЙ);  // primary: filled, no outline
    EXPECT_EQ(п(480, 7), СИНИЙ);
    EXPECT_EQ(п(530, 8), ЛИНИЯ);  // "Закрыть" stays plain
    проверить_тексты(холст, {{холст.шрифт, ИМЯ + "  ●", 12, 9, ТЕКСТ, ПАНЕЛЬ2},
                             {холст.шрифт, "Сохранить",
                              левее_центра(холст, холст.шрифт, "Сохранить", 477), 10, ТЕКСТ, СИНИЙ}});
}

TEST_F(Правка, видимая_часть_длинной_строки_и_таб) {
    std::string длинная;
    for (int i = 0; i < 200; ++i) длинная += char('0' + i % 10);
    открыть("a\tb\n" + длинная);
    const int64_t n = столбцов();
    ASSERT_LT(n, 200);
    клавиша(SDLK_DOWN);
    шаг();
    // The tab shows as one space; the long line is cut after n columns.
    проверить_тексты(холст, {{холст.шрифт_моно, "a b", 52, 45, ТЕКСТ, ФОН},
                             {холст.шрифт_моно, длинная.substr(1, size_t(n) - 1),
                              x_знака(1), верх_ряда(1) + 1, ТЕКСТ, СТРОКА_КУРСОРА}});
    EXPECT_EQ(п(x_знака(n) + 2, верх_ряда(1) + 9), СТРОКА_КУРСОРА);  // nothing past column n

    клавиша(SDLK_END);
    шаг();
    // Column 200 becomes the last visible one.
    EXPECT_EQ(с.лево_правки, 200 - n + 1);
    EXPECT_TRUE(сплошь(холст, x_знака(n - 1), верх_ряда(1), 2, 18, СИНИЙ));
    проверить_тексты(холст, {{холст.шрифт_моно, длинная.substr(size_t(200 - n + 1), 10), 52,
                              верх_ряда(1) + 1, ТЕКСТ, СТРОКА_КУРСОРА}});

    // The caret steps over the tab as one column.
    клавиша(SDLK_UP);
    клавиша(SDLK_HOME);
    клавиша(SDLK_RIGHT);
    клавиша(SDLK_RIGHT);
    шаг();
    EXPECT_EQ(с.знак_курсора, 2);
    EXPECT_EQ(с.лево_правки, 0);
    EXPECT_TRUE(сплошь(холст, x_знака(2), верх_ряда(0), 2, 18, СИНИЙ));
}

TEST_F(Правка, полоса_прокрутки_по_числу_строк) {
    struct Случай {
        int строк;
        int64_t колесо;
        int64_t верх, высота;  // -1: no thumb
    };
    const std::vector<Случай> случаи = {
        {100, -100, 418, 152},  // scrolled to the end: 44 + (526 − 152) × 71 ÷ 71
        {100, -1, 44 + 374 * 3 / 71, 152},
        {1000, 0, 44, 24},      // 526 × 29 ÷ 1000 = 15, raised to 24
        {1000, -1000, 570 - 24, 24},
        {30, 0, 44, 508},       // 526 × 29 ÷ 30
        {29, 0, -1, -1},
        {1, 0, -1, -1},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(testing::Message() << сл.строк << " lines, wheel " << сл.колесо);
        открыть(строк(сл.строк));
        колесо(int(сл.колесо));
        шаг();
        if (сл.высота < 0) {
            // Rows 1.. hold no cursor: nothing but the background there.
            EXPECT_TRUE(сплошь(холст, 590, верх_ряда(1), 10, 570 - верх_ряда(1), ФОН));
            continue;
        }
        EXPECT_TRUE(сплошь(холст, 595, сл.верх, 2, сл.высота, ЛИНИЯ));
        EXPECT_TRUE(сплошь(холст, 594, сл.верх + 2, 4, сл.высота - 4, ЛИНИЯ));
        if (сл.верх > 44) { EXPECT_NE(п(595, сл.верх - 1), ЛИНИЯ); }
        if (сл.верх + сл.высота < 570) { EXPECT_NE(п(595, сл.верх + сл.высота), ЛИНИЯ); }
        EXPECT_NE(п(593, сл.верх + 10), ЛИНИЯ);
        EXPECT_NE(п(598, сл.верх + 10), ЛИНИЯ);
    }
}

// --- clicks and the wheel ---------------------------------------------------------------

TEST_F(Правка, щелчки_в_тексте) {
    struct Случай {
        const char* что;
        int64_t x, y;
        int64_t строка, знак;
    };
    // Five lines, the cursor at line 3, column 2.
    const int64_t ш = холст.шаг_моно;
    const std::vector<Случай> случаи = {
        {"gutter left of 46", 45, верх_ряда(1), 2, 2},
        {"gutter's left edge", 0, верх_ряда(1), 2, 2},
        {"46: first visible column", 46, верх_ряда(1), 1, 0},
        {"51: first visible column", 51, верх_ряда(1) + 17, 1, 0},
        {"52: column 0", 52, верх_ряда(0), 0, 0},
        {"right half of a character", 52 + (2 * ш + 3 * ш / 4) / 1000, верх_ряда(0) + 5, 0, 2},
        {"left edge of a character", x_столбца(3), верх_ряда(0), 0, 3},
        {"past the line's end", 580, верх_ряда(0), 0, 4},
        {"below the last line", x_столбца(1), 500, 4, 1},
        {"bottom row", 100, 569, 4, 5},
        {"top bar, no button", 200, 20, 2, 2},
        {"the row above the text", 200, 43, 2, 2},
        {"status bar", 200, 570, 2, 2},
    };
    const Тексты строки = {"ёжик", "", "abcdef", "x", "hello"};
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        открыть("ёжик\n\nabcdef\nx\nhello");
        курсор(2, 2);
        щелчок(int(сл.x), int(сл.y));
        шаг();
        EXPECT_EQ(с.экран, Экран::правка);
        EXPECT_EQ(с.строка_курсора, сл.строка);
        EXPECT_EQ(с.знак_курсора, сл.знак);
        EXPECT_EQ(с.желаемый_знак, сл.знак);
        EXPECT_EQ(строки_правки, строки);
        EXPECT_FALSE(с.изменено);
    }
    // A click refreshes the status line.
    щелчок(int(x_столбца(1)), верх_ряда(4));
    шаг();
    EXPECT_EQ(с.строка_статуса,
              "Строка 5 из 5, знак 2   ·   Cmd/Ctrl+S — сохранить, Esc — закрыть");
}

TEST_F(Правка, щелчок_со_сдвинутым_видом) {
    открыть(строк(100) + "\n" + std::string(300, 'w'));
    клавиша(SDLK_PAGEDOWN);
    клавиша(SDLK_PAGEDOWN);
    клавиша(SDLK_PAGEDOWN);
    клавиша(SDLK_PAGEDOWN);  // line 100, the long one
    клавиша(SDLK_END);
    шаг();
    ASSERT_EQ(с.строка_курсора, 100);
    const int64_t верх = с.верх_правки;
    const int64_t лево = с.лево_правки;
    ASSERT_EQ(верх, 100 - 29 + 1);
    ASSERT_EQ(лево, 300 - столбцов() + 1);
    // Left of the text: the first visible column, clamped to the shorter line.
    щелчок(47, верх_ряда(3));
    шаг();
    EXPECT_EQ(с.строка_курсора, верх + 3);
    EXPECT_EQ(с.знак_курсора, 9);  // "строка 76"
    EXPECT_EQ(с.лево_правки, 9);
    щелчок(int(x_столбца(5)), верх_ряда(28));
    шаг();
    EXPECT_EQ(с.строка_курсора, 100);
    EXPECT_EQ(с.знак_курсора, 9 + 5);
}

TEST_F(Правка, колесо_двигает_вид_а_не_курсор) {
    struct Случай {
        int строк;
        std::vector<int> повороты;
        int64_t верх;
    };
    const std::vector<Случай> случаи = {
        {100, {-1}, 3},   {100, {-2, -1}, 9}, {100, {-100}, 71},
        {100, {-100, 1}, 68}, {100, {-1, 5}, 0},
        {30, {-1}, 1},    {29, {-5}, 0},      {1, {-1}, 0},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(testing::Message() << сл.строк << " lines");
        открыть(строк(сл.строк));
        for (const int поворот : сл.повороты) колесо(поворот);
        шаг();
        EXPECT_EQ(с.верх_правки, сл.верх);
        EXPECT_EQ(с.строка_курсора, 0);
        EXPECT_EQ(с.знак_курсора, 0);
    }
    // One notch down puts the cursor line just above the view: its caret is
    // not drawn, where it would reach into the title bar (y −10 … 8).
    открыть(строк(100));
    колесо(-1);
    шаг();
    for (const int y : {0, 2, 7}) EXPECT_NE(п(52, y), СИНИЙ) << y;
    // The next cursor key brings the view back to the cursor.
    открыть(строк(100));
    колесо(-10);
    шаг();
    ASSERT_EQ(с.верх_правки, 30);
    клавиша(SDLK_DOWN);
    шаг();
    EXPECT_EQ(с.строка_курсора, 1);
    EXPECT_EQ(с.верх_правки, 1);
}

// --- keys ---------------------------------------------------------------------------

TEST_F(Правка, клавиши) {
    struct Нажатие {
        SDL_Keycode код;
        Uint16 мод = KMOD_NONE;
    };
    struct Случай {
        const char* что;
        int64_t строка, знак;
        std::vector<Нажатие> клавиши;
        const char* набрано;  // text input after the keys; "" for none
        Тексты после;
        int64_t строка_после, знак_после, желаемый;
    };
    const Тексты как_было = {"abc", "ёжик", "", "длинная строка"};
    const std::vector<Случай> случаи = {
        {"Left at column 0: end of the previous line", 1, 0, {{SDLK_LEFT}}, "", как_было, 0, 3, 3},
        {"Left at the very start", 0, 0, {{SDLK_LEFT}}, "", как_было, 0, 0, 0},
        {"Left over a Cyrillic letter", 1, 2, {{SDLK_LEFT}}, "", как_было, 1, 1, 1},
        {"Right at the end: next line", 0, 3, {{SDLK_RIGHT}}, "", как_было, 1, 0, 0},
        {"Right at the very end", 3, 14, {{SDLK_RIGHT}}, "", как_было, 3, 14, 14},
        {"Right in a line", 1, 1, {{SDLK_RIGHT}}, "", как_было, 1, 2, 2},
        {"Home", 1, 3, {{SDLK_HOME}}, "", как_было, 1, 0, 0},
        {"End counts characters", 1, 1, {{SDLK_END}}, "", как_было, 1, 4, 4},
        {"Up keeps the wanted column", 3, 9, {{SDLK_UP}}, "", как_было, 2, 0, 9},
        {"through short lines and back", 3, 9, {{SDLK_UP}, {SDLK_UP}, {SDLK_DOWN}, {SDLK_DOWN}}, "",
         как_было, 3, 9, 9},
        {"Down past the last line", 3, 2, {{SDLK_DOWN}}, "", как_было, 3, 2, 2},
        {"Page Down clamps to the last line", 0, 2, {{SDLK_PAGEDOWN}}, "", как_было, 3, 2, 2},
        {"Page Up clamps to the first line", 3, 12, {{SDLK_PAGEUP}}, "", как_было, 0, 3, 12},
        {"Page Up and Page Down keep the wanted column", 3, 12, {{SDLK_PAGEUP}, {SDLK_PAGEDOWN}}, "",
         как_было, 3, 12, 12},
        {"Return splits", 1, 2, {{SDLK_RETURN}}, "", {"abc", "ёж", "ик", "", "длинная строка"}, 2, 0,
         0},
        {"Tab inserts a tab", 0, 1, {{SDLK_TAB}}, "", {"a\tbc", "ёжик", "", "длинная строка"}, 0, 2,
         2},
        {"Backspace joins", 1, 0, {{SDLK_BACKSPACE}}, "", {"abcёжик", "", "длинная строка"}, 0, 3, 3},
        {"Delete joins", 0, 3, {{SDLK_DELETE}}, "", {"abcёжик", "", "длинная строка"}, 0, 3, 3},
        {"F3 deletes forwards", 1, 0, {{SDLK_F3}}, "", {"abc", "жик", "", "длинная строка"}, 1, 0, 0},
        {"typed text", 0, 1, {}, "ёж", {"aёжbc", "ёжик", "", "длинная строка"}, 0, 3, 3},
        {"Ctrl+V pastes untrimmed", 0, 1, {{SDLK_v, KMOD_LCTRL}}, "",
         {"a  x", "y \tbc", "ёжик", "", "длинная строка"}, 1, 3, 3},
        {"Cmd+V pastes too", 2, 0, {{SDLK_v, KMOD_RGUI}}, "",
         {"abc", "ёжик", "  x", "y \t", "длинная строка"}, 3, 3, 3},
        {"V alone inserts nothing", 0, 1, {{SDLK_v}}, "", как_было, 0, 1, 1},
        {"other keys insert nothing", 0, 1, {{SDLK_a}, {SDLK_SPACE}, {SDLK_KP_ENTER}}, "", как_было,
         0, 1, 1},
    };
    ASSERT_EQ(SDL_SetClipboardText("  x\r\ny \t"), 0) << SDL_GetError();
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        открыть("abc\nёжик\n\nдлинная строка");
        курсор(сл.строка, сл.знак);
        for (const Нажатие& н : сл.клавиши) клавиша(н.код, н.мод);
        if (*сл.набрано != 0) текст(сл.набрано);
        шаг();
        EXPECT_EQ(строки_правки, сл.после);
        EXPECT_EQ(с.строка_курсора, сл.строка_после);
        EXPECT_EQ(с.знак_курсора, сл.знак_после);
        EXPECT_EQ(с.желаемый_знак, сл.желаемый);
        EXPECT_EQ(с.изменено, строки_правки != как_было);
        EXPECT_EQ(с.экран, Экран::правка);
        EXPECT_EQ(с.диалог, Диалог::нет);
    }
}

TEST_F(Правка, двадцать_девять_раз_вниз_сдвигают_вид_на_строку) {
    открыть(строк(100));
    for (int i = 0; i < 28; ++i) клавиша(SDLK_DOWN);
    шаг();
    EXPECT_EQ(с.строка_курсора, 28);
    EXPECT_EQ(с.верх_правки, 0);
    клавиша(SDLK_DOWN);
    шаг();
    EXPECT_EQ(с.строка_курсора, 29);
    EXPECT_EQ(с.верх_правки, 1);
    // Line 2 in the top row now, line 29 in the one above the cursor's.
    EXPECT_TRUE(сплошь(холст, 46, верх_ряда(28), 6, 18, СТРОКА_КУРСОРА));
    проверить_тексты(холст, {{холст.шрифт_моно, "строка 2", 52, 45, ТЕКСТ, ФОН},
                             {холст.шрифт_моно, "2", 40 - ширина_строки(холст, холст.шрифт_моно, "2"),
                              45, ЛИНИЯ, ПАНЕЛЬ},
                             {холст.шрифт_моно, "строка 29", 52, верх_ряда(27) + 1, ТЕКСТ, ФОН}});
    клавиша(SDLK_PAGEDOWN);
    шаг();
    EXPECT_EQ(с.строка_курсора, 58);
    EXPECT_EQ(с.верх_правки, 30);
}

// --- closing and the unsaved-edits question -------------------------------------------------

TEST_F(Правка, закрыть_без_правок_сразу) {
    for (const bool кнопкой : {false, true}) {
        SCOPED_TRACE(кнопкой ? "Закрыть" : "Escape");
        открыть("abc");
        std::remove(путь_слота(Слот::список, "sh").c_str());
        вне_опроса();  // the refused listing is not taken in the closing frame
        if (кнопкой) щелчок(530, 7);
        else клавиша(SDLK_ESCAPE);
        шаг();
        EXPECT_EQ(с.экран, Экран::обзор);
        EXPECT_EQ(с.диалог, Диалог::нет);
        EXPECT_TRUE(строки_правки.empty());
        EXPECT_EQ(с.папка, "docs");
        EXPECT_EQ(с.строка_статуса, "Подключено. Папка на сервере: /docs");
        EXPECT_TRUE(есть_файл(путь_слота(Слот::список, "sh")));  // the folder is listed again
        EXPECT_FALSE(сохранение_начато());
        EXPECT_TRUE(дождаться_итога(Слот::список));
    }
}

TEST_F(Правка, края_кнопок) {
    struct Случай {
        int64_t x, y;
        int что;  // 0 nothing, 1 save, 2 close
    };
    const std::vector<Случай> случаи = {
        {432, 7, 1},  {521, 32, 1}, {431, 20, 0}, {522, 20, 0}, {477, 6, 0}, {477, 33, 0},
        {530, 7, 2},  {589, 32, 2}, {529, 20, 0}, {590, 20, 0}, {560, 33, 0},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(testing::Message() << сл.x << "," << сл.y);
        открыть("abc");
        текст("x");  // so that "Закрыть" asks instead of closing
        шаг();
        щелчок(int(сл.x), int(сл.y), SDL_BUTTON_RIGHT);  // any button
        шаг();
        EXPECT_EQ(сохранение_начато(), сл.что == 1);
        EXPECT_EQ(с.диалог, сл.что == 2 ? Диалог::правки : Диалог::нет);
        EXPECT_EQ(с.экран, Экран::правка);
        if (сл.что == 1) дождаться_сохранения();
        с.диалог = Диалог::нет;
    }
}

TEST_F(Правка, вопрос_о_несохранённых_правках) {
    открыть("abc");
    текст("x");
    клавиша(SDLK_ESCAPE);
    шаг();
    ASSERT_EQ(с.диалог, Диалог::правки);
    EXPECT_EQ(с.экран, Экран::правка);
    // Typing, other keys and clicks outside the three buttons change nothing.
    текст("y");
    клавиша(SDLK_BACKSPACE);
    клавиша(SDLK_s, KMOD_LCTRL);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {93, 350}, {294, 350}, {301, 350}, {432, 350}, {439, 350}, {516, 350}, {200, 335},
             {200, 376}, {477, 20}}) {
        щелчок(x, y);
    }
    шаг();
    EXPECT_EQ(с.диалог, Диалог::правки);
    EXPECT_EQ(строки_правки, Тексты{"xabc"});
    EXPECT_FALSE(сохранение_начато());
    проверить_тексты(холст, {{холст.шрифт_крупный, "Есть несохранённые правки", 94, 188, ТЕКСТ,
                              ПАНЕЛЬ},
                             {холст.шрифт, ИМЯ, 94, 232, ЖЁЛТЫЙ, ПАНЕЛЬ}});

    // Escape goes back with the edits, and so does "Отмена".
    клавиша(SDLK_ESCAPE);
    шаг();
    EXPECT_EQ(с.диалог, Диалог::нет);
    EXPECT_EQ(с.экран, Экран::правка);
    EXPECT_TRUE(с.изменено);
    EXPECT_EQ(строки_правки, Тексты{"xabc"});
    EXPECT_FALSE(сохранение_начато());
}

TEST_F(Правка, отмена_оставляет_правки_не_сохранять_закрывает) {
    struct Случай {
        int x, y;
        bool закрывает;  // "Не сохранять"; "Отмена" goes back to the edits
    };
    const std::vector<Случай> случаи = {
        {440, 336, false}, {515, 375, false}, {302, 336, true}, {431, 375, true}};
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(testing::Message() << сл.x << "," << сл.y);
        открыть("abc");
        клавиша(SDLK_DELETE);
        щелчок(530, 20);  // "Закрыть" asks like Escape
        шаг();
        ASSERT_EQ(с.диалог, Диалог::правки);
        щелчок(сл.x, сл.y);
        шаг();
        EXPECT_EQ(с.диалог, Диалог::нет);
        EXPECT_EQ(с.экран, сл.закрывает ? Экран::обзор : Экран::правка);
        EXPECT_EQ(с.изменено, !сл.закрывает);
        EXPECT_EQ(строки_правки, сл.закрывает ? Тексты{} : Тексты{"bc"});
        EXPECT_FALSE(сохранение_начато());
        EXPECT_FALSE(есть_файл(папка_кэша() + "/" + ИМЯ + ".save"));
        EXPECT_EQ(содержимое(папка_кэша() + "/" + ИМЯ), "abc");
        if (сл.закрывает) { EXPECT_TRUE(дождаться_итога(Слот::список)); }
    }
}

// "Сохранить и закрыть" keeps the editor and its edits until the server has
// confirmed them: only a 201 of the latest text closes it.
TEST_F(Правка, сохранить_и_закрыть_ждёт_подтверждения) {
    struct Случай {
        const char* что;
        bool щелчком;
        const char* слово;  // the save's status word; "" when the slot was busy
        bool правка_в_пути;  // typed while the save ran
        bool закрыт;
        const char* сообщение;
    };
    const std::vector<Случай> случаи = {
        {"Return, confirmed", false, "201", false, true, "Сохранено: заметки.txt"},
        {"click, confirmed", true, "201", false, true, "Сохранено: заметки.txt"},
        {"no server", false, "000", false, false, "Не сохранилось: нет связи с сервером"},
        {"refused", true, "500", false, false, "Не сохранилось (код 500)"},
        {"confirmed, edited meanwhile", false, "201", true, false, "Сохранено: заметки.txt"},
        {"Return, slot busy", false, "", false, false, "Идёт другая загрузка — подожди"},
        {"click, slot busy", true, "", false, false, "Идёт другая загрузка — подожди"},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        открыть("abc");
        клавиша(SDLK_END);
        текст("ё");
        клавиша(SDLK_ESCAPE);
        шаг();
        ASSERT_EQ(с.диалог, Диалог::правки);
        const bool занят = *сл.слово == '\0';
        // A busy slot is an upload that has not ended: no status word yet.
        с.идёт_загрузка = занят;
        if (сл.щелчком) щелчок(94, 336);
        else клавиша(SDLK_RETURN);
        шаг();
        EXPECT_EQ(с.диалог, Диалог::нет);
        EXPECT_EQ(с.экран, Экран::правка);  // never closed before the outcome
        EXPECT_EQ(строки_правки, Тексты{"abcё"});
        EXPECT_TRUE(с.изменено);
        EXPECT_EQ(сохранение_начато(), !занят);
        if (занят) {
            EXPECT_EQ(с.сообщение, сл.сообщение);
            с.идёт_загрузка = false;
            continue;
        }
        EXPECT_EQ(содержимое(папка_кэша() + "/" + ИМЯ + ".save"), "abcё");
        if (сл.правка_в_пути) текст("!");
        // The real job is refused at once; its word is replaced by the case's.
        ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
        записать(путь_слота(Слот::выгрузка, "done"), std::string(сл.слово) + "\n");
        EXPECT_EQ(шаг(), 0);
        EXPECT_FALSE(с.идёт_загрузка);
        EXPECT_EQ(с.сообщение, сл.сообщение);
        EXPECT_EQ(с.экран, сл.закрыт ? Экран::обзор : Экран::правка);
        EXPECT_EQ(строки_правки.empty(), сл.закрыт);
        EXPECT_EQ(с.изменено, !сл.закрыт);
        if (!сл.закрыт) {
            EXPECT_EQ(строки_правки, Тексты{сл.правка_в_пути ? "abcё!" : "abcё"});
            // A later outcome of a plain save no longer closes the editor.
            EXPECT_EQ(с.после_сохранения, После_сохранения::ничего);
        }
        убрать_задание(Слот::выгрузка);
        if (сл.закрыт) { EXPECT_TRUE(дождаться_итога(Слот::список)); }
    }
}

// Closing the window over unsaved edits asks the same question; its answers
// then end the program: "Не сохранять" at once, "Сохранить и закрыть" once
// the server confirmed the save. "Отмена" and a failed save keep the editor.
TEST_F(Правка, закрытие_окна_спрашивает_о_правках) {
    struct Случай {
        const char* что;
        bool сначала_escape;  // the question was open before the window closed
        int ответ;            // 0 "Отмена", 1 "Не сохранять", 2 "Сохранить и закрыть"
        const char* слово;    // the save's word, for answer 2
        int64_t выход;
    };
    const std::vector<Случай> случаи = {
        {"cancel", false, 0, "", 0},
        {"don't save", false, 1, "", 1},
        {"don't save, asked by Escape first", true, 1, "", 1},
        {"save, confirmed", false, 2, "201", 1},
        {"save, no server", false, 2, "000", 0},
        {"save, token refused", true, 2, "401", 0},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        открыть("abc");
        текст("x");
        if (сл.сначала_escape) клавиша(SDLK_ESCAPE);
        выход();
        EXPECT_EQ(шаг(), 0);
        ASSERT_EQ(с.диалог, Диалог::правки);
        EXPECT_EQ(с.экран, Экран::правка);
        проверить_тексты(холст, {{холст.шрифт_крупный, "Есть несохранённые правки", 94, 188,
                                  ТЕКСТ, ПАНЕЛЬ}});
        if (сл.ответ == 0) щелчок(440, 336);
        else if (сл.ответ == 1) щелчок(302, 336);
        else клавиша(SDLK_RETURN);
        int64_t итог = шаг();
        if (сл.ответ == 2) {
            EXPECT_EQ(итог, 0);
            ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
            записать(путь_слота(Слот::выгрузка, "done"), std::string(сл.слово) + "\n");
            итог = шаг();
        }
        EXPECT_EQ(итог, сл.выход);
        EXPECT_EQ(с.диалог, Диалог::нет);
        EXPECT_FALSE(с.вопрос_выхода);
        if (сл.выход == 0 && с.экран == Экран::правка) {
            EXPECT_EQ(строки_правки, Тексты{"xabc"});
            EXPECT_TRUE(с.изменено);
            // Closing the editor the usual way afterwards asks and closes,
            // never ends the program.
            клавиша(SDLK_ESCAPE);
            EXPECT_EQ(шаг(), 0);
            щелчок(302, 336);
            EXPECT_EQ(шаг(), 0);
            EXPECT_EQ(с.экран, Экран::обзор);
        }
        убрать_задание(Слот::выгрузка);
        убрать_задание(Слот::список);
    }
    // With nothing unsaved the window closes at once.
    открыть("abc");
    выход();
    EXPECT_EQ(шаг(), 1);
    EXPECT_EQ(с.диалог, Диалог::нет);
}

TEST_F(Правка, брошенный_файл_не_загружается) {
    открыть("abc");
    const std::string файл = дом.путь + "/брошенный.txt";
    записать(файл, "x");
    бросок(файл.c_str());
    шаг();
    EXPECT_FALSE(с.идёт_загрузка);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::выгрузка, "sh")));
    EXPECT_EQ(с.экран, Экран::правка);
    EXPECT_EQ(строки_правки, Тексты{"abc"});
    EXPECT_FALSE(с.изменено);
}

}  // namespace

// --- selection, undo and find ------------------------------------------------------

namespace {

// A key with its modifiers, or typed text when `текст` is set.
struct Действие {
    SDL_Keycode код = SDLK_UNKNOWN;
    Uint16 мод = KMOD_NONE;
    const char* текст = nullptr;
};
constexpr Uint16 CTRL = KMOD_LCTRL;
constexpr Uint16 SHIFT = KMOD_LSHIFT;
constexpr Uint16 CTRL_SHIFT = KMOD_LCTRL | KMOD_LSHIFT;

// Each character typed as an event of its own, as the keyboard sends them.
std::vector<Действие> набрать(const char* что) {
    std::vector<Действие> итог;
    static std::deque<std::string> знаки;  // outlives the events, never moved
    for (const char* п = что; *п != 0; ++п) знаки.emplace_back(1, *п);
    for (size_t i = знаки.size() - std::strlen(что); i < знаки.size(); ++i)
        итог.push_back({SDLK_UNKNOWN, KMOD_NONE, знаки[i].c_str()});
    return итог;
}

std::vector<Действие> и(std::vector<Действие> а, const std::vector<Действие>& б) {
    а.insert(а.end(), б.begin(), б.end());
    return а;
}

}  // namespace

TEST_F(Правка, выделение_правка_и_отмена_по_клавишам) {
    struct Случай {
        const char* что;
        int64_t строка, знак;
        std::vector<Действие> действия;
        Тексты после;
        int64_t строка_после, знак_после;
        int64_t строка_метки, знак_метки;  // -1: no selection
    };
    const Тексты как_было = {"abc", "ёжик", "", "длинная строка"};
    const std::vector<Случай> случаи = {
        {"Shift+Right twice", 0, 1, {{SDLK_RIGHT, SHIFT}, {SDLK_RIGHT, SHIFT}}, как_было, 0, 3, 0, 1},
        {"Shift+Down", 0, 1, {{SDLK_DOWN, SHIFT}}, как_было, 1, 1, 0, 1},
        {"Shift+End, then typing replaces", 1, 1, {{SDLK_END, SHIFT}, {SDLK_UNKNOWN, 0, "X"}},
         {"abc", "ёX", "", "длинная строка"}, 1, 2, -1, 0},
        {"Shift+Home, then Backspace", 1, 2, {{SDLK_HOME, SHIFT}, {SDLK_BACKSPACE}},
         {"abc", "ик", "", "длинная строка"}, 1, 0, -1, 0},
        {"Shift+Page Down, then Delete", 0, 1, {{SDLK_PAGEDOWN, SHIFT}, {SDLK_DELETE}},
         {"aлинная строка"}, 0, 1, -1, 0},
        {"Shift+Page Up back to the mark selects nothing", 0, 1,
         {{SDLK_PAGEDOWN, SHIFT}, {SDLK_PAGEUP, SHIFT}}, как_было, 0, 1, -1, 0},
        {"Ctrl+A, then typing", 1, 1, {{SDLK_a, CTRL}, {SDLK_UNKNOWN, 0, "z"}}, {"z"}, 0, 1, -1, 0},
        {"a move without Shift drops the selection", 0, 0, {{SDLK_RIGHT, SHIFT}, {SDLK_RIGHT}},
         как_было, 0, 2, -1, 0},
        {"Ctrl+Home", 2, 0, {{SDLK_HOME, CTRL}}, как_было, 0, 0, -1, 0},
        {"Ctrl+End", 0, 1, {{SDLK_END, CTRL}}, как_было, 3, 14, -1, 0},
        {"Ctrl+Right by words", 3, 0, {{SDLK_RIGHT, CTRL}}, как_было, 3, 7, -1, 0},
        {"Ctrl+Right twice", 3, 0, {{SDLK_RIGHT, CTRL}, {SDLK_RIGHT, CTRL}}, как_было, 3, 14, -1, 0},
        {"Ctrl+Right at a line's end", 0, 3, {{SDLK_RIGHT, CTRL}}, как_было, 1, 0, -1, 0},
        {"Ctrl+Left by words", 3, 14, {{SDLK_LEFT, CTRL}}, как_было, 3, 8, -1, 0},
        {"Ctrl+Left from a space", 3, 8, {{SDLK_LEFT, CTRL}}, как_было, 3, 0, -1, 0},
        {"Ctrl+Shift+Left selects a word", 3, 14, {{SDLK_LEFT, CTRL_SHIFT}}, как_было, 3, 8, 3, 14},
        {"Ctrl+X, then Ctrl+V elsewhere", 0, 0,
         {{SDLK_RIGHT, SHIFT}, {SDLK_RIGHT, SHIFT}, {SDLK_x, CTRL}, {SDLK_END, CTRL}, {SDLK_v, CTRL}},
         {"c", "ёжик", "", "длинная строкаab"}, 3, 16, -1, 0},
        {"Ctrl+C keeps the text and the selection", 0, 0,
         {{SDLK_RIGHT, SHIFT}, {SDLK_c, CTRL}, {SDLK_END, CTRL}, {SDLK_v, CTRL}},
         {"abc", "ёжик", "", "длинная строкаa"}, 3, 15, -1, 0},
        {"Ctrl+V replaces the selection", 0, 0, {{SDLK_END, SHIFT}, {SDLK_v, CTRL}},
         {"  x", "y \t", "ёжик", "", "длинная строка"}, 1, 3, -1, 0},
        {"typing is undone by word", 2, 0, и(набрать("ab cd"), {{SDLK_z, CTRL}}),
         {"abc", "ёжик", "ab ", "длинная строка"}, 2, 3, -1, 0},
        {"and the word before it next", 2, 0, и(набрать("ab cd"), {{SDLK_z, CTRL}, {SDLK_z, CTRL}}),
         как_было, 2, 0, -1, 0},
        {"Ctrl+Shift+Z and Ctrl+Y redo", 2, 0,
         и(набрать("ab cd"), {{SDLK_z, CTRL}, {SDLK_z, CTRL}, {SDLK_z, CTRL_SHIFT}, {SDLK_y, CTRL}}),
         {"abc", "ёжик", "ab cd", "длинная строка"}, 2, 5, -1, 0},
        {"a paste is one step", 0, 1, {{SDLK_v, CTRL}, {SDLK_v, CTRL}, {SDLK_z, CTRL}},
         {"a  x", "y \tbc", "ёжик", "", "длинная строка"}, 1, 3, -1, 0},
        {"Backspace's join undone", 1, 0, {{SDLK_BACKSPACE}, {SDLK_z, CTRL}}, как_было, 1, 0, -1, 0},
        {"a cut over lines undone", 0, 1, {{SDLK_DOWN, SHIFT}, {SDLK_DOWN, SHIFT}, {SDLK_x, CTRL}, {SDLK_z, CTRL}},
         как_было, 2, 0, -1, 0},
        {"typing over a selection is undone in one step", 1, 1,
         {{SDLK_END, SHIFT}, {SDLK_UNKNOWN, 0, "X"}, {SDLK_z, CTRL}}, как_было, 1, 4, -1, 0},
        {"Return undone", 1, 2, {{SDLK_RETURN}, {SDLK_z, CTRL}}, как_было, 1, 2, -1, 0},
        {"an edit after an undo drops the redo", 2, 0,
         {{SDLK_UNKNOWN, 0, "x"}, {SDLK_z, CTRL}, {SDLK_UNKNOWN, 0, "y"}, {SDLK_y, CTRL}},
         {"abc", "ёжик", "y", "длинная строка"}, 2, 1, -1, 0},
        {"nothing to undo", 0, 1, {{SDLK_z, CTRL}, {SDLK_y, CTRL}}, как_было, 0, 1, -1, 0},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        ASSERT_EQ(SDL_SetClipboardText("  x\r\ny \t"), 0) << SDL_GetError();
        открыть("abc\nёжик\n\nдлинная строка");
        курсор(сл.строка, сл.знак);
        for (const Действие& д : сл.действия) {
            if (д.текст != nullptr) текст(д.текст);
            else клавиша(д.код, д.мод);
            шаг();  // the clipboard is read when its key is handled
        }
        EXPECT_EQ(строки_правки, сл.после);
        EXPECT_EQ(с.строка_курсора, сл.строка_после);
        EXPECT_EQ(с.знак_курсора, сл.знак_после);
        EXPECT_EQ(с.строка_метки >= 0 && (с.строка_метки != с.строка_курсора || с.знак_метки != с.знак_курсора),
                  сл.строка_метки >= 0);
        if (сл.строка_метки >= 0) {
            EXPECT_EQ(с.строка_метки, сл.строка_метки);
            EXPECT_EQ(с.знак_метки, сл.знак_метки);
        }
        EXPECT_EQ(с.экран, Экран::правка);
    }
}

TEST_F(Правка, копия_выделения_над_строками_в_буфере) {
    открыть("abc\nёжик");
    курсор(0, 1);
    клавиша(SDLK_DOWN, SHIFT);
    клавиша(SDLK_c, CTRL);
    шаг();
    char* буфер = SDL_GetClipboardText();
    EXPECT_STREQ(буфер, "bc\nё");
    SDL_free(буфер);
    EXPECT_FALSE(с.изменено);
}

// The undo history is the open file's: a file opened anew starts with none.
TEST_F(Правка, отмена_не_переходит_в_другой_файл) {
    открыть("abc");
    текст("x");
    шаг();
    ASSERT_FALSE(с.отмены.empty());
    открыть("другой");
    клавиша(SDLK_z, CTRL);
    шаг();
    EXPECT_EQ(строки_правки, Тексты{"другой"});
}

TEST_F(Правка, протяжка_мышью_и_двойной_щелчок) {
    открыть("abc\nёжик\n\nдлинная строка");
    // Press on column 1 of the first line, drag to column 2 of the second.
    щелчок(int(x_столбца(1)), int(верх_ряда(0) + 5));
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = int(x_столбца(2));
    e.motion.y = int(верх_ряда(1) + 5);
    толкнуть(e);
    шаг();
    EXPECT_EQ(с.строка_метки, 0);
    EXPECT_EQ(с.знак_метки, 1);
    EXPECT_EQ(с.строка_курсора, 1);
    EXPECT_EQ(с.знак_курсора, 2);
    // A move with no button held selects nothing more.
    движение(int(x_столбца(3)), int(верх_ряда(1) + 5));
    шаг();
    EXPECT_EQ(с.знак_курсора, 2);
    // Nor a drag that began off the text, in the gutter.
    щелчок(20, int(верх_ряда(1) + 5));
    e.motion.x = int(x_столбца(3));
    толкнуть(e);
    шаг();
    EXPECT_EQ(с.знак_курсора, 2);

    SDL_Event двойной = событие_щелчка(int(x_столбца(10)), int(верх_ряда(3) + 5));
    двойной.button.clicks = 2;
    толкнуть(двойной);
    шаг();
    EXPECT_EQ(с.строка_метки, 3);
    EXPECT_EQ(с.знак_метки, 8);
    EXPECT_EQ(с.строка_курсора, 3);
    EXPECT_EQ(с.знак_курсора, 14);
    // On the space between the words: nothing is selected.
    двойной = событие_щелчка(int(x_столбца(7)), int(верх_ряда(3) + 5));
    двойной.button.clicks = 2;
    толкнуть(двойной);
    шаг();
    EXPECT_EQ(с.знак_курсора, 7);
    EXPECT_EQ(с.знак_метки, 7);
}

// The selection is a band of the accent behind the text, the caret's row
// colour around it; a line it runs past shows one more column for its end.
TEST_F(Правка, выделение_рисуется_полосой_акцента) {
    открыть("abc\nde\nfgh");
    курсор(0, 1);
    клавиша(SDLK_DOWN, SHIFT);  // from (0, 1) to (1, 1)
    шаг();
    const int64_t шаг_x = холст.шаг_моно;
    ASSERT_GT(шаг_x, 0);
    // First row: columns 1 to 4 (three characters and the line end); the top
    // pixel row holds no glyph.
    EXPECT_EQ(п(x_знака(0) + 1, верх_ряда(0)), ФОН);
    EXPECT_TRUE(сплошь(холст, x_знака(1), верх_ряда(0), x_знака(4) - x_знака(1), 1, СИНИЙ));
    EXPECT_EQ(п(x_знака(4) + 1, верх_ряда(0)), ФОН);
    // Second row, the cursor's: column 0 only, then the caret, then the row colour.
    EXPECT_TRUE(сплошь(холст, x_знака(0), верх_ряда(1), x_знака(1) - x_знака(0), 1, СИНИЙ));
    EXPECT_EQ(п(x_знака(1) + 4, верх_ряда(1)), СТРОКА_КУРСОРА);
    // The text stays on top of the band: its glyphs cover part of it.
    EXPECT_FALSE(сплошь(холст, x_знака(1), верх_ряда(0) + 1, x_знака(3) - x_знака(1), 16, СИНИЙ));
}

TEST_F(Правка, поиск_е_и_ё_вперёд_назад_и_число) {
    открыть("ёлка\nель Ёж\nнет");
    клавиша(SDLK_f, CTRL);
    текст("Е");
    шаг();
    ASSERT_TRUE(с.поиск_правки);
    EXPECT_EQ(с.совпадений, 4);
    EXPECT_EQ(строки_правки, (Тексты{"ёлка", "ель Ёж", "нет"}));  // typing went to the find line
    struct Шаг {
        Uint16 мод;
        int64_t строка, от, до;
    };
    const std::vector<Шаг> шаги = {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 4, 5}, {0, 2, 1, 2},
                                   {0, 0, 0, 1}, {SHIFT, 2, 1, 2}, {SHIFT, 1, 4, 5}};
    for (const Шаг& ш : шаги) {
        клавиша(SDLK_RETURN, ш.мод);
        шаг();
        EXPECT_EQ(с.строка_метки, ш.строка);
        EXPECT_EQ(с.знак_метки, ш.от);
        EXPECT_EQ(с.строка_курсора, ш.строка);
        EXPECT_EQ(с.знак_курсора, ш.до);
    }
    проверить_тексты(холст, {{холст.шрифт, "Найти: Е|", 14, 9, ТЕКСТ, ФОН},
                             {холст.шрифт, "совпадений: 4", 316, 9, 0x8DA0C8, ПАНЕЛЬ2}});
    клавиша(SDLK_BACKSPACE);
    текст("ж");
    шаг();
    EXPECT_EQ(с.совпадений, 1);
    // Escape closes the find line, not the editor; the next one closes the editor.
    клавиша(SDLK_ESCAPE);
    шаг();
    EXPECT_FALSE(с.поиск_правки);
    EXPECT_EQ(с.экран, Экран::правка);
    EXPECT_EQ(строки_правки, (Тексты{"ёлка", "ель Ёж", "нет"}));
    клавиша(SDLK_ESCAPE);
    шаг();
    EXPECT_EQ(с.экран, Экран::обзор);
}

TEST_F(Правка, найденное_ниже_видимого_показано) {
    открыть(строк(100));
    клавиша(SDLK_f, CTRL);
    текст("строка 50");
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.совпадений, 1);
    EXPECT_EQ(с.строка_курсора, 49);
    EXPECT_EQ(с.верх_правки, 49 - 29 + 1);
    EXPECT_EQ(с.строка_статуса.rfind("Строка 50 из 100, знак 10", 0), 0u);
}
