// The administrator's listings while a crowd holds every connection it can.
//
// Run by bench/server_bench.sh (or by hand: build/bench_server_crowd). Starts
// the server with its default limits (1024 connections, 64 a network) over
// the load benchmarks' folder (bench/server_client.h), then:
//   список_в_тишине   one client from 127.0.0.1 asking for page 0 on a new
//                     connection every 5 ms, as the client's jobs do, alone;
//   список_в_толпе    the same while 32 addresses, 127.0.0.2–127.0.0.33,
//                     keep 100 connections each without the token, half of
//                     them silent and half trickling a head a byte a second,
//                     and open a connection again the moment the server
//                     drops one; for CROWD_SECONDS (default 65, longer than
//                     every time-out of the server, the body's 60 included).
// Counters: p50_ms and p99_ms of the listings, errors (listings that failed:
// must be 0), p99_ratio (the crowd's p99 over the quiet one's, to be within
// 2, or the crowd's p99 within 50 ms of the quiet one's), the server's
// memory (rss_MiB the most seen, peak_MiB its high-water mark) and
// crowd_connects, how often the crowd connected in all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>

#include "bench/server_client.h"

namespace {

const int АДРЕСОВ = 32;
const int С_АДРЕСА = 100;
const int ПОТОКОВ_ТОЛПЫ = 4;

double p99_в_тишине = 0;

// --- the crowd -----------------------------------------------------------------------------

struct Толпа {
    std::atomic<bool> хватит{false};
    std::atomic<int64_t> соединений{0};
    std::vector<std::thread> потоки;
};

// A connection from `откуда` begun without waiting: loopback answers the
// handshake at once unless the server's queue is full, and a thread of the
// crowd must go on trickling meanwhile.
int начать_соединение(const std::string& откуда) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in а{};
    а.sin_family = AF_INET;
    inet_pton(AF_INET, откуда.c_str(), &а.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&а), sizeof а) != 0) {
        close(fd);
        return -1;
    }
    а.sin_port = htons(static_cast<uint16_t>(порт_сервера));
    а.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&а), sizeof а) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

// The connections `номер`, `номер + ПОТОКОВ_ТОЛПЫ`, ... of the crowd; the
// odd ones trickle. A drop is seen through epoll and mended at once.
void вести_долю(Толпа& т, int номер) {
    struct Гнездо {
        int fd = -1;
        std::string откуда;
        bool капает = false;
        size_t послано = 0;
    };
    std::vector<Гнездо> гнёзда;
    for (int i = номер; i < АДРЕСОВ * С_АДРЕСА; i += ПОТОКОВ_ТОЛПЫ)
        гнёзда.push_back({-1, "127.0.0." + std::to_string(2 + i % АДРЕСОВ), i % 2 == 1, 0});
    int ep = epoll_create1(EPOLL_CLOEXEC);
    auto открыть = [&](size_t к) {
        Гнездо& г = гнёзда[к];
        г.fd = начать_соединение(г.откуда);
        г.послано = 0;
        т.соединений.fetch_add(1);
        if (г.fd < 0) return;
        epoll_event с{};
        с.events = EPOLLIN | EPOLLRDHUP;
        с.data.u64 = к;
        epoll_ctl(ep, EPOLL_CTL_ADD, г.fd, &с);
    };
    for (size_t к = 0; к < гнёзда.size(); ++к) открыть(к);
    const std::string голова = "GET /api/%D1%84 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Капля: ";
    std::vector<epoll_event> события(256);
    auto следующая_капля = Часы::now();
    size_t капля = 0;
    while (!т.хватит.load()) {
        int n = epoll_wait(ep, события.data(), static_cast<int>(события.size()), 10);
        for (int i = 0; i < n; ++i) {
            Гнездо& г = гнёзда[события[i].data.u64];
            char б[512];
            if (г.fd < 0 || recv(г.fd, б, sizeof б, MSG_DONTWAIT) > 0) continue;
            close(г.fd);
            открыть(события[i].data.u64);
        }
        for (size_t к = 0; к < гнёзда.size(); ++к)
            if (гнёзда[к].fd < 0) открыть(к);
        // A tenth of the trickling ones every 100 ms: a byte a second each.
        if (Часы::now() < следующая_капля) continue;
        следующая_капля += std::chrono::milliseconds(100);
        for (size_t к = капля % 10; к < гнёзда.size(); к += 10) {
            Гнездо& г = гнёзда[к];
            if (!г.капает || г.fd < 0) continue;
            char б = г.послано < голова.size() ? голова[г.послано] : 'x';
            if (send(г.fd, &б, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++г.послано;
        }
        ++капля;
    }
    for (Гнездо& г : гнёзда)
        if (г.fd >= 0) close(г.fd);
    close(ep);
}

// --- the administrator ---------------------------------------------------------------------

void списки(benchmark::State& state, bool в_толпе) {
    Толпа т;
    int секунд = 5;
    if (в_толпе) {
        for (int i = 0; i < ПОТОКОВ_ТОЛПЫ; ++i) т.потоки.emplace_back(вести_долю, std::ref(т), i);
        // Let the crowd take every place before measuring.
        sleep(3);
        const char* сколько = std::getenv("CROWD_SECONDS");
        секунд = сколько ? std::max(1, std::atoi(сколько)) : 65;
    }
    std::vector<double> задержки;
    int64_t ошибки = 0;
    double наибольшая_память = 0;
    for (auto _ : state) {
        auto конец = Часы::now() + std::chrono::seconds(секунд);
        for (int i = 0; Часы::now() < конец; ++i) {
            double мс = 0;
            ошибки += !список_с_нового_соединения("127.0.0.1", мс);
            задержки.push_back(мс);
            if (i % 50 == 0) наибольшая_память = std::max(наибольшая_память, память_сервера("VmRSS:"));
            usleep(5000);
        }
    }
    т.хватит.store(true);
    for (auto& п : т.потоки) п.join();
    std::sort(задержки.begin(), задержки.end());
    auto доля = [&](double д) { return задержки[static_cast<size_t>(д * (задержки.size() - 1))]; };
    double p99 = доля(0.99);
    if (!в_толпе) p99_в_тишине = p99;
    state.counters["p50_ms"] = доля(0.5);
    state.counters["p99_ms"] = p99;
    if (в_толпе && p99_в_тишине > 0) state.counters["p99_ratio"] = p99 / p99_в_тишине;
    state.counters["listings"] = static_cast<double>(задержки.size());
    state.counters["errors"] = benchmark::Counter(static_cast<double>(ошибки));
    state.counters["rss_MiB"] = наибольшая_память / 1024;
    state.counters["peak_MiB"] = память_сервера("VmHWM:") / 1024;
    if (в_толпе) state.counters["crowd_connects"] = static_cast<double>(т.соединений.load());
}

void список_в_тишине(benchmark::State& state) { списки(state, false); }
void список_в_толпе(benchmark::State& state) { списки(state, true); }

BENCHMARK(список_в_тишине)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(список_в_толпе)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return прогнать_под_нагрузкой(argc, argv); }
