// A named screen rectangle that is both drawn and hit-tested.
//
// The screens declare their controls as `Область` constants in their headers;
// the draw routine paints exactly that rectangle and the input handling tests
// clicks against the same constant, so the two cannot drift apart. The edge
// rule is the toolkit's `внутри`: left and top edges inside, right and bottom
// edges outside.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/draw.h"

// x, y, w, h in logical pixels of the 600 × 600 window.
struct Область {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;
};

// True when the point lies in the rectangle.
inline bool в_области(int64_t px, int64_t py, const Область& о) {
    return внутри(px, py, о.x, о.y, о.w, о.h);
}
// The toolkit's button drawn on the area; true when the mouse is over it.
inline bool кнопка_в(Холст& холст, int64_t мышь_x, int64_t мышь_y, const std::string& надпись,
                     const Область& о, int64_t активна) {
    return кнопка(холст, мышь_x, мышь_y, надпись, о.x, о.y, о.w, о.h, активна);
}
