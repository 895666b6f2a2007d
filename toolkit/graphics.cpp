// The lower drawing layer: single SDL calls, renderer coordinates.
//
// Every routine here accepts what SDL may hand back on failure (a null
// renderer, font, surface or texture) and then draws nothing; none of them
// reports an error, because a frame that lost one text is still a frame.
#include "toolkit/graphics.h"

#include <cmath>

namespace графика {

// --- rectangles -------------------------------------------------------------

void нарисовать_прямоугольник(SDL_Renderer* рендерер, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const SDL_Rect прямоугольник{x, y, w, h};
    SDL_RenderFillRect(рендерер, &прямоугольник);
}

void обвести_прямоугольник(SDL_Renderer* рендерер, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const SDL_Rect прямоугольник{x, y, w, h};
    SDL_RenderDrawRect(рендерер, &прямоугольник);
}

// Built from filled rectangles only, so it looks the same on every backend:
// the middle band, the two side bands, then per corner row i (0 outermost) a
// row as wide as the circle of radius r is at height r - i - 1, truncated.
// The pieces go to SDL as one batch: on the software renderer each call has
// a fixed cost that would otherwise outweigh the few pixels of a row.
void нарисовать_скруглённый_прямоугольник(SDL_Renderer* рендерер, int x, int y, int w, int h,
                                           int r) {
    constexpr int ПАЧКА = 64;
    SDL_Rect части[ПАЧКА];
    int сколько = 0;
    auto добавить = [&](int px, int py, int pw, int ph) {
        if (pw <= 0 || ph <= 0) return;
        части[сколько++] = SDL_Rect{px, py, pw, ph};
        if (сколько == ПАЧКА) {
            SDL_RenderFillRects(рендерер, части, сколько);
            сколько = 0;
        }
    };
    добавить(x + r, y, w - 2 * r, h);
    добавить(x, y + r, r, h - 2 * r);
    добавить(x + w - r, y + r, r, h - 2 * r);
    for (int i = 0; i < r; i++) {
        const double d = r - i - 1;
        double под_корнем = double(r) * r - d * d;
        if (под_корнем < 0) под_корнем = 0;
        const int s = int(std::sqrt(под_корнем));
        добавить(x + r - s, y + i, s, 1);
        добавить(x + w - r, y + i, s, 1);
        добавить(x + r - s, y + h - i - 1, s, 1);
        добавить(x + w - r, y + h - i - 1, s, 1);
    }
    if (сколько > 0) SDL_RenderFillRects(рендерер, части, сколько);
}

// --- text -------------------------------------------------------------------

void размер_текста(TTF_Font* шрифт, const std::string& текст, int& w, int& h) {
    w = 0;
    h = 0;
    if (шрифт == nullptr || текст.empty()) return;
    if (TTF_SizeUTF8(шрифт, текст.c_str(), &w, &h) != 0) {
        w = 0;
        h = 0;
    }
}

SDL_Texture* текстура_текста(SDL_Renderer* рендерер, TTF_Font* шрифт, const std::string& текст,
                             SDL_Color цвет, int& w, int& h) {
    w = 0;
    h = 0;
    if (рендерер == nullptr || шрифт == nullptr || текст.empty()) return nullptr;
    SDL_Surface* поверхность = TTF_RenderUTF8_Blended(шрифт, текст.c_str(), цвет);
    if (поверхность == nullptr) return nullptr;
    SDL_Texture* текстура = SDL_CreateTextureFromSurface(рендерер, поверхность);
    SDL_FreeSurface(поверхность);
    if (текстура == nullptr) return nullptr;
    if (SDL_QueryTexture(текстура, nullptr, nullptr, &w, &h) != 0) {
        SDL_DestroyTexture(текстура);
        w = 0;
        h = 0;
        return nullptr;
    }
    return текстура;
}

void нарисовать_текст(SDL_Renderer* рендерер, TTF_Font* шрифт, const std::string& текст, int x,
                      int y, SDL_Color цвет) {
    int w = 0;
    int h = 0;
    SDL_Texture* текстура = текстура_текста(рендерер, шрифт, текст, цвет, w, h);
    if (текстура == nullptr) return;
    const SDL_Rect куда{x, y, w, h};
    SDL_RenderCopy(рендерер, текстура, nullptr, &куда);
    SDL_DestroyTexture(текстура);
}

// --- bitmaps and the window -------------------------------------------------

void* нулевой_указатель() { return nullptr; }

SDL_Surface* загрузить_картинку(const std::string& путь) {
    SDL_RWops* поток = SDL_RWFromFile(путь.c_str(), "rb");
    if (поток == nullptr) return nullptr;
    return SDL_LoadBMP_RW(поток, 1);  // 1: the load closes the stream
}

void нарисовать_картинку_текстурой(SDL_Renderer* рендерер, SDL_Texture* текстура, int x, int y,
                                   int w, int h) {
    if (текстура == nullptr || w <= 0 || h <= 0) return;
    const SDL_Rect куда{x, y, w, h};
    SDL_RenderCopy(рендерер, текстура, nullptr, &куда);
}

void нарисовать_картинку(SDL_Renderer* рендерер, const std::string& путь, int x, int y, int w,
                         int h) {
    SDL_Surface* картинка = загрузить_картинку(путь);
    if (картинка == nullptr) return;
    SDL_Texture* текстура = SDL_CreateTextureFromSurface(рендерер, картинка);
    SDL_FreeSurface(картинка);
    нарисовать_картинку_текстурой(рендерер, текстура, x, y, w, h);
    if (текстура != nullptr) SDL_DestroyTexture(текстура);
}

Размер_окна размер_окна(SDL_Window* окно) {
    Размер_окна размер;
    if (окно != nullptr) SDL_GetWindowSize(окно, &размер.ширина, &размер.высота);
    return размер;
}

}  // namespace графика
