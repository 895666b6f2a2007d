// The widget classes: hit-test edges, the table's width and grid lines, the
// panel's docking and button lookup, the field's editing and caret blink, and
// what each draws read back from the software renderer: every text's place
// and colour, every fill colour and the rounded corners row by row.
//
// Offsets, colours and corner rows are written out as numbers here, never
// taken from the widget code, so a wrong figure there cannot agree with
// itself.
#include <gtest/gtest.h>

#include <vector>

#include "lib/widgets.h"
#include "tests/dummy_canvas.h"
#include "tests/screen_text.h"

namespace {

constexpr int64_t ШАПКА = 0x3C465A;   // 60, 70, 90
constexpr int64_t СЕТКА = 0xC8C8C8;   // 200, 200, 200
constexpr int64_t СТРОКА = 0xFFFFFF;
constexpr int64_t ПОЛОСА = 0xF5F5F5;  // 245
constexpr int64_t КУРСОР = 0x3C3C3C;  // 60
constexpr int64_t ТЕКСТ_СТРОКИ = 0x454545;  // 69
constexpr int64_t БЕЛЫЙ = 0xFFFFFF;
constexpr int64_t ЧЁРНЫЙ = 0x000000;

// How far each corner row reaches out from the corner's inner edge, from the
// outermost row inwards: truncated square roots of r² − d², d = r − i − 1.
const std::vector<int> УГОЛ_6 = {3, 4, 5, 5, 5, 6};
const std::vector<int> УГОЛ_10 = {4, 6, 7, 8, 8, 9, 9, 9, 9, 10};

// All four corners of the rounded fill (x, y, w, h), radius = rows given:
// on every corner row the outermost filled pixel has the colour and the one
// beyond it the background; the first row below the corners is full width.
void проверить_скругление(SDL_Renderer* р, int x, int y, int w, int h, const std::vector<int>& ряды,
                          int64_t цвет, int64_t фон) {
    const int r = int(ряды.size());
    for (int i = 0; i < r; i++) {
        const int s = ряды[size_t(i)];
        for (const int ряд : {y + i, y + h - i - 1}) {
            SCOPED_TRACE("corner row " + std::to_string(i) + " at y " + std::to_string(ряд));
            EXPECT_EQ(пиксель(р, x + r - s, ряд), цвет);
            EXPECT_EQ(пиксель(р, x + r - s - 1, ряд), фон);
            EXPECT_EQ(пиксель(р, x + w - r + s - 1, ряд), цвет);
            EXPECT_EQ(пиксель(р, x + w - r + s, ряд), фон);
        }
    }
    for (const int ряд : {y + r, y + h - r - 1}) {
        SCOPED_TRACE("band row at y " + std::to_string(ряд));
        EXPECT_EQ(пиксель(р, x, ряд), цвет);
        EXPECT_EQ(пиксель(р, x - 1, ряд), фон);
        EXPECT_EQ(пиксель(р, x + w - 1, ряд), цвет);
        EXPECT_EQ(пиксель(р, x + w, ряд), фон);
    }
}

TEST(Виджеты, края_кнопки_и_поля) {
    const Кнопка кнопка{0, 20, 100, 30, 1, 2, 3, "ок"};
    ПолеВвода поле;
    поле.лево = 0;
    поле.верх = 20;
    поле.ширина = 100;
    поле.высота = 30;
    struct Случай {
        int32_t x, y;
        bool внутри;
    };
    const Случай случаи[] = {{0, 20, true},   {99, 49, true},  {100, 30, false},
                             {50, 50, false}, {-1, 30, false}, {50, 19, false}};
    for (const Случай& с : случаи) {
        EXPECT_EQ(кнопка.содержит_точку(с.x, с.y), с.внутри) << с.x << "," << с.y;
        EXPECT_EQ(поле.содержит_точку(с.x, с.y), с.внутри) << с.x << "," << с.y;
    }
}

TEST(Виджеты, панель_находит_первую_кнопку_под_точкой) {
    Панель панель;
    панель.кнопки = {Кнопка{10, 10, 50, 20, 0, 0, 0, "a"}, Кнопка{40, 10, 50, 20, 0, 0, 0, "b"},
                     Кнопка{100, 10, 20, 20, 0, 0, 0, ""}};
    EXPECT_EQ(панель.кнопка_под_точкой(45, 15), 0);  // overlap: the lower index
    EXPECT_EQ(панель.кнопка_под_точкой(60, 15), 1);  // 60 is the first's right edge
    EXPECT_EQ(панель.кнопка_под_точкой(119, 29), 2);
    EXPECT_EQ(панель.кнопка_под_точкой(95, 15), -1);
    EXPECT_EQ(панель.кнопка_под_точкой(45, 30), -1);
    EXPECT_EQ(Панель{}.кнопка_под_точкой(0, 0), -1);
}

TEST(Виджеты, панель_закрепляется_и_растягивается) {
    Панель панель;
    панель.лево = 5;
    панель.верх = 100;
    панель.ширина = 200;
    панель.высота = 40;
    панель.кнопки = {Кнопка{10, 105, 50, 30, 0, 0, 0, ""}, Кнопка{70, 110, 50, 20, 0, 0, 0, ""}};
    панель.закрепить_снизу(графика::Размер_окна{800, 600}, 10);
    EXPECT_EQ(панель.верх, 550);
    EXPECT_EQ(панель.кнопки[0].верх, 555);
    EXPECT_EQ(панель.кнопки[1].верх, 560);
    панель.закрепить_сверху(0);
    EXPECT_EQ(панель.верх, 0);
    EXPECT_EQ(панель.кнопки[0].верх, 5);
    EXPECT_EQ(панель.кнопки[1].верх, 10);
    панель.растянуть_по_ширине(графика::Размер_окна{800, 600});
    EXPECT_EQ(панель.ширина, 800);
    EXPECT_EQ(панель.лево, 5);
    EXPECT_EQ(панель.кнопки[1].лево, 70);
    EXPECT_EQ(панель.кнопки[1].ширина, 50);
}

TEST(Виджеты, поле_добавляет_и_удаляет_по_символу) {
    ПолеВвода поле;
    поле.удалить_символ();
    EXPECT_EQ(поле.текст, "");
    поле.добавить_текст("до");
    поле.добавить_текст("м€");
    EXPECT_EQ(поле.текст, "дом€");
    поле.удалить_символ();  // three bytes of the euro sign
    EXPECT_EQ(поле.текст, "дом");
    поле.удалить_символ();  // two bytes of "м"
    EXPECT_EQ(поле.текст, "до");
    поле.удалить_символ();
    поле.удалить_символ();
    EXPECT_EQ(поле.текст, "");
}

TEST(Виджеты, общая_ширина_таблицы) {
    Таблица таблица;
    таблица.колонки = {100, 50, 80};
    EXPECT_EQ(таблица.общая_ширина(), 230);
    таблица.колонки = {};
    EXPECT_EQ(таблица.общая_ширина(), 0);
}

class ВиджетыНаХолсте : public НаХолсте {};

TEST_F(ВиджетыНаХолсте, шапка_таблицы_и_разделители) {
    Таблица таблица;
    таблица.лево = 10;
    таблица.верх = 50;
    таблица.колонки = {100, 50, 80};
    таблица.высота_строки = 24;
    таблица.нарисовать_заголовок(холст.рендерер, холст.шрифт, {"", "", ""});
    SDL_Renderer* р = холст.рендерер;
    const int середина = 50 + 12;
    EXPECT_EQ(пиксель(р, 110, середина), СЕТКА);
    EXPECT_EQ(пиксель(р, 160, середина), СЕТКА);
    EXPECT_EQ(пиксель(р, 110, 50 + 24), СЕТКА);  // the line runs to y + row height
    for (const int x : {10, 109, 111, 159, 161, 239})  // no outer borders
        EXPECT_EQ(пиксель(р, x, середина), ШАПКА) << x;
    EXPECT_EQ(пиксель(р, 240, середина), 0);  // total width 230
    EXPECT_EQ(пиксель(р, 50, 50 + 24), 0);    // one row high
}

TEST_F(ВиджетыНаХолсте, таблица_из_одной_колонки_без_разделителей) {
    Таблица таблица;
    таблица.лево = 0;
    таблица.верх = 0;
    таблица.колонки = {120};
    таблица.высота_строки = 20;
    таблица.нарисовать_строку(холст.рендерер, холст.шрифт, 2, {""}, false);
    for (int x = 1; x < 120; x++) ASSERT_EQ(пиксель(холст.рендерер, x, 50), СТРОКА) << x;
    EXPECT_EQ(пиксель(холст.рендерер, 120, 50), 0);
}

TEST_F(ВиджетыНаХолсте, строки_таблицы_полосатые_и_с_линией_сверху) {
    Таблица таблица;
    таблица.лево = 10;
    таблица.верх = 50;
    таблица.колонки = {100, 50};
    таблица.высота_строки = 20;
    SDL_Renderer* р = холст.рендерер;
    таблица.нарисовать_строку(р, холст.шрифт, 1, {"", ""}, false);
    таблица.нарисовать_строку(р, холст.шрифт, 2, {"", ""}, true);
    // row 1 at y = 70, row 2 at y = 90
    EXPECT_EQ(пиксель(р, 50, 70), СЕТКА);
    EXPECT_EQ(пиксель(р, 50, 80), СТРОКА);
    EXPECT_EQ(пиксель(р, 50, 90), СЕТКА);
    EXPECT_EQ(пиксель(р, 50, 100), ПОЛОСА);
    EXPECT_EQ(пиксель(р, 110, 100), СЕТКА);
    EXPECT_EQ(пиксель(р, 50, 60), 0);  // row 0 (the header's place) untouched
    // Fewer texts than columns, or more: no crash, the ones present drawn.
    таблица.нарисовать_строку(р, холст.шрифт, 3, {"один"}, false);
    таблица.нарисовать_строку(р, холст.шрифт, 4, {"a", "b", "c", "d"}, false);
}

TEST_F(ВиджетыНаХолсте, курсор_поля_мигает_по_15_кадров) {
    // white, at (20, 100), 40 high, focused
    ПолеВвода поле{20, 100, 200, 40, 255, 255, 255, "", true};
    struct Случай {
        int64_t кадр;
        bool виден;
    };
    const Случай случаи[] = {{0, true},   {14, true},  {15, false},
                             {29, false}, {30, true},  {44, true}};
    for (const Случай& с : случаи) {
        поле.нарисовать(холст.рендерер, холст.шрифт, с.кадр);
        const int64_t ожидание = с.виден ? КУРСОР : 0xFFFFFF;
        EXPECT_EQ(пиксель(холст.рендерер, 30, 108), ожидание) << с.кадр;
        EXPECT_EQ(пиксель(холст.рендерер, 31, 131), ожидание) << с.кадр;
        EXPECT_EQ(пиксель(холст.рендерер, 32, 120), 0xFFFFFF) << с.кадр;  // 2 wide
        EXPECT_EQ(пиксель(холст.рендерер, 30, 132), 0xFFFFFF) << с.кадр;  // height - 16
    }
    поле.в_фокусе = false;
    поле.нарисовать(холст.рендерер, холст.шрифт, 0);
    EXPECT_EQ(пиксель(холст.рендерер, 30, 108), 0xFFFFFF);
}

TEST_F(ВиджетыНаХолсте, курсор_стоит_за_текстом) {
    // white, at (20, 100), 40 high, focused
    ПолеВвода поле{20, 100, 300, 40, 255, 255, 255, "", true};
    поле.текст = "Ёлка";
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(холст.шрифт, поле.текст.c_str(), &w, &h), 0);
    поле.нарисовать(холст.рендерер, холст.шрифт, 0);
    EXPECT_EQ(пиксель(холст.рендерер, 20 + 10 + w + 2, 110), КУРСОР);
    EXPECT_EQ(пиксель(холст.рендерер, 20 + 10 + w + 4, 110), 0xFFFFFF);
}

TEST_F(ВиджетыНаХолсте, кнопка_и_панель_рисуются_своими_цветами) {
    Панель панель;
    панель.лево = 0;
    панель.верх = 300;
    панель.ширина = 600;
    панель.высота = 60;
    панель.красный = 10;
    панель.зелёный = 20;
    панель.синий = 30;
    панель.кнопки = {Кнопка{20, 310, 120, 40, 0, 0, 200, "Открыть"}};
    панель.нарисовать(холст.рендерер, холст.шрифт);
    SDL_Renderer* р = холст.рендерер;
    EXPECT_EQ(пиксель(р, 0, 300), 0x0A141E);    // square corners
    EXPECT_EQ(пиксель(р, 599, 359), 0x0A141E);
    EXPECT_EQ(пиксель(р, 20, 310), 0x0A141E);   // the button's corner, radius 10
    EXPECT_EQ(пиксель(р, 22, 330), 0x0000C8);   // its left band
    проверить_тексты(холст, {{холст.шрифт, "Открыть",
                              20 + (120 - ширина_строки(холст, холст.шрифт, "Открыть")) / 2,
                              310 + (40 - TTF_FontHeight(холст.шрифт)) / 2, БЕЛЫЙ, 0x0000C8}});
}

TEST_F(ВиджетыНаХолсте, кнопка_скруглена_радиусом_10_по_всей_дуге) {
    // distinct channels, so a swapped pair of them shows
    const Кнопка кнопка{30, 40, 150, 50, 30, 110, 200, ""};
    кнопка.нарисовать(холст.рендерер, холст.шрифт);
    проверить_скругление(холст.рендерер, 30, 40, 150, 50, УГОЛ_10, 0x1E6EC8, 0);
    // an empty label draws nothing over the fill
    EXPECT_TRUE(сплошь(холст, 30 + 10, 40, 150 - 20, 50, 0x1E6EC8));
}

TEST_F(ВиджетыНаХолсте, поле_скруглено_радиусом_6_по_всей_дуге) {
    const ПолеВвода поле{30, 40, 200, 32, 230, 240, 250, "", false};
    поле.нарисовать(холст.рендерер, холст.шрифт, 0);
    проверить_скругление(холст.рендерер, 30, 40, 200, 32, УГОЛ_6, 0xE6F0FA, 0);
}

// The label centred with both halves truncated towards zero: each case leaves
// an odd remainder, so rounding up or flooring lands one pixel off. A label
// wider or taller than its button starts left of or above it.
TEST_F(ВиджетыНаХолсте, надпись_кнопки_белая_по_центру) {
    const std::string надпись = "Сохранить";
    const int w = int(ширина_строки(холст, холст.шрифт, надпись));
    const int h = TTF_FontHeight(холст.шрифт);
    struct Случай {
        int запас_x, запас_y;  // button size minus text size
        int сдвиг_x, сдвиг_y;  // where the label must start, from the button's corner
    };
    const Случай случаи[] = {{31, 13, 15, 6}, {40, 22, 20, 11}, {-25, -5, -12, -2}};
    for (const Случай& с : случаи) {
        SCOPED_TRACE("remainder " + std::to_string(с.запас_x) + " × " + std::to_string(с.запас_y));
        // The whole target in the button's colour: a label running past the
        // button still lies on one background.
        залить_всё(холст.рендерер, 0x1E6EC8);
        const Кнопка кнопка{100, 200, w + с.запас_x, h + с.запас_y, 30, 110, 200, надпись};
        кнопка.нарисовать(холст.рендерер, холст.шрифт);
        проверить_тексты(холст, {{холст.шрифт, надпись, 100 + с.сдвиг_x, 200 + с.сдвиг_y, БЕЛЫЙ,
                                  0x1E6EC8}});
    }
}

// The text black, 10 in from the left, centred in height with the half
// truncated, and not clipped when it is wider than the field.
TEST_F(ВиджетыНаХолсте, текст_поля_чёрный_с_отступом_10) {
    const std::string текст = "Ёжик в тумане";
    const int w = int(ширина_строки(холст, холст.шрифт, текст));
    const int h = TTF_FontHeight(холст.шрифт);
    struct Случай {
        int ширина, запас_y, сдвиг_y;
    };
    const Случай случаи[] = {{w + 40, 21, 10}, {w + 40, 16, 8}, {w / 2, 20, 10}};
    for (const Случай& с : случаи) {
        SCOPED_TRACE("width " + std::to_string(с.ширина) + ", remainder " +
                     std::to_string(с.запас_y));
        залить_всё(холст.рендерер, 0xE6F0FA);
        const ПолеВвода поле{50, 300, с.ширина, h + с.запас_y, 230, 240, 250, текст, false};
        поле.нарисовать(холст.рендерер, холст.шрифт, 0);
        проверить_тексты(холст, {{холст.шрифт, текст, 50 + 10, 300 + с.сдвиг_y, ЧЁРНЫЙ, 0xE6F0FA}});
    }
}

// Titles white on the header, row texts 69 grey on plain and striped rows,
// each 8 in from its column's left edge and 6 below the row's top.
TEST_F(ВиджетыНаХолсте, тексты_таблицы_на_своих_местах_и_цветах) {
    Таблица таблица;
    таблица.лево = 20;
    таблица.верх = 40;
    таблица.колонки = {120, 90, 100};
    таблица.высота_строки = 30;
    const std::vector<std::string> заголовки = {"Имя", "Размер", "Дата"};
    const std::vector<std::string> первая = {"план.txt", "12 КБ", "вчера"};
    const std::vector<std::string> вторая = {"ёлка", "3 МБ", "сегодня"};
    // Every text must fit in its column and row, or a grid line would sit in
    // the block compared.
    const int h = TTF_FontHeight(холст.шрифт);
    ASSERT_LT(6 + h, 30);
    for (const auto* тексты : {&заголовки, &первая, &вторая})
        for (size_t i = 0; i < 3; i++)
            ASSERT_LT(8 + ширина_строки(холст, холст.шрифт, (*тексты)[i]), таблица.колонки[i]);
    SDL_Renderer* р = холст.рендерер;
    таблица.нарисовать_заголовок(р, холст.шрифт, заголовки);
    таблица.нарисовать_строку(р, холст.шрифт, 1, первая, false);
    таблица.нарисовать_строку(р, холст.шрифт, 2, вторая, true);
    // the row's top line spans the total width, both ends included
    EXPECT_EQ(пиксель(р, 20, 70), СЕТКА);
    EXPECT_EQ(пиксель(р, 20 + 310, 70), СЕТКА);
    EXPECT_EQ(пиксель(р, 20 + 311, 70), 0);
    EXPECT_EQ(пиксель(р, 19, 70), 0);
    // column left edges 20, 140, 230; header top 40, rows at 70 and 100
    проверить_тексты(холст, {{холст.шрифт, "Имя", 28, 46, БЕЛЫЙ, ШАПКА},
                             {холст.шрифт, "Размер", 148, 46, БЕЛЫЙ, ШАПКА},
                             {холст.шрифт, "Дата", 238, 46, БЕЛЫЙ, ШАПКА},
                             {холст.шрифт, "план.txt", 28, 76, ТЕКСТ_СТРОКИ, СТРОКА},
                             {холст.шрифт, "12 КБ", 148, 76, ТЕКСТ_СТРОКИ, СТРОКА},
                             {холст.шрифт, "вчера", 238, 76, ТЕКСТ_СТРОКИ, СТРОКА},
                             {холст.шрифт, "ёлка", 28, 106, ТЕКСТ_СТРОКИ, ПОЛОСА},
                             {холст.шрифт, "3 МБ", 148, 106, ТЕКСТ_СТРОКИ, ПОЛОСА},
                             {холст.шрифт, "сегодня", 238, 106, ТЕКСТ_СТРОКИ, ПОЛОСА}});
}

}  // namespace
