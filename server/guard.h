// Limits on the head of a request, the part read before the token is checked.
//
// Called by the HTTP layer only: its worker queue marks each connection a
// worker takes, routing marks the end of a head, the log the end of a reply.
// Until the head is read, a connection may send at most ГОЛОВА_НЕ_БОЛЕЕ bytes
// within ГОЛОВА_НЕ_ДОЛЬШЕ seconds; past either, its next read fails and the
// connection is closed. Without this, anyone could make the server hold
// endless header lines in memory, token or not.
#pragma once

#include <cstddef>

namespace сервер {

inline constexpr size_t ГОЛОВА_НЕ_БОЛЕЕ = 64 << 10;
inline constexpr int ГОЛОВА_НЕ_ДОЛЬШЕ = 20;

// A worker takes a new connection: its first head is limited from now on.
void начать_соединение();
// The worker is done with its connection: its reads are no longer limited.
void закончить_соединение();
// The head of the request is read; its body is not limited here.
void голова_прочитана();
// A reply went out: the next request's head is limited from now on.
void ждать_голову();

}  // namespace сервер
