// Load on undra-server: many clients, requests back to back, hostile crowds.
//
// Run by bench/server_bench.sh (or by hand: build/bench_server_load). Starts
// a server itself over a temp folder of 1000 entries, through the same
// fixture the tests use, and stops it at the end; UNDRA_BENCH_SERVER names
// another server binary (an earlier build, to compare in the same run).
//   страницы_под_нагрузкой      50 clients, each on its own kept-alive
//                                connection, 20 000 folder pages between them;
//   страницы_подряд             the same with 8 requests sent back to back
//                                on a connection, replies checked in order;
//   список_в_тишине / _под_атакой  one client from 127.0.0.10 asking for
//                                page 0 on a new connection each time (as the
//                                client's jobs do), alone and while 1 000
//                                connections trickle a head a byte a second,
//                                1 000 stay silent and about 1 000 malformed
//                                requests a second stream in, all from
//                                127.0.0.2–127.0.0.9 (every connection the
//                                server drops is opened again at once); its
//                                p99 latency and the server's memory.
// Must not miss: the "errors" counter has to be 0; items_per_second is the
// throughput; the attack's p99 is to be compared with the quiet one's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "tests/server_fixture.h"

namespace {

using Часы = std::chrono::steady_clock;

const std::string ТОКЕН = "нагрузочный-токен-0123456789abcdefghijk";
int порт_сервера = 0;
pid_t pid_сервера = -1;

struct Соединение {
    int fd = -1;
    std::string принято;
};

// A connection to the server, from the loopback address `откуда` when given.
int соединиться(const char* откуда = nullptr) {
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

bool подключиться(Соединение& с) {
    с.fd = соединиться();
    с.принято.clear();
    return с.fd >= 0;
}

void закрыть(Соединение& с) {
    if (с.fd >= 0) close(с.fd);
    с.fd = -1;
}

bool отправить(int fd, const std::string& байты) {
    return send(fd, байты.data(), байты.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(байты.size());
}

// The next whole reply on the connection; false on any failure.
bool принять(Соединение& с, int& статус, std::string& тело) {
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
std::string запрос_страницы(int страница) {
    return "GET /api/%d1%84%d0%b0%d0%b9%d0%bb%d1%8b?%D0%BF%D1%83%D1%82%D1%8C=%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0"
           "&%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%82=2&%D1%81%D1%82%D1%80=" +
           std::to_string(страница) +
           "&%D1%81%D0%BE%D1%80%D1%82=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
           ТОКЕН + "\r\n\r\n";
}

bool это_список(int статус, const std::string& тело) {
    return статус == 200 && тело.compare(0, 13, "СПИСОК1") == 0;
}

// --- many clients -----------------------------------------------------------------------

// Connects again when the connection was dropped; false (one error more) when it cannot.
bool на_связи(Соединение& с, int64_t& ошибки) {
    if (с.fd >= 0 || подключиться(с)) return true;
    ++ошибки;
    закрыть(с);
    return false;
}

void страницы_под_нагрузкой(benchmark::State& state) {
    const std::string запрос = запрос_страницы(0);
    Соединение с;
    int64_t ошибки = 0;
    for (auto _ : state) {
        if (!на_связи(с, ошибки)) continue;
        int статус = 0;
        std::string тело;
        if (!отправить(с.fd, запрос) || !принять(с, статус, тело) || !это_список(статус, тело)) {
            ++ошибки;
            закрыть(с);
        }
        benchmark::DoNotOptimize(тело.data());
    }
    закрыть(с);
    state.SetItemsProcessed(state.iterations());
    state.counters["errors"] = benchmark::Counter(static_cast<double>(ошибки));
}

BENCHMARK(страницы_под_нагрузкой)->Threads(50)->Iterations(400)->UseRealTime();

// Eight requests in one write, pages 0 to 3 twice: the replies must come in
// that order, told apart by the first name of each page.
void страницы_подряд(benchmark::State& state) {
    const int ПОДРЯД = 8;
    std::string пачка;
    for (int i = 0; i < ПОДРЯД; ++i) пачка += запрос_страницы(i % 4);
    // Numbers in names sort by their value: page N starts at "файл-<250 N>.txt".
    std::vector<std::string> имена;
    for (int i = 0; i < 1000; ++i) имена.push_back("файл-" + std::to_string(i) + ".txt");
    Соединение с;
    int64_t ошибки = 0;
    for (auto _ : state) {
        if (!на_связи(с, ошибки)) continue;
        bool хорошо = отправить(с.fd, пачка);
        for (int i = 0; i < ПОДРЯД && хорошо; ++i) {
            int статус = 0;
            std::string тело;
            // The first entry's name follows the 33-byte head and its 28 fixed bytes.
            const std::string& первое = имена[static_cast<size_t>(i % 4) * 250];
            хорошо = принять(с, статус, тело) && это_список(статус, тело) &&
                     тело.compare(33 + 28, первое.size(), первое) == 0;
        }
        if (!хорошо) {
            ++ошибки;
            закрыть(с);
        }
    }
    закрыть(с);
    state.SetItemsProcessed(state.iterations() * ПОДРЯД);
    state.counters["errors"] = benchmark::Counter(static_cast<double>(ошибки));
}

BENCHMARK(страницы_подряд)->Threads(50)->Iterations(50)->UseRealTime();

// --- hostile crowds ------------------------------------------------------------------------

// Clients without the token from 127.0.0.2–127.0.0.9. Every connection the
// server drops is opened again, so the pressure stays on all along.
struct Атака {
    int каждого = 1000;
    std::atomic<bool> хватит{false};
    std::atomic<int64_t> соединений{0};  // connections opened, again and again
    std::vector<std::thread> потоки;
};

std::string адрес_атаки(int i) { return "127.0.0." + std::to_string(2 + i % 8); }

bool закрыто_сервером(int fd) {
    pollfd п{fd, POLLIN, 0};
    if (poll(&п, 1, 0) <= 0) return false;
    char б[512];
    return recv(fd, б, sizeof б, MSG_DONTWAIT) <= 0;
}

void держать(Атака& а, bool капать) {
    std::vector<int> fd(static_cast<size_t>(а.каждого), -1);
    const std::string голова = "GET /api/%D1%84 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Капля: ";
    // A tenth of the connections every 100 ms: each one a byte a second,
    // spread evenly rather than in one burst.
    const size_t ДОЛЯ = (fd.size() + 9) / 10;
    for (size_t шаг = 0; !а.хватит.load(); ++шаг) {
        size_t от = (шаг % 10) * ДОЛЯ;
        for (size_t i = от; i < std::min(fd.size(), от + ДОЛЯ); ++i) {
            if (fd[i] >= 0 && закрыто_сервером(fd[i])) {
                close(fd[i]);
                fd[i] = -1;
            }
            if (fd[i] < 0) {
                fd[i] = соединиться(адрес_атаки(static_cast<int>(i) + (капать ? 0 : 3)).c_str());
                а.соединений.fetch_add(1);
                continue;
            }
            if (капать) {
                char б = шаг / 10 < голова.size() ? голова[шаг / 10] : 'x';
                send(fd[i], &б, 1, MSG_NOSIGNAL);
            }
        }
        usleep(100000);
    }
    for (int f : fd)
        if (f >= 0) close(f);
}

// About a thousand malformed requests a second, each on a new connection.
void слать_кривые(Атака& а) {
    const std::string кривой = "GET /\x01\x02 HTTP/9.9\r\n\x7f\x7f: \r\n\r\n";
    for (int i = 0; !а.хватит.load(); ++i) {
        usleep(1000);
        int fd = соединиться(адрес_атаки(i + 5).c_str());
        а.соединений.fetch_add(1);
        if (fd < 0) continue;
        отправить(fd, кривой);
        pollfd п{fd, POLLIN, 0};
        char б[4096];
        while (poll(&п, 1, 1000) > 0 && recv(fd, б, sizeof б, 0) > 0) {
        }
        close(fd);
    }
}

void начать_атаку(Атака& а) {
    а.потоки.emplace_back(держать, std::ref(а), true);
    а.потоки.emplace_back(держать, std::ref(а), false);
    а.потоки.emplace_back(слать_кривые, std::ref(а));
    // Let every crowd reach the server before measuring.
    sleep(3);
}

void закончить_атаку(Атака& а) {
    а.хватит.store(true);
    for (auto& п : а.потоки) п.join();
    а.потоки.clear();
}

// The server's memory in KiB: "VmRSS" now, "VmHWM" its peak.
double память_сервера(const char* поле) {
    std::ifstream ф("/proc/" + std::to_string(pid_сервера) + "/status");
    std::string строка;
    while (std::getline(ф, строка))
        if (строка.rfind(поле, 0) == 0) return std::atof(строка.c_str() + std::strlen(поле) + 1);
    return 0;
}

// 1000 listings, each on a new connection as the client's jobs make them.
void списки_из_нового_адреса(benchmark::State& state, bool под_атакой) {
    Атака а;
    if (под_атакой) начать_атаку(а);
    std::vector<double> задержки;
    int64_t ошибки = 0;
    double наибольшая_память = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            auto начало = Часы::now();
            Соединение с;
            с.fd = соединиться("127.0.0.10");
            int статус = 0;
            std::string тело;
            bool хорошо = с.fd >= 0 && отправить(с.fd, запрос_страницы(0)) &&
                          принять(с, статус, тело) && это_список(статус, тело);
            закрыть(с);
            ошибки += !хорошо;
            задержки.push_back(std::chrono::duration<double, std::milli>(Часы::now() - начало).count());
            if (i % 50 == 0) наибольшая_память = std::max(наибольшая_память, память_сервера("VmRSS:"));
            usleep(5000);
        }
    }
    double открыто_атакой = static_cast<double>(а.соединений.load());
    if (под_атакой) закончить_атаку(а);
    std::sort(задержки.begin(), задержки.end());
    auto доля = [&](double д) { return задержки[static_cast<size_t>(д * (задержки.size() - 1))]; };
    state.counters["p50_ms"] = доля(0.5);
    state.counters["p99_ms"] = доля(0.99);
    state.counters["rss_MiB"] = наибольшая_память / 1024;
    state.counters["peak_MiB"] = память_сервера("VmHWM:") / 1024;
    state.counters["hostile_connects"] = открыто_атакой;
    state.counters["errors"] = benchmark::Counter(static_cast<double>(ошибки));
}

void список_в_тишине(benchmark::State& state) { списки_из_нового_адреса(state, false); }
void список_под_атакой(benchmark::State& state) { списки_из_нового_адреса(state, true); }

BENCHMARK(список_в_тишине)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(список_под_атакой)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Two thousand hostile sockets and more at once.
    struct rlimit предел;
    if (getrlimit(RLIMIT_NOFILE, &предел) == 0) {
        предел.rlim_cur = предел.rlim_max;
        setrlimit(RLIMIT_NOFILE, &предел);
    }
    Временная_папка корень;
    std::string папка = корень.путь + "/папка";
    mkdir(папка.c_str(), 0755);
    for (int i = 0; i < 1000; ++i) {
        std::string имя = папка + "/файл-" + std::to_string(i) + ".txt";
        int fd = open(имя.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) close(fd);
    }
    Запущенный_сервер сервер;
    // The access log goes to the fixture's log file; that cost is part of the figure.
    if (const char* другой = std::getenv("UNDRA_BENCH_SERVER")) {
        std::string порт = корень.путь + "/../port-" + std::to_string(getpid());
        std::string токен = порт + ".token";
        {
            std::ofstream(токен) << ТОКЕН << "\n";
            chmod(токен.c_str(), 0600);
        }
        порт_сервера = сервер.запустить_с({другой, "--root", корень.путь, "--listen", "127.0.0.1:0",
                                           "--token-file", токен, "--port-file", порт},
                                          порт);
        unlink(порт.c_str());
        unlink(токен.c_str());
    } else {
        порт_сервера = сервер.запустить(корень.путь, ТОКЕН);
    }
    if (порт_сервера <= 0) {
        std::fprintf(stderr, "undra-server did not start:\n%s\n", сервер.текст_журнала().c_str());
        return 1;
    }
    pid_сервера = сервер.pid;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
