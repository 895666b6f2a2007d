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
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

#include "bench/server_client.h"

namespace {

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

// 1000 listings, each on a new connection as the client's jobs make them.
void списки_из_нового_адреса(benchmark::State& state, bool под_атакой) {
    Атака а;
    if (под_атакой) начать_атаку(а);
    std::vector<double> задержки;
    int64_t ошибки = 0;
    double наибольшая_память = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            double мс = 0;
            ошибки += !список_с_нового_соединения("127.0.0.10", мс);
            задержки.push_back(мс);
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

int main(int argc, char** argv) { return прогнать_под_нагрузкой(argc, argv); }
