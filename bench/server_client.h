// What the server's load benchmarks share: the server under load, raw
// connections to it, the listing request and its reply, the server's memory.
//
// Included by bench/server_load.cpp and bench/server_crowd.cpp. The server
// runs over a temp folder holding "папка" with 1000 entries, started through
// the tests' fixture and stopped with it; UNDRA_BENCH_SERVER names another
// server binary (an earlier build, to compare in the same run). Replies are
// read by their Content-Length; anything else counts as a failure.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include "tests/server_fixture.h"

using Часы = std::chrono::steady_clock;

inline const std::string ТОКЕН = "нагрузочный-токен-0123456789abcdefghijk";
inline int порт_сервера = 0;
inline pid_t pid_сервера = -1;

struct Соединение {
    int fd = -1;
    std::string принято;
};

// A connection to the server, from the loopback address `откуда` when given.
inline int соединиться(const char* откуда = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in а{};
    а.sin_family = AF_INET;
    if (откуда) {
        inet_pton(AF_INET, откуда, &а.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&а), sizeof а) != 0) {
            close(fd);
            return -1;
        }
    }
    а.sin_port = htons(static_cast<uint16_t>(порт_сервера));
    а.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int да = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &да, sizeof да);
    if (connect(fd, reinterpret_cast<sockaddr*>(&а), sizeof а) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool подключиться(Соединение& с) {
    с.fd = соединиться();
    с.принято.clear();
    return с.fd >= 0;
}

inline void закрыть(Соединение& с) {
    if (с.fd >= 0) close(с.fd);
    с.fd = -1;
}

inline bool отправить(int fd, const std::string& байты) {
    return send(fd, байты.data(), байты.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(байты.size());
}

// The next whole reply on the connection; false on any failure.
inline bool принять(Соединение& с, int& статус, std::string& тело) {
    size_t конец_заголовков = std::string::npos;
    size_t длина = 0;
    char буфер[65536];
    while (true) {
        if (конец_заголовков == std::string::npos) {
            конец_заголовков = с.принято.find("\r\n\r\n");
            if (конец_заголовков != std::string::npos) {
                std::string заголовки = с.принято.substr(0, конец_заголовков);
                if (заголовки.size() < 12) return false;
                статус = std::atoi(заголовки.c_str() + 9);
                size_t д = заголовки.find("Content-Length: ");
                if (д == std::string::npos) return false;
                длина = std::strtoul(заголовки.c_str() + д + 16, nullptr, 10);
            }
        }
        if (конец_заголовков != std::string::npos && с.принято.size() >= конец_заголовков + 4 + длина) {
            тело = с.принято.substr(конец_заголовков + 4, длина);
            с.принято.erase(0, конец_заголовков + 4 + длина);
            return true;
        }
        ssize_t n = recv(с.fd, буфер, sizeof буфер, 0);
        if (n <= 0) return false;
        с.принято.append(буфер, static_cast<size_t>(n));
    }
}

// "/api/файлы?путь=папка&формат=2&стр=N&сорт=0", percent-encoded as curl sends it.
inline std::string запрос_страницы(int страница) {
    return "GET /api/%d1%84%d0%b0%d0%b9%d0%bb%d1%8b?%D0%BF%D1%83%D1%82%D1%8C=%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0"
           "&%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%82=2&%D1%81%D1%82%D1%80=" +
           std::to_string(страница) +
           "&%D1%81%D0%BE%D1%80%D1%82=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
           ТОКЕН + "\r\n\r\n";
}

inline bool это_список(int статус, const std::string& тело) {
    return статус == 200 && тело.compare(0, 13, "СПИСОК1") == 0;
}

// The server's memory in KiB: "VmRSS" now, "VmHWM" its peak.
inline double память_сервера(const char* поле) {
    std::ifstream ф("/proc/" + std::to_string(pid_сервера) + "/status");
    std::string строка;
    while (std::getline(ф, строка))
        if (строка.rfind(поле, 0) == 0) return std::atof(строка.c_str() + std::strlen(поле) + 1);
    return 0;
}

// One listing on a new connection from `откуда`, as the client's jobs make
// them; `мс` is how long it took, failed or not.
inline bool список_с_нового_соединения(const char* откуда, double& мс) {
    auto начало = Часы::now();
    Соединение с;
    с.fd = соединиться(откуда);
    int статус = 0;
    std::string тело;
    bool хорошо = с.fd >= 0 && отправить(с.fd, запрос_страницы(0)) && принять(с, статус, тело) &&
                  это_список(статус, тело);
    закрыть(с);
    мс = std::chrono::duration<double, std::milli>(Часы::now() - начало).count();
    return хорошо;
}

// Starts the server (UNDRA_BENCH_SERVER's, or this build's) with its
// default options over `корень`, after lifting this process's limit on open files,
// which the server inherits; false, with the server's log on stderr, when
// it did not start.
inline bool запустить_под_нагрузку(Запущенный_сервер& сервер, const Временная_папка& корень) {
    // Thousands of sockets at once, on both sides.
    struct rlimit предел;
    if (getrlimit(RLIMIT_NOFILE, &предел) == 0) {
        предел.rlim_cur = предел.rlim_max;
        setrlimit(RLIMIT_NOFILE, &предел);
    }
    std::string папка = корень.путь + "/папка";
    mkdir(папка.c_str(), 0755);
    for (int i = 0; i < 1000; ++i) {
        std::string имя = папка + "/файл-" + std::to_string(i) + ".txt";
        int fd = open(имя.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) close(fd);
    }
    // The access log goes to the fixture's log file; that cost is part of the figure.
    if (const char* другой = std::getenv("UNDRA_BENCH_SERVER")) {
        std::string порт = корень.путь + ".port";
        std::string токен = корень.путь + ".token";
        {
            std::ofstream(токен) << ТОКЕН << "\n";
            chmod(токен.c_str(), 0600);
        }
        порт_сервера = сервер.запустить_с({другой, "--root", корень.путь, "--listen", "127.0.0.1:0",
                                           "--token-file", токен, "--port-file", порт},
                                          порт);
        unlink(порт.c_str());
    } else {
        порт_сервера = сервер.запустить(корень.путь, ТОКЕН);
    }
    if (порт_сервера <= 0) {
        std::fprintf(stderr, "undra-server did not start:\n%s\n", сервер.текст_журнала().c_str());
        return false;
    }
    pid_сервера = сервер.pid;
    return true;
}

// The benchmarks' main: the server up, the benchmarks run, the server
// stopped; 1 when it did not start.
inline int прогнать_под_нагрузкой(int argc, char** argv) {
    Запущенный_сервер сервер;
    Временная_папка корень;
    bool запущен = запустить_под_нагрузку(сервер, корень);
    if (запущен) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // The server watches its token file and takes a token whose file went
    // for revoked: the file may go only once the server has stopped.
    сервер.остановить();
    unlink((корень.путь + ".token").c_str());
    return запущен ? 0 : 1;
}
