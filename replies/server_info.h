// The server facts: the acceptor of job 2 and the builder that turns a facts
// reply into the panel's ready-made texts and numbers (`Сведения`,
// app/state.h), which the browser's panel (browser/info_panel.h) draws.
//
// The frame loop calls `принять_инфо` every third frame while the facts are
// awaited. Nothing here draws; the panel never reads the reply.
// A refused token logs out only outside a connection attempt; while
// connecting, the listing reply alone decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/state.h"
#include "jobs/outcome.h"

// --- the acceptor -------------------------------------------------------------
// Polls job 2: none while it runs; a "200" rebuilds the facts from a copy
// kept in ответ_инфо and adds its sample to the history
// (replies/server_history.h), a "401" outside connecting is the step to log
// out, anything else keeps the last facts.
std::optional<Итог_приёма> принять_инфо(Состояние& состояние, std::optional<Сведения>& сведения);
// The facts of the reply; a missing or mistyped field reads as 0 or "".
Сведения собрать_инфо(const std::string& ответ);

// --- formatters ---------------------------------------------------------------
// The value clamped into 64 bits: figures from the reply are multiplied and
// subtracted in 128 bits first, so no reply can overflow them.
int64_t насыщенно(__int128 значение);
// part × 100 / whole, truncated towards zero and saturated; whole > 0.
int64_t доля(int64_t часть, int64_t целое);
// "75%" (truncated, not limited to 100); "—" when the whole is not above 0.
std::string процент(int64_t часть, int64_t целое);
// "1 д 1 ч", "1 ч 1 мин" or "0 мин"; seconds never show.
std::string время_работы(int64_t секунды);
// "ядро", "ядра" or "ядер", the word that follows the count.
std::string слово_ядер(int64_t количество);
