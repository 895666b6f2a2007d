// The upper drawing layer: what the application's screens draw with.
//
// Every routine takes the drawing context `Холст` first, works in logical
// pixels of the 600 × 600 square and takes colours as 0xRRGGBB (always
// opaque). The display scale stays hidden here: fonts are opened at their
// size times `масштаб`, so a rendered text is copied at its size divided by
// `масштаб`, and the renderer's logical size maps it back to one texel per
// output pixel. Input handling hit-tests with `внутри` the very rectangles
// drawn here. A font that failed to open (null) draws nothing and measures 0.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/canvas.h"
#include "toolkit/palette.h"

// Sets the renderer's draw colour; the next fills and outlines use it.
void цвет(Холст& холст, int64_t цвет_rgb);
// Fills the rectangle.
void залить(Холст& холст, int64_t цвет_rgb, int64_t x, int64_t y, int64_t w, int64_t h);
// Fills the rectangle with corners of the given radius.
void залить_скругл(Холст& холст, int64_t цвет_rgb, int64_t x, int64_t y, int64_t w, int64_t h,
                   int64_t радиус);
// Dims the whole window behind a dialog or question: black at alpha 170.
void затемнить(Холст& холст);
// The rectangle's 1-pixel outline.
void рамка(Холст& холст, int64_t цвет_rgb, int64_t x, int64_t y, int64_t w, int64_t h);
// The 1-pixel line between the two points, both ends drawn.
void линия(Холст& холст, int64_t цвет_rgb, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
// Width of the text in logical pixels, the width `писать` copies; 0 for "".
int64_t ширина_строки(Холст& холст, TTF_Font* шрифт, const std::string& текст);
// The text with its top-left corner at (x, y).
void писать(Холст& холст, TTF_Font* шрифт, const std::string& текст, int64_t x, int64_t y,
            int64_t цвет_rgb);
// The text ending at x.
void писать_справа(Холст& холст, TTF_Font* шрифт, const std::string& текст, int64_t x, int64_t y,
                   int64_t цвет_rgb);
// The text centred on x, top at y.
void писать_по_центру(Холст& холст, TTF_Font* шрифт, const std::string& текст, int64_t x,
                      int64_t y, int64_t цвет_rgb);
// The text as it fits `ширина` logical pixels in the font: whole when it
// fits, else its longest start that fits with "…" after it ("" when not even
// "…" fits). Measured, so it holds at every display scale and for any font.
std::string обрезать_по_ширине(Холст& холст, TTF_Font* шрифт, const std::string& текст,
                               int64_t ширина);
// x ≤ px < x + w and y ≤ py < y + h: left and top edges inside, right and bottom not.
bool внутри(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h);
// Draws the one control and returns whether the mouse, last seen at
// (мышь_x, мышь_y), is over it. A label too wide for the button is drawn in
// the small font, and cut to fit with "…" when even that is too wide.
bool кнопка(Холст& холст, int64_t мышь_x, int64_t мышь_y, const std::string& надпись, int64_t x,
            int64_t y, int64_t w, int64_t h, int64_t активна);

// --- the rendered-text cache ------------------------------------------------
// Optional: a Холст without one renders every text afresh. The cache keeps at
// most ТЕКСТОВ_В_КЭШЕ textures keyed by (font, colour, text), dropping the
// least recently drawn. It must be emptied before a font of the Холст is
// closed or replaced, and released before the renderer.
constexpr int64_t ТЕКСТОВ_В_КЭШЕ = 256;
void включить_кэш_текстов(Холст& холст);
void освободить_кэш_текстов(Холст& холст);
// Number of textures the cache holds now (0 without a cache).
int64_t текстов_в_кэше(const Холст& холст);
