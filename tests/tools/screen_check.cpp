// undra-screen-check: tells a shell test whether a screenshot of the client
// shows what it must.
//
//   undra-screen-check SHOT.rgb < checks
//
// SHOT.rgb is a 600 × 600 window as `import -window W -depth 8 rgb:SHOT.rgb`
// writes it. Each line of the standard input is one check:
//   text SIZE X Y COLOUR BACKGROUND TEXT…   TEXT drawn in the font of SIZE
//                                          (12, 13, 15 or 19) at (X, Y); X may
//                                          be cN (centred on N) or rN (ending
//                                          at N); TEXT is the rest of the line
//   fill X Y W H COLOUR                     every pixel of the block is COLOUR
//   some X Y W H COLOUR                     at least one pixel is COLOUR
// Colours are RRGGBB in hex. Blank lines and lines starting with # are skipped.
// Every failed check is printed on standard output; the exit status is 0 when
// all passed, 1 when one failed, 2 when the shot or a check was unusable.
//
// A text check draws the text alone, with the client's own toolkit and fonts
// on SDL's dummy driver, over its background, and compares the block with
// the shot byte for byte. That holds because the client under X with
// SDL_RENDER_DRIVER=software draws exactly what the dummy driver draws; a
// shot of any other renderer fails every text check.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/state.h"
#include "toolkit/draw.h"

namespace {

constexpr int СТОРОНА = 600;
constexpr int64_t ПОЛЯ = 2;  // background columns checked beside a text

struct Снимок {
    std::vector<unsigned char> байты;  // RGB, row by row
    int64_t цвет(int64_t x, int64_t y) const {
        const size_t i = size_t((y * СТОРОНА + x) * 3);
        return int64_t(байты[i]) << 16 | int64_t(байты[i + 1]) << 8 | байты[i + 2];
    }
};

bool в_окне(int64_t x, int64_t y, int64_t w, int64_t h) {
    return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= СТОРОНА && y + h <= СТОРОНА;
}

bool прочитать_цвет(const std::string& слово, int64_t& цвет) {
    if (слово.size() != 6) return false;
    char* конец = nullptr;
    цвет = std::strtoll(слово.c_str(), &конец, 16);
    return *конец == '\0';
}

TTF_Font* шрифт_размера(const Холст& холст, int64_t размер) {
    switch (размер) {
        case 12: return холст.шрифт_мелкий;
        case 13: return холст.шрифт_моно;
        case 15: return холст.шрифт;
        case 19: return холст.шрифт_крупный;
        default: return nullptr;
    }
}

// How many pixels of the block have the colour.
int64_t сколько_цвета(const Снимок& снимок, int64_t x, int64_t y, int64_t w, int64_t h,
                      int64_t цвет) {
    int64_t счёт = 0;
    for (int64_t j = y; j < y + h; ++j)
        for (int64_t i = x; i < x + w; ++i) счёт += снимок.цвет(i, j) == цвет;
    return счёт;
}

// "" when the text stands in the shot as drawn alone; else what differs.
std::string сверить_текст(Холст& холст, const Снимок& снимок, TTF_Font* шрифт,
                          const std::string& текст, const std::string& где_x, int64_t y,
                          int64_t цвет, int64_t фон) {
    const int64_t ширина = ширина_строки(холст, шрифт, текст);
    if (ширина <= 0) return "the font measured nothing";
    int64_t x = std::atoll(где_x.c_str() + (где_x[0] == 'c' || где_x[0] == 'r'));
    if (где_x[0] == 'c') x -= ширина / 2;
    if (где_x[0] == 'r') x -= ширина;
    const int64_t высота = TTF_FontHeight(шрифт) / холст.масштаб;
    if (!в_окне(x, y, ширина, высота)) return "the text runs outside the window";

    // A few columns of background on either side belong to the text too:
    // without them a shot showing a longer text would pass for its prefix.
    const int64_t лево = std::max<int64_t>(0, x - ПОЛЯ);
    const int64_t w = std::min<int64_t>(СТОРОНА, x + ширина + ПОЛЯ) - лево;
    залить(холст, фон, 0, 0, СТОРОНА, СТОРОНА);
    писать(холст, шрифт, текст, x, y, цвет);
    std::vector<Uint32> один(size_t(w * высота));
    const SDL_Rect блок{int(лево), int(y), int(w), int(высота)};
    SDL_RenderReadPixels(холст.рендерер, &блок, SDL_PIXELFORMAT_RGB888, один.data(),
                         int(w * 4));
    int64_t разных = 0;
    int64_t знаков = 0;
    for (int64_t j = 0; j < высота; ++j)
        for (int64_t i = 0; i < w; ++i) {
            const int64_t надо = один[size_t(j * w + i)] & 0xFFFFFF;
            знаков += надо != фон;
            разных += снимок.цвет(лево + i, y + j) != надо;
        }
    if (знаков == 0) return "the text drew nothing";
    if (разных == 0) return "";
    return std::to_string(разных) + " of " + std::to_string(w * высота) +
           " pixels differ in " + std::to_string(лево) + "," + std::to_string(y) + " " +
           std::to_string(w) + "x" + std::to_string(высота);
}

// "" when the check holds; "?" + reason when the line is unusable.
std::string проверить(Холст& холст, const Снимок& снимок, const std::string& строка) {
    std::istringstream поток(строка);
    std::string вид;
    поток >> вид;
    if (вид == "text") {
        int64_t размер = 0;
        int64_t y = 0;
        std::string x;
        std::string цвет_т;
        std::string фон_т;
        поток >> размер >> x >> y >> цвет_т >> фон_т;
        std::string текст;
        std::getline(поток >> std::ws, текст);
        int64_t цвет = 0;
        int64_t фон = 0;
        TTF_Font* шрифт = шрифт_размера(холст, размер);
        if (!поток.eof() || x.empty() || шрифт == nullptr || текст.empty() ||
            !прочитать_цвет(цвет_т, цвет) || !прочитать_цвет(фон_т, фон))
            return "?malformed";
        return сверить_текст(холст, снимок, шрифт, текст, x, y, цвет, фон);
    }
    if (вид == "fill" || вид == "some") {
        int64_t x = 0, y = 0, w = 0, h = 0;
        std::string цвет_т;
        int64_t цвет = 0;
        std::string лишнее;
        if (!(поток >> x >> y >> w >> h >> цвет_т) || (поток >> лишнее) ||
            !прочитать_цвет(цвет_т, цвет) || !в_окне(x, y, w, h))
            return "?malformed";
        const int64_t счёт = сколько_цвета(снимок, x, y, w, h, цвет);
        if (вид == "fill" && счёт != w * h)
            return std::to_string(w * h - счёт) + " pixels are of another colour";
        if (вид == "some" && счёт == 0) return "no pixel has that colour";
        return "";
    }
    return "?unknown check";
}

}  // namespace

int main(int число_аргументов, char** аргументы) {
    if (число_аргументов != 2) {
        std::cerr << "usage: undra-screen-check SHOT.rgb < checks\n";
        return 2;
    }
    Снимок снимок;
    {
        std::ifstream файл(аргументы[1], std::ios::binary);
        снимок.байты.assign(std::istreambuf_iterator<char>(файл), {});
    }
    if (снимок.байты.size() != size_t(СТОРОНА * СТОРОНА * 3)) {
        std::cerr << аргументы[1] << ": not a 600 × 600 RGB shot\n";
        return 2;
    }
    // The shot came from a real display; the reference must not.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    Холст холст;
    if (!открыть_холст(холст)) {
        std::cerr << "no canvas: " << SDL_GetError() << "\n";
        return 2;
    }
    int итог = 0;
    std::string строка;
    while (std::getline(std::cin, строка)) {
        if (строка.empty() || строка[0] == '#') continue;
        const std::string ошибка = проверить(холст, снимок, строка);
        if (ошибка.empty()) continue;
        std::cout << строка << "\n    " << ошибка << "\n";
        итог = std::max(итог, ошибка[0] == '?' ? 2 : 1);
    }
    закрыть_холст(холст);
    return итог;
}
