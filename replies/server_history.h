// The server facts over the last hour: the acceptor of job 6, the reader of
// the server's history reply, and the merge of the client's own samples,
// one a facts reply.
//
// The frame loop asks for the history once a login, when the facts reply
// names it, and calls `принять_историю` every third frame while it is
// awaited; every facts reply adds its sample whether or not the server keeps
// a history, so against a server without one the panel draws the client's
// own samples since login. The one thing not to miss: `состояние.история`
// stays oldest first with strictly rising times and spans at most an hour,
// and a history reply that would break that is dropped whole, with a
// message, the samples held kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state.h"
#include "jobs/outcome.h"

// At most this many samples, one every 5 seconds for an hour.
constexpr int64_t ОБРАЗЦОВ_ИСТОРИИ = 720;
constexpr int64_t ЧАС_ИСТОРИИ = 3600;

// The samples of a history reply, or why it was refused.
struct Разбор_истории {
    std::vector<Образец_истории> образцы;
    std::string ошибка;  // "" when the reply is sound
};

// Polls job 6: none while it runs; a sound "200" with samples becomes the
// history and sets the clock offset of the own samples; a refused reply is
// said and changes nothing.
std::optional<Итог_приёма> принять_историю(Состояние& состояние);
// The history reply's samples: refused when it is no JSON of the expected
// shape, holds more than 720 samples, or its times do not rise.
Разбор_истории разобрать_историю(const std::string& ответ);
// Appends the sample when it is newer than the last held, then drops what
// lies an hour or more before it, and the oldest past 720.
void добавить_образец(std::vector<Образец_истории>& история, const Образец_истории& образец);
// The sample of a facts reply and the facts built from it, stamped `время`.
Образец_истории образец_сведений(const std::string& ответ, const Сведения& сведения,
                                 int64_t время);
