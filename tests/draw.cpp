// The drawing toolkit on the dummy driver: rounded corners row by row, the
// hit-test edges, the button's colours and outline, text placement and
// measuring, negative extents, a missing font, bitmaps, and the text cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/fonts.h"
#include "tests/dummy_canvas.h"
#include "toolkit/draw.h"
#include "toolkit/graphics.h"

namespace {

constexpr int64_t ФОН_ТЕСТА = 0x000000;
constexpr int64_t КРАСКА = 0x00FF00;

// The rows of a radius-6 corner, outermost first: truncated square roots of
// 11, 20, 27, 32, 35 and 36.
const int ШИРИНЫ_УГЛА_6[] = {3, 4, 5, 5, 5, 6};

TEST_F(НаХолсте, скруглённый_угол_радиуса_6_по_строкам) {
    const int x = 20, y = 30, w = 60, h = 40, r = 6;
    залить_скругл(холст, КРАСКА, x, y, w, h, r);
    for (int i = 0; i < r; i++) {
        const int s = ШИРИНЫ_УГЛА_6[i];
        SCOPED_TRACE("row " + std::to_string(i));
        for (const int строка : {y + i, y + h - i - 1}) {
            // left corners end at the inner edge x + r
            EXPECT_EQ(пиксель(холст.рендерер, x + r - s, строка), КРАСКА);
            EXPECT_EQ(пиксель(холст.рендерер, x + r - s - 1, строка), ФОН_ТЕСТА);
            // right corners start at the inner edge x + w - r
            EXPECT_EQ(пиксель(холст.рендерер, x + w - r + s - 1, строка), КРАСКА);
            EXPECT_EQ(пиксель(холст.рендерер, x + w - r + s, строка), ФОН_ТЕСТА);
        }
    }
    // Between the corners the sides are straight and full.
    EXPECT_EQ(пиксель(холст.рендерер, x, y + r), КРАСКА);
    EXPECT_EQ(пиксель(холст.рендерер, x + w - 1, y + h - r - 1), КРАСКА);
    EXPECT_EQ(пиксель(холст.рендерер, x + w, y + r), ФОН_ТЕСТА);
    EXPECT_EQ(пиксель(холст.рендерер, x, y + h), ФОН_ТЕСТА);
}

TEST_F(НаХолсте, радиус_0_даёт_прямые_углы) {
    залить_скругл(холст, КРАСКА, 10, 10, 20, 20, 0);
    EXPECT_EQ(пиксель(холст.рендерер, 10, 10), КРАСКА);
    EXPECT_EQ(пиксель(холст.рендерер, 29, 29), КРАСКА);
    EXPECT_EQ(пиксель(холст.рендерер, 30, 29), ФОН_ТЕСТА);
}

TEST_F(НаХолсте, отрицательные_размеры_не_рисуют_ничего) {
    залить(холст, КРАСКА, 100, 100, -20, 10);
    залить(холст, КРАСКА, 100, 100, 10, -20);
    рамка(холст, КРАСКА, 100, 100, -20, -20);
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{
             {95, 105}, {81, 105}, {100, 100}, {105, 95}, {105, 81}, {99, 99}, {85, 85}}) {
        EXPECT_EQ(пиксель(холст.рендерер, px, py), ФОН_ТЕСТА) << px << "," << py;
    }
    // Narrower than twice its radius: the middle band's width is negative
    // and it vanishes; side bands and corner rows (all within 200..207) stay.
    залить_скругл(холст, КРАСКА, 200, 200, 8, 30, 6);
    EXPECT_EQ(пиксель(холст.рендерер, 206, 200), ФОН_ТЕСТА);
    EXPECT_EQ(пиксель(холст.рендерер, 208, 215), ФОН_ТЕСТА);
    EXPECT_EQ(пиксель(холст.рендерер, 203, 215), КРАСКА);
}

TEST(Внутри, левый_и_верхний_край_внутри_правый_и_нижний_снаружи) {
    struct Случай {
        int64_t px, py;
        bool внутри;
    };
    // rectangle (10, 20, 100, 30)
    const Случай случаи[] = {
        {10, 20, true},  {109, 49, true}, {110, 20, false}, {10, 50, false},
        {9, 30, false},  {50, 19, false}, {60, 35, true},   {110, 50, false},
    };
    for (const Случай& с : случаи) {
        EXPECT_EQ(внутри(с.px, с.py, 10, 20, 100, 30), с.внутри) << с.px << "," << с.py;
    }
    EXPECT_FALSE(внутри(0, 0, 0, 0, 0, 0));
}

TEST_F(НаХолсте, кнопка_в_четырёх_состояниях) {
    struct Случай {
        const char* имя;
        int64_t активна;
        bool над;
        int64_t заливка;
        int64_t край;    // the left edge mid-height
        int64_t угол;    // the top-left corner pixel
    };
    const Случай случаи[] = {
        {"plain at rest", 0, false, Ц_ПАНЕЛЬ2, Ц_ЛИНИЯ, Ц_ЛИНИЯ},
        {"plain hovered", 0, true, Ц_ЛИНИЯ, Ц_ЛИНИЯ, Ц_ЛИНИЯ},
        {"active at rest", 1, false, Ц_СИНИЙ, Ц_СИНИЙ, ФОН_ТЕСТА},
        {"active hovered", 1, true, 0x6BA0FF, 0x6BA0FF, ФОН_ТЕСТА},
    };
    const int x = 100, y = 200, w = 160, h = 40;
    for (const Случай& с : случаи) {
        SCOPED_TRACE(с.имя);
        залить_всё(холст.рендерер, ФОН_ТЕСТА);
        const int64_t мышь_x = с.над ? x + w - 1 : x + w;  // the right edge is outside
        EXPECT_EQ(кнопка(холст, мышь_x, y + h - 1, "", x, y, w, h, с.активна), с.над);
        EXPECT_EQ(пиксель(холст.рендерер, x + 8, y + h / 2), с.заливка);
        EXPECT_EQ(пиксель(холст.рендерер, x, y + h / 2), с.край);
        EXPECT_EQ(пиксель(холст.рендерер, x + w - 1, y + h / 2), с.край);
        EXPECT_EQ(пиксель(холст.рендерер, x, y), с.угол);
        EXPECT_EQ(пиксель(холст.рендерер, x + w - 1, y + h - 1), с.угол);
    }
}

// The label goes where the centring rule puts it: centred on x + w / 2 with
// top y + (h - 20) / 2, with both halves truncated.
TEST_F(НаХолсте, надпись_кнопки_по_центру) {
    const std::string надпись = "Подключиться";
    кнопка(холст, 0, 0, надпись, 120, 346, 360, 42, 1);
    std::vector<Uint32> кнопкой(600 * 600);
    SDL_RenderReadPixels(холст.рендерер, nullptr, SDL_PIXELFORMAT_RGB888, кнопкой.data(), 600 * 4);

    залить_всё(холст.рендерер, ФОН_ТЕСТА);
    залить_скругл(холст, Ц_СИНИЙ, 120, 346, 360, 42, 6);
    const int64_t ширина = ширина_строки(холст, холст.шрифт, надпись);
    ASSERT_GT(ширина, 0);
    писать(холст, холст.шрифт, надпись, 120 + 180 - ширина / 2, 346 + 11, Ц_ТЕКСТ);
    std::vector<Uint32> вручную(600 * 600);
    SDL_RenderReadPixels(холст.рендерер, nullptr, SDL_PIXELFORMAT_RGB888, вручную.data(), 600 * 4);
    EXPECT_TRUE(кнопкой == вручную);
}

// Writes the text over a black target and returns the ink's box (left, top,
// right, bottom), or all -1 when nothing was drawn.
std::vector<int> рамка_чернил(SDL_Renderer* рендерер, int ширина_цели) {
    std::vector<Uint32> всё(size_t(ширина_цели) * ширина_цели);
    SDL_RenderReadPixels(рендерер, nullptr, SDL_PIXELFORMAT_RGB888, всё.data(), ширина_цели * 4);
    std::vector<int> box{-1, -1, -1, -1};
    for (int y = 0; y < ширина_цели; y++) {
        for (int x = 0; x < ширина_цели; x++) {
            if ((всё[size_t(y) * ширина_цели + x] & 0xFFFFFF) == 0) continue;
            if (box[0] < 0 || x < box[0]) box[0] = x;
            if (box[1] < 0) box[1] = y;
            if (x > box[2]) box[2] = x;
            box[3] = y;
        }
    }
    return box;
}

TEST_F(НаХолсте, текст_ложится_в_измеренную_ширину_и_выравнивается) {
    const std::string текст = "Ёжик в тумане";
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(холст.шрифт, текст.c_str(), &w, &h), 0);
    EXPECT_EQ(ширина_строки(холст, холст.шрифт, текст), w);
    EXPECT_EQ(ширина_строки(холст, холст.шрифт, ""), 0);

    struct Случай {
        const char* имя;
        int левый_край;  // where the text box starts
    };
    const int x = 300;
    const Случай случаи[] = {{"left", x}, {"right", x - w}, {"centre", x - w / 2}};
    for (const Случай& с : случаи) {
        SCOPED_TRACE(с.имя);
        залить_всё(холст.рендерер, ФОН_ТЕСТА);
        if (std::string(с.имя) == "left") писать(холст, холст.шрифт, текст, x, 100, Ц_ТЕКСТ);
        if (std::string(с.имя) == "right") писать_справа(холст, холст.шрифт, текст, x, 100, Ц_ТЕКСТ);
        if (std::string(с.имя) == "centre")
            писать_по_центру(холст, холст.шрифт, текст, x, 100, Ц_ТЕКСТ);
        const std::vector<int> box = рамка_чернил(холст.рендерер, 600);
        ASSERT_GE(box[0], 0) << "nothing drawn";
        EXPECT_GE(box[0], с.левый_край);
        EXPECT_LT(box[2], с.левый_край + w);
        EXPECT_GE(box[1], 100);
        EXPECT_LT(box[3], 100 + h);
    }
    залить_всё(холст.рендерер, ФОН_ТЕСТА);
    писать(холст, холст.шрифт, "", 300, 100, Ц_ТЕКСТ);
    EXPECT_EQ(рамка_чернил(холст.рендерер, 600)[0], -1);
}

// A font that failed to open: nothing drawn, nothing measured, no crash.
TEST_F(НаХолсте, шрифт_который_не_открылся) {
    TTF_Font* нет = TTF_OpenFont("/nonexistent/font.ttf", 15);
    ASSERT_EQ(нет, nullptr);
    EXPECT_EQ(ширина_строки(холст, нет, "Проводник"), 0);
    писать(холст, нет, "Проводник", 10, 10, Ц_ТЕКСТ);
    писать_по_центру(холст, нет, "Проводник", 300, 10, Ц_ТЕКСТ);
    писать_справа(холст, нет, "Проводник", 300, 10, Ц_ТЕКСТ);
    графика::нарисовать_текст(холст.рендерер, нет, "Проводник", 10, 10, SDL_Color{255, 255, 255, 255});
    EXPECT_EQ(рамка_чернил(холст.рендерер, 600)[0], -1);

    TTF_CloseFont(холст.шрифт);
    холст.шрифт = nullptr;
    EXPECT_FALSE(кнопка(холст, 0, 0, "Подключиться", 120, 346, 360, 42, 1));
    EXPECT_EQ(пиксель(холст.рендерер, 300, 367), Ц_СИНИЙ);  // the label's middle: no ink
}

// A BMP file stretched into a rectangle: its halves keep their sides, nothing
// lands outside, and a missing file or texture draws nothing.
TEST_F(НаХолсте, картинка_растягивается_в_прямоугольник) {
    char папка[] = "/tmp/undra-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(папка), nullptr);
    const std::string путь = std::string(папка) + "/картинка.bmp";
    SDL_Surface* исходная = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(исходная, nullptr);
    const SDL_Rect левая{0, 0, 2, 2}, правая{2, 0, 2, 2};
    SDL_FillRect(исходная, &левая, SDL_MapRGB(исходная->format, 255, 0, 0));
    SDL_FillRect(исходная, &правая, SDL_MapRGB(исходная->format, 0, 0, 255));
    ASSERT_EQ(SDL_SaveBMP(исходная, путь.c_str()), 0);
    SDL_FreeSurface(исходная);

    SDL_Surface* прочитанная = графика::загрузить_картинку(путь);
    ASSERT_NE(прочитанная, nullptr);
    EXPECT_EQ(прочитанная->w, 4);
    EXPECT_EQ(прочитанная->h, 2);
    SDL_FreeSurface(прочитанная);
    EXPECT_EQ(графика::загрузить_картинку(путь + ".нет"), nullptr);

    графика::нарисовать_картинку(холст.рендерер, путь, 100, 200, 40, 20);
    графика::нарисовать_картинку(холст.рендерер, путь + ".нет", 300, 300, 40, 20);
    графика::нарисовать_картинку_текстурой(холст.рендерер, nullptr, 400, 400, 40, 20);
    std::remove(путь.c_str());
    rmdir(папка);
    // Filtering may soften the seam, not the far ends.
    const int64_t слева = пиксель(холст.рендерер, 101, 210);
    const int64_t справа = пиксель(холст.рендерер, 138, 210);
    EXPECT_GT(слева >> 16, 0xC0) << std::hex << слева;
    EXPECT_LT(слева & 0xFF, 0x40) << std::hex << слева;
    EXPECT_GT(справа & 0xFF, 0xC0) << std::hex << справа;
    EXPECT_LT(справа >> 16, 0x40) << std::hex << справа;
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{
             {99, 210}, {140, 210}, {120, 199}, {120, 220}, {320, 310}, {420, 410}})
        EXPECT_EQ(пиксель(холст.рендерер, px, py), ФОН_ТЕСТА) << px << "," << py;
}

TEST_F(НаХолсте, размер_окна_и_нулевой_указатель) {
    const графика::Размер_окна размер = графика::размер_окна(SDL_RenderGetWindow(холст.рендерер));
    EXPECT_EQ(размер.ширина, 600);
    EXPECT_EQ(размер.высота, 600);
    const графика::Размер_окна нет = графика::размер_окна(nullptr);
    EXPECT_EQ(нет.ширина, 0);
    EXPECT_EQ(нет.высота, 0);
    EXPECT_EQ(графика::нулевой_указатель(), nullptr);
}

TEST_F(НаХолсте, кэш_рисует_то_же_и_держит_не_больше_предела) {
    const std::vector<std::string> тексты = {"Загружаю список…", "отчёт.pdf", "12,5 МБ", "..",
                                              "Сбросить поиск"};
    auto нарисовать = [&](int64_t цвет_rgb) {
        залить_всё(холст.рендерер, Ц_ФОН);
        for (size_t i = 0; i < тексты.size(); i++)
            писать(холст, холст.шрифт, тексты[i], 20, 20 + 30 * int64_t(i), цвет_rgb);
        std::vector<Uint32> всё(600 * 600);
        SDL_RenderReadPixels(холст.рендерер, nullptr, SDL_PIXELFORMAT_RGB888, всё.data(), 600 * 4);
        return всё;
    };
    освободить_кэш_текстов(холст);
    const auto без_кэша = нарисовать(Ц_ТЕКСТ);
    EXPECT_EQ(текстов_в_кэше(холст), 0);
    включить_кэш_текстов(холст);
    const auto промах = нарисовать(Ц_ТЕКСТ);
    const auto попадание = нарисовать(Ц_ТЕКСТ);
    EXPECT_TRUE(без_кэша == промах);
    EXPECT_TRUE(без_кэша == попадание);
    EXPECT_EQ(текстов_в_кэше(холст), int64_t(тексты.size()));
    // Another colour is another texture, not the cached one.
    EXPECT_FALSE(нарисовать(Ц_КРАСНЫЙ) == без_кэша);

    for (int i = 0; i < 2 * ТЕКСТОВ_В_КЭШЕ; i++)
        писать(холст, холст.шрифт, "строка " + std::to_string(i), 0, 0, Ц_ТЕКСТ);
    EXPECT_EQ(текстов_в_кэше(холст), ТЕКСТОВ_В_КЭШЕ);
    // The most recent survive eviction and still draw like the uncached path.
    EXPECT_TRUE(нарисовать(Ц_ТЕКСТ) == без_кэша);
}

// At scale 2 the fonts are twice as large and a measured width is the
// output width halved, truncated: an odd output width loses its half pixel.
TEST(Масштаб2, ширина_строки_делится_на_масштаб) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_EQ(TTF_Init(), 0);
    SDL_Window* окно = SDL_CreateWindow("t", 0, 0, 1200, 1200, 0);
    ASSERT_NE(окно, nullptr);
    Холст холст;
    подготовить_холст(холст, SDL_CreateRenderer(окно, -1, 0));
    ASSERT_EQ(холст.масштаб, 2);
    std::string нечётный;
    int w = 0, h = 0;
    for (const char* пример : {"Подключиться", "Имя", "Размер", "Дата", "Папка", "a", "ab", "abc"}) {
        TTF_SizeUTF8(холст.шрифт, пример, &w, &h);
        if (w % 2 == 1) {
            нечётный = пример;
            break;
        }
    }
    ASSERT_FALSE(нечётный.empty()) << "no sample of odd output width";
    EXPECT_EQ(ширина_строки(холст, холст.шрифт, нечётный), (w - 1) / 2);

    // Drawn in logical pixels, the ink stays within the measured box, which
    // covers twice as many output pixels.
    залить_всё(холст.рендерер, 0);
    писать(холст, холст.шрифт, нечётный, 100, 100, Ц_ТЕКСТ);
    const std::vector<int> box = рамка_чернил(холст.рендерер, 1200);
    ASSERT_GE(box[0], 0);
    EXPECT_GE(box[0], 200);
    EXPECT_LE(box[2], 200 + 2 * ширина_строки(холст, холст.шрифт, нечётный));
    закрыть_холст(холст);
}

}  // namespace
