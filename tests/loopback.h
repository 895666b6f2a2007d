// Loopback sockets for tests that stand in for a server or need a port where
// none listens: a socket bound to 127.0.0.1 at a port the kernel picks, the
// same socket listening, and the head of a request read off a connection.
//
// Used by the scripted servers of tests/jobs_download.cpp and
// tests/jobs_requests.cpp and by `закрытый_адрес` in tests/slot_files.h.
// The one thing not to miss: nothing here throws or asserts; a step that
// fails leaves `гнездо` at -1 and says which step in `ошибка`, and the test
// decides what that means for it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

struct Петля {
    int гнездо = -1;
    int порт = 0;
    std::string ошибка;  // "" when the socket is ready
};

// --- sockets ----------------------------------------------------------------

// A TCP socket bound to 127.0.0.1 at a free port, and that port; not yet
// listening, so a connection there is refused.
inline Петля привязать_петлю() {
    Петля петля;
    петля.гнездо = socket(AF_INET, SOCK_STREAM, 0);
    if (петля.гнездо < 0) {
        петля.ошибка = std::string("socket: ") + std::strerror(errno);
        return петля;
    }
    sockaddr_in адрес{};
    адрес.sin_family = AF_INET;
    адрес.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    адрес.sin_port = 0;
    socklen_t длина = sizeof адрес;
    if (bind(петля.гнездо, reinterpret_cast<sockaddr*>(&адрес), sizeof адрес) != 0 ||
        getsockname(петля.гнездо, reinterpret_cast<sockaddr*>(&адрес), &длина) != 0) {
        петля.ошибка = std::string("bind: ") + std::strerror(errno);
        close(петля.гнездо);
        петля.гнездо = -1;
        return петля;
    }
    петля.порт = ntohs(адрес.sin_port);
    return петля;
}

// The same socket listening, with room for `очередь` connections not yet
// accepted.
inline Петля слушать_петлю(int очередь) {
    Петля петля = привязать_петлю();
    if (петля.гнездо >= 0 && listen(петля.гнездо, очередь) != 0) {
        петля.ошибка = std::string("listen: ") + std::strerror(errno);
        close(петля.гнездо);
        петля.гнездо = -1;
    }
    return петля;
}

// --- requests ---------------------------------------------------------------

// What arrives on `связь` until it holds the blank line that ends a request's
// head, or the peer closes or fails first. Bytes that came after the blank
// line in the same read stay at the end.
inline std::string прочитать_голову(int связь) {
    std::string голова;
    char кусок[4096];
    while (голова.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(связь, кусок, sizeof кусок, 0);
        if (n <= 0) break;
        голова.append(кусок, static_cast<size_t>(n));
    }
    return голова;
}
