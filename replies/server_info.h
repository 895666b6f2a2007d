// The server panel: the acceptor of job 2 (server facts), the builder that
// turns a facts reply into the panel's ready-made texts and numbers, and the
// panel's drawing in the browser's right-hand column.
//
// The frame loop calls `принять_инфо` every third frame while the facts are
// awaited and `нарисовать_инфо` on every redraw of the browser. The drawing
// reads only the two lists, never the reply: `собрать_инфо` lays them out as
//   texts    0 host, 1 system, 2 kernel, 3 memory %, 4 memory used,
//            5 memory free of total, 6 disk %, 7 disk used, 8 disk free of
//            total, 9 processor, 10 cores, 11 load, 12 uptime, 13 swap
//   numbers  0 memory used, 1 memory total, 2 disk used, 3 disk total (bytes)
// A refused token logs out only outside a connection attempt; while
// connecting, the listing reply alone decides.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.h"

constexpr int64_t ТЕКСТОВ_ИНФО = 14;
constexpr int64_t ЧИСЕЛ_ИНФО = 4;

// --- the acceptor -------------------------------------------------------------
// Polls job 2; a "200" rebuilds the lists from a copy kept in ответ_инфо, a
// "401" outside connecting logs out, anything else keeps the last facts.
void принять_инфо(Состояние& состояние, Тексты& тексты_инфо, Целые& числа_инфо);
// Empties both lists and refills them from the reply: 14 texts, 4 numbers.
void собрать_инфо(const std::string& ответ, Тексты& тексты_инфо, Целые& числа_инфо);

// --- formatters ---------------------------------------------------------------
// "75%" (truncated, not limited to 100); "—" when the whole is not above 0.
std::string процент(int64_t часть, int64_t целое);
// "1 д 1 ч", "1 ч 1 мин" or "0 мин"; seconds never show.
std::string время_работы(int64_t секунды);
// "ядро", "ядра" or "ядер", the word that follows the count.
std::string слово_ядер(int64_t количество);

// --- drawing ------------------------------------------------------------------
// The whole right-hand column: five cards, or a waiting note while empty.
void нарисовать_инфо(Холст& холст, const Состояние& состояние, const Тексты& тексты_инфо,
                     const Целые& числа_инфо);
// A card of the panel with its title in the top-left corner.
void карточка(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t h,
              const std::string& заголовок);
// A 10-pixel usage bar: green, yellow from 70%, red from 90%; any use above
// zero shows at least 8 pixels.
void полоса(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t часть, int64_t целое);
