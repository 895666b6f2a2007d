// Limits on request heads: the reads of the HTTP library, counted per worker.
//
// Called by the HTTP layer (guard.h). The library reads every header line it
// is sent and keeps them all, with no limit on their number, and it waits on
// each read afresh; neither can be set. So this file defines the two reads
// the library makes, recv() for plain connections and SSL_read() for TLS:
// the library's calls bind to these definitions, which count what a worker
// reads while a head is awaited and fail the read once the head is too long
// or too slow. Must not miss: outside a worker's head phase (the tests' own
// clients, bodies of uploads) they only pass the call on, untouched.
#include "server/guard.h"

#include <cerrno>
#include <chrono>

#include <dlfcn.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

namespace сервер {

namespace {

using Часы = std::chrono::steady_clock;

struct Голова {
    bool ждём = false;  // a head is awaited on this worker's connection
    size_t прочитано = 0;
    Часы::time_point начало{};
};

thread_local Голова голова;

// False when the head grew too long or took too long; the read then fails.
bool можно_читать(ssize_t прочитано) {
    if (!голова.ждём) return true;
    if (Часы::now() - голова.начало > std::chrono::seconds(ГОЛОВА_НЕ_ДОЛЬШЕ)) return false;
    if (прочитано > 0) голова.прочитано += static_cast<size_t>(прочитано);
    return голова.прочитано <= ГОЛОВА_НЕ_БОЛЕЕ;
}

}  // namespace

void начать_соединение() { ждать_голову(); }

void закончить_соединение() { голова.ждём = false; }

void голова_прочитана() { голова.ждём = false; }

void ждать_голову() {
    голова.ждём = true;
    голова.прочитано = 0;
    голова.начало = Часы::now();
}

}  // namespace сервер

// --- the library's two reads ---------------------------------------------------------

extern "C" ssize_t recv(int fd, void* буфер, size_t длина, int флаги) {
    if (!сервер::можно_читать(0)) {
        errno = ECONNRESET;
        return -1;
    }
    ssize_t n = recvfrom(fd, буфер, длина, флаги, nullptr, nullptr);
    if (!сервер::можно_читать(n)) {
        errno = ECONNRESET;
        return -1;
    }
    return n;
}

extern "C" int SSL_read(SSL* ssl, void* буфер, int длина) {
    using Чтение = int (*)(SSL*, void*, int);
    static const Чтение настоящее = reinterpret_cast<Чтение>(dlsym(RTLD_NEXT, "SSL_read"));
    if (!настоящее || !сервер::можно_читать(0)) return -1;
    int n = настоящее(ssl, буфер, длина);
    if (!сервер::можно_читать(n)) return -1;
    return n;
}
