// The lower drawing layer, module `графика`: thin wrappers over single SDL
// and SDL_ttf calls, in renderer coordinates, with no notion of the
// application, its palette or its display scale.
//
// Used by the upper layer (toolkit/draw.h), by the widget classes of lib/ and
// by the translucent dimming behind dialogs. Fills and outlines use the
// renderer's current draw colour, which the caller sets. A rectangle with a
// width or height of zero or less draws nothing (SDL's backends disagree on
// negative extents), and a null font draws and measures nothing.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

namespace графика {

// SDL_RenderFillRect of (x, y, w, h) in the current colour.
void нарисовать_прямоугольник(SDL_Renderer* рендерер, int x, int y, int w, int h);
// SDL_RenderDrawRect: the 1-pixel outline of (x, y, w, h).
void обвести_прямоугольник(SDL_Renderer* рендерер, int x, int y, int w, int h);
// Fill with rounded corners of radius r, one filled row per corner scan line.
void нарисовать_скруглённый_прямоугольник(SDL_Renderer* рендерер, int x, int y, int w, int h,
                                           int r);
// Anti-aliased text copied at its native pixel size with its top-left at (x, y).
void нарисовать_текст(SDL_Renderer* рендерер, TTF_Font* шрифт, const std::string& текст, int x,
                      int y, SDL_Color цвет);
// A texture of the text rendered anti-aliased, its size in w and h; null (and
// 0 × 0) for an empty text, a null font or a failed render. The caller
// destroys it.
SDL_Texture* текстура_текста(SDL_Renderer* рендерер, TTF_Font* шрифт, const std::string& текст,
                             SDL_Color цвет, int& w, int& h);
// Width and height of the text in the font, in its pixels; 0 × 0 when it
// cannot be measured.
void размер_текста(TTF_Font* шрифт, const std::string& текст, int& w, int& h);
// The null pointer handed to SDL for an optional argument.
void* нулевой_указатель();
// A BMP file as a surface, or null; the caller frees it.
SDL_Surface* загрузить_картинку(const std::string& путь);
// The BMP file stretched into (x, y, w, h); nothing when it cannot be loaded.
void нарисовать_картинку(SDL_Renderer* рендерер, const std::string& путь, int x, int y, int w,
                         int h);
// The whole texture stretched into (x, y, w, h).
void нарисовать_картинку_текстурой(SDL_Renderer* рендерер, SDL_Texture* текстура, int x, int y,
                                   int w, int h);
// A window's width and height in screen coordinates.
struct Размер_окна {
    int ширина = 0;
    int высота = 0;
};
Размер_окна размер_окна(SDL_Window* окно);

}  // namespace графика
