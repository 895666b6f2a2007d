// The request log: whole lines gathered in memory and written by a thread.
//
// Called by the HTTP layer: one line for every request, from every engine
// thread. Writing each line to standard error on the request's own thread
// cost a system call a request, taken under a lock all threads share, so
// they queued behind each other's writes. Here a request only appends its
// line to one buffer, and the writer thread writes what gathered in one call
// a little later (a few milliseconds at most). Must not miss: lines go out
// whole and in the order they were appended, and закончить_журнал writes
// every line appended before it; while the writer cannot keep up, appending
// waits rather than dropping lines.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace сервер {

struct Журнал {
    int fd = 2;
    std::mutex замок;
    std::condition_variable есть_строки;  // the writer waits for lines
    std::condition_variable есть_место;   // appenders wait while the buffer is full
    std::string копится;                  // under замок
    bool хватит = false;                  // under замок
    std::thread писатель;
};

// Starts the writer thread over descriptor `fd`.
void начать_журнал(Журнал& ж, int fd);
// Appends one whole line (its "\n" included).
void записать_строку(Журнал& ж, std::string_view строка);
// Writes all that was appended and stops the writer thread.
void закончить_журнал(Журнал& ж);

}  // namespace сервер
