// The floor under a body's speed: an upload sent, or a reply read, too slowly is dropped.
//
// Called by the watch (guard.cpp) only. The engine's time-out counts
// silence, so one byte every few seconds would hold a connection for ever;
// the floor asks for `байт_в_сек` on average over each `окно` while a body
// moves. The bytes are the kernel's own counts for the socket (received,
// and sent and acknowledged by the client), so the engine's sendfile and
// its TLS layer need no hooks and a reply still queued in the socket's
// buffer does not count as read.
// Must not miss: the measure runs only while a body moves, from an upload's
// head to its last byte and from a reply's queueing to its end, never while
// a handler works, so a long search or delete is not taken for a slow client.
#pragma once

#include <chrono>
#include <cstdint>

namespace сервер {

struct Нижняя_скорость {
    int64_t байт_в_сек = 1024;  // 0: no floor
    std::chrono::seconds окно{30};
};

// One connection's measure, kept by the watch under its lock.
struct Замер {
    bool идёт = false;
    std::chrono::steady_clock::time_point отметка{};
    uint64_t байт = 0;  // the socket's count at `отметка`
};

// Starts the measure on socket `fd` now; again from now when it already runs.
void начать_замер(Замер& з, int fd, std::chrono::steady_clock::time_point сейчас);
// True when a whole window has passed with fewer bytes than the floor asks;
// a window passed above the floor starts the next one.
bool слишком_медленно(Замер& з, int fd, const Нижняя_скорость& н,
                      std::chrono::steady_clock::time_point сейчас);

}  // namespace сервер
