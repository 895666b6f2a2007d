// The drawing context `Холст`: the renderer, the four fonts and the display
// scale, first argument of every routine of toolkit/draw.h.
//
// `главная` opens one at start and passes it by reference to every
// screen's draw routine; nothing copies it. Code that draws nothing has no
// need of it, nor of SDL.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>

// Width and height filled by text measuring and texture queries.
struct Размер {
    int ширина = 0;
    int высота = 0;
};

// Rendered texts kept between frames (toolkit/draw.cpp); null: none kept.
struct Кэш_текстов;

// The two scratch areas hold nothing between calls.
struct Холст {
    SDL_Renderer* рендерер = nullptr;
    TTF_Font* шрифт = nullptr;          // 15 × масштаб
    TTF_Font* шрифт_мелкий = nullptr;   // 12 × масштаб
    TTF_Font* шрифт_крупный = nullptr;  // 19 × масштаб
    Размер размер_текста;
    SDL_Rect прямоугольник{0, 0, 0, 0};
    int64_t масштаб = 1;                // output width / 600, at least 1
    TTF_Font* шрифт_моно = nullptr;     // 13 × масштаб
    int64_t шаг_моно = 0;               // monospaced advance, 1/1000 logical px
    Кэш_текстов* кэш_текстов = nullptr;  // owned; see включить_кэш_текстов
};
