// The watch over connections: heads that take too long, clients that left.
//
// Called by the HTTP layer only: it registers every connection the engine
// accepts and tells the watch when a head has arrived and when a reply is
// done. The engine's own time-out counts silence only, so a head sent one
// byte a second would never end; the watch gives each head a deadline from
// the connection's start (or the previous reply) and shuts the socket down
// when it passes, which the engine then sees as a closed connection. While
// a request is handled, the watch looks whether its client hung up and then
// sets `прервать`, so a long search can stop early; and whether a file being
// sent by sendfile was cut short, which the engine would otherwise take for
// a socket that is not writable and wait on until the body time-out.
// The watch also keeps the places for connections over all the engine's
// threads together (crowd.h), and the floor under a body's speed (rate.h).
// Must not miss: the watch keeps its own duplicate of each socket, so it can
// never shut down a descriptor number the engine has meanwhile closed and
// reused for another client.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include <sys/socket.h>
#include <sys/types.h>

#include "server/crowd.h"
#include "server/rate.h"

namespace сервер {

using Часы = std::chrono::steady_clock;

struct Соединение {
    int fd = -1;                        // the watch's own duplicate of the socket
    std::string адрес;                  // the client's address as the log shows it
    std::atomic<bool> прервать{false};  // the client hung up while its request ran
    // The current request's address as it came; only the engine's thread
    // of this connection touches these.
    const char* сырой_адрес = nullptr;
    size_t длина_адреса = 0;
    bool много_параметров = false;      // its query was cut off before parsing
    // Under the watch's lock:
    bool ждём_голову = true;
    bool оборвано = false;
    Место место;
    Замер замер;                        // while a body moves
    Часы::time_point срок{};
    int файл = -1;                      // the watch's duplicate of a file being sent
    off_t размер_файла = 0;
};

struct Дозор {
    std::chrono::seconds на_голову{10};
    Места места;
    Нижняя_скорость скорость;
    std::mutex замок;
    std::condition_variable будильник;
    bool хватит = false;
    std::unordered_set<Соединение*> соединения;
    std::thread поток;
};

// Starts the watch's thread; every head must end within `на_голову`; at most
// `всего` connections are open, `с_сети` of them from one network; a body
// moves at least as fast as `скорость`.
void начать_дозор(Дозор& д, std::chrono::seconds на_голову, int всего, int с_сети,
                  Нижняя_скорость скорость);
// Stops the thread; connections still registered stay the caller's to forget.
void закончить_дозор(Дозор& д);
// False when a connection from `адрес` would find no place, not even one
// given up: asked before the engine makes the connection's record, so a
// refused one costs it nothing.
bool есть_место(Дозор& д, const sockaddr* адрес);
// A new connection on socket `fd` from `адрес`; nullptr when it cannot be
// watched. The connection that gave its place up for it, or the newcomer
// itself when none could, is shut down unanswered.
Соединение* принять_соединение(Дозор& д, int fd, const sockaddr* адрес);
// The server stops: every request still running is told to stop.
void прервать_все(Дозор& д);
// The engine closed the connection: the record is freed.
void забыть_соединение(Дозор& д, Соединение* с);
// The head of a request arrived: its deadline is off, its client watched.
void голова_пришла(Дозор& д, Соединение& с);
// The reply sends file `fd` of `размер` bytes: ended should the file shrink.
void следить_за_файлом(Дозор& д, Соединение& с, int fd, off_t размер);
// A body starts to move, an upload's or the reply's: the floor applies from now.
void тело_идёт(Дозор& д, Соединение& с);
// The upload's body is all in: the handler's work is not measured.
void тело_пришло(Дозор& д, Соединение& с);
// A reply went out: the next head's deadline starts now.
void ждать_голову(Дозор& д, Соединение& с);

}  // namespace сервер
