// The server panel in the browser's right-hand column: five cards of the
// server facts with the last hour's load, memory and disk lines, or a
// waiting note until the first facts came.
//
// The frame loop calls `нарисовать_инфо` on every redraw of the browser,
// between the selection panel and the header. It reads only the `Сведения`
// record (replies/server_info.h builds it) and the state, and changes
// nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/state.h"
#include "toolkit/canvas.h"

// The whole right-hand column: five cards, with the lines of
// состояние.история while it holds samples, or a waiting note while empty.
void нарисовать_инфо(Холст& холст, const Состояние& состояние,
                     const std::optional<Сведения>& сведения);
// A card of the panel with its title in the top-left corner.
void карточка(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t h,
              const std::string& заголовок);
// A 10-pixel usage bar: green, yellow from 70%, red from 90%; any use above
// zero shows at least 8 pixels.
void полоса(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t часть, int64_t целое);
