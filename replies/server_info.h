// The server panel: the acceptor of job 2 (server facts), the builder that
// turns a facts reply into the panel's ready-made texts and numbers, and the
// panel's drawing in the browser's right-hand column.
//
// The frame loop calls `принять_инфо` every third frame while the facts are
// awaited and `нарисовать_инфо` on every redraw of the browser. The drawing
// reads only the `Сведения` record (app/state.h), never the reply.
// A refused token logs out only outside a connection attempt; while
// connecting, the listing reply alone decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/state.h"
#include "toolkit/canvas.h"

// --- the acceptor -------------------------------------------------------------
// Polls job 2; a "200" rebuilds the facts from a copy kept in ответ_инфо, a
// "401" outside connecting logs out, anything else keeps the last facts.
void принять_инфо(Состояние& состояние, std::optional<Сведения>& сведения);
// The facts of the reply; a missing or mistyped field reads as 0 or "".
Сведения собрать_инфо(const std::string& ответ);

// --- formatters ---------------------------------------------------------------
// "75%" (truncated, not limited to 100); "—" when the whole is not above 0.
std::string процент(int64_t часть, int64_t целое);
// "1 д 1 ч", "1 ч 1 мин" or "0 мин"; seconds never show.
std::string время_работы(int64_t секунды);
// "ядро", "ядра" or "ядер", the word that follows the count.
std::string слово_ядер(int64_t количество);

// --- drawing ------------------------------------------------------------------
// The whole right-hand column: five cards, or a waiting note while empty.
void нарисовать_инфо(Холст& холст, const Состояние& состояние,
                     const std::optional<Сведения>& сведения);
// A card of the panel with its title in the top-left corner.
void карточка(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t h,
              const std::string& заголовок);
// A 10-pixel usage bar: green, yellow from 70%, red from 90%; any use above
// zero shows at least 8 pixels.
void полоса(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t часть, int64_t целое);
