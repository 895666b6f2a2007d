// The request log's buffer and its writer thread (see log.h).
//
// The writer sleeps a little after each write, so that under load the lines
// of many requests go out in one call and it wakes a few hundred times a
// second at most, whatever the rate of requests; a request thread wakes it
// only when its line is the first in an empty buffer.
#include "server/log.h"

#include <cerrno>
#include <chrono>

#include <unistd.h>

namespace сервер {

namespace {

// Past this much unwritten, appenders wait: memory stays bounded when
// standard error is a pipe nobody reads.
constexpr size_t ПРЕДЕЛ_БУФЕРА = 1 << 20;
constexpr std::chrono::milliseconds ПАУЗА{2};

void записать_всё(int fd, const std::string& т) {
    size_t сделано = 0;
    while (сделано < т.size()) {
        ssize_t n = write(fd, т.data() + сделано, т.size() - сделано);
        if (n < 0 && errno == EINTR) continue;
        // A log nobody can take loses what it could not write, as stderr did.
        if (n <= 0) return;
        сделано += static_cast<size_t>(n);
    }
}

void писать(Журнал* ж) {
    std::string пишется;
    std::unique_lock<std::mutex> з(ж->замок);
    for (;;) {
        ж->есть_строки.wait(з, [ж] { return ж->хватит || !ж->копится.empty(); });
        if (ж->копится.empty()) return;
        пишется.swap(ж->копится);
        bool последний = ж->хватит;
        з.unlock();
        ж->есть_место.notify_all();
        записать_всё(ж->fd, пишется);
        пишется.clear();
        if (!последний) std::this_thread::sleep_for(ПАУЗА);
        з.lock();
    }
}

}  // namespace

void начать_журнал(Журнал& ж, int fd) {
    ж.fd = fd;
    ж.хватит = false;
    ж.писатель = std::thread(писать, &ж);
}

void записать_строку(Журнал& ж, std::string_view строка) {
    std::unique_lock<std::mutex> з(ж.замок);
    ж.есть_место.wait(з, [&ж] { return ж.копится.size() < ПРЕДЕЛ_БУФЕРА || ж.хватит; });
    bool первая = ж.копится.empty();
    ж.копится.append(строка);
    з.unlock();
    if (первая) ж.есть_строки.notify_one();
}

void закончить_журнал(Журнал& ж) {
    {
        std::lock_guard<std::mutex> з(ж.замок);
        ж.хватит = true;
    }
    ж.есть_строки.notify_one();
    ж.есть_место.notify_all();
    if (ж.писатель.joinable()) ж.писатель.join();
}

}  // namespace сервер
