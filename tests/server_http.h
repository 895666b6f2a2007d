// Helpers of the server's tests: requests over loopback and files to serve.
//
// Used by tests/server_*.cpp only (they link the HTTP library through the
// server's core). Requests go through cpp-httplib's client to 127.0.0.1;
// query values are percent-encoded here, byte by byte, the way the client's
// own encoder does it, unless a test sends raw bytes on purpose.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/server_fixture.h"

// The server may close a connection while a test still sends a body it
// refused; that must fail the request, not kill the test with SIGPIPE.
inline const bool пишем_без_sigpipe = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Every byte but 0-9 A-Z a-z - . _ as %XX.
inline std::string закодировать(const std::string& т) {
    static const char* цифры = "0123456789ABCDEF";
    std::string итог;
    for (unsigned char б : т) {
        bool свой = (б >= '0' && б <= '9') || (б >= 'A' && б <= 'Z') || (б >= 'a' && б <= 'z') ||
                    б == '-' || б == '.' || б == '_';
        if (свой) {
            итог += static_cast<char>(б);
        } else {
            итог += '%';
            итог += цифры[б >> 4];
            итог += цифры[б & 15];
        }
    }
    return итог;
}

struct Ответ_теста {
    int статус = 0;  // 0 when no reply came
    std::string тело;
    httplib::Headers заголовки;
};

// A client of the server on 127.0.0.1; over TLS, taking any certificate, when `tls`.
inline std::unique_ptr<httplib::Client> клиент_сервера(int порт, bool tls = false) {
    std::unique_ptr<httplib::Client> к;
    if (tls) {
        к = std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(порт));
        к->enable_server_certificate_verification(false);
    } else {
        к = std::make_unique<httplib::Client>("127.0.0.1", порт);
    }
    return к;
}

// A self-signed certificate and its key for --tls-cert and --tls-key.
inline bool сделать_сертификат(const std::string& сертификат, const std::string& ключ) {
    std::string команда = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                          " -keyout '" + ключ + "' -out '" + сертификат + "' >/dev/null 2>&1";
    return std::system(команда.c_str()) == 0;
}

inline Ответ_теста запрос(int порт, const std::string& метод, const std::string& цель,
                          const std::string& токен, const std::string& тело = "",
                          bool кодировать_путь = true, httplib::Headers з = {},
                          bool tls = false) {
    std::unique_ptr<httplib::Client> к = клиент_сервера(порт, tls);
    к->set_url_encode(кодировать_путь);
    к->set_read_timeout(60);
    if (!токен.empty()) з.emplace("Authorization", "Bearer " + токен);
    httplib::Result р = метод == "GET"    ? к->Get(цель.c_str(), з)
                        : метод == "HEAD" ? к->Head(цель.c_str(), з)
                        : метод == "PUT"  ? к->Put(цель.c_str(), з, тело, "application/octet-stream")
                        : метод == "POST" ? к->Post(цель.c_str(), з, тело, "application/octet-stream")
                                          : к->Delete(цель.c_str(), з);
    Ответ_теста о;
    if (!р) return о;
    о.статус = р->status;
    о.тело = р->body;
    о.заголовки = р->headers;
    return о;
}

inline void записать_файл(const std::string& путь, const std::string& содержимое,
                          int64_t время = 0) {
    std::ofstream(путь, std::ios::binary) << содержимое;
    if (время != 0) {
        struct timespec т[2] = {{время, 0}, {время, 0}};
        utimensat(AT_FDCWD, путь.c_str(), т, AT_SYMLINK_NOFOLLOW);
    }
}

inline std::string прочитать_файл(const std::string& путь) {
    std::ifstream ф(путь, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(ф), {});
}

inline bool есть_путь(const std::string& путь) {
    struct stat о;
    return lstat(путь.c_str(), &о) == 0;
}

inline void сделать_папку(const std::string& путь, int64_t время = 0) {
    mkdir(путь.c_str(), 0755);
    if (время != 0) {
        struct timespec т[2] = {{время, 0}, {время, 0}};
        utimensat(AT_FDCWD, путь.c_str(), т, AT_SYMLINK_NOFOLLOW);
    }
}

// A TCP connection to the server on 127.0.0.1, from the loopback address
// `откуда` when one is given (the whole of 127.0.0.0/8 is loopback); -1 when
// it cannot be made.
inline int соединиться_с_сервером(int порт, const char* откуда = nullptr) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in а{};
    а.sin_family = AF_INET;
    if (откуда) {
        inet_pton(AF_INET, откуда, &а.sin_addr);
        if (bind(s, reinterpret_cast<sockaddr*>(&а), sizeof а) != 0) {
            close(s);
            return -1;
        }
    }
    а.sin_port = htons(static_cast<uint16_t>(порт));
    а.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&а), sizeof а) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Sends raw bytes to the server and gives what came back within `секунд`,
// up to the end of the first reply (by its Content-Length) or the close.
inline std::string сырой_обмен(int порт, const std::string& байты, int секунд = 5) {
    int s = соединиться_с_сервером(порт);
    std::string ответ;
    if (s >= 0 &&
        send(s, байты.data(), байты.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(байты.size())) {
        pollfd п{s, POLLIN, 0};
        while (poll(&п, 1, секунд * 1000) > 0) {
            char буфер[65536];
            ssize_t n = recv(s, буфер, sizeof буфер, 0);
            if (n <= 0) break;
            ответ.append(буфер, static_cast<size_t>(n));
            size_t конец = ответ.find("\r\n\r\n");
            if (конец == std::string::npos || ответ.rfind("HTTP/1.1 100", 0) == 0) continue;
            size_t д = ответ.find("Content-Length: ");
            size_t длина = д == std::string::npos ? 0 : std::stoul(ответ.substr(д + 16));
            if (ответ.size() >= конец + 4 + длина) break;
        }
    }
    if (s >= 0) close(s);
    return ответ;
}

// The token every server test starts its server with.
inline const std::string ТОКЕН = "проверочный-токен-0123456789abcdefghij";

// A test with its own root folder and a server over it, stopped at the end.
class Сервер_над_папкой : public ::testing::Test {
protected:
    Временная_папка корень;
    Запущенный_сервер сервер;
    int порт = 0;

    void запустить(const std::vector<std::string>& ещё = {}) {
        порт = сервер.запустить(корень.путь, ТОКЕН, ещё);
        ASSERT_GT(порт, 0) << сервер.текст_журнала();
    }
    std::string в_корне(const std::string& имя) const { return корень.путь + "/" + имя; }
};
