// A bystander's folder page while other clients run long searches.
//
// Run by hand: build/bench_slow_handlers (UNDRA_BENCH_SERVER names another
// server binary, to compare builds in one run). Starts a server over a temp
// folder holding a small folder and a tree of 200 000 files that a search
// takes a good part of a second to walk, and stops it at the end.
//   страница_в_тишине        one client asks for page 0 of the small folder,
//                            500 times, each on a new connection (as the
//                            client's jobs do), 5 ms apart;
//   страница_рядом_с_поисками the same while 32 clients search the tree
//                            back to back, each search on a new connection.
// Must not miss: compare the two p99_ms; "errors" has to be 0; "searches"
// shows the searches really ran meanwhile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "tests/server_fixture.h"

namespace {

using Часы = std::chrono::steady_clock;

const std::string ТОКЕН = "медленный-токен-0123456789abcdefghijklm";
int порт_сервера = 0;

// One request on a new connection closed by the server after the reply;
// the reply's status, 0 when none came.
int спросить(const std::string& цель) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in а{};
    а.sin_family = AF_INET;
    а.sin_port = htons(static_cast<uint16_t>(порт_сервера));
    а.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int да = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &да, sizeof да);
    std::string голова = "GET " + цель + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                         "Authorization: Bearer " + ТОКЕН + "\r\n\r\n";
    std::string ответ;
    if (connect(fd, reinterpret_cast<sockaddr*>(&а), sizeof а) == 0 &&
        send(fd, голова.data(), голова.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(голова.size())) {
        char буфер[65536];
        ssize_t n;
        while ((n = recv(fd, буфер, sizeof буфер, 0)) > 0) ответ.append(буфер, static_cast<size_t>(n));
    }
    close(fd);
    return ответ.size() > 12 && ответ.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(ответ.c_str() + 9) : 0;
}

// "/api/файлы?путь=папка&формат=2", "/api/поиск?путь=дерево&q=999", as curl encodes them.
const std::string СТРАНИЦА =
    "/api/%d1%84%d0%b0%d0%b9%d0%bb%d1%8b?%D0%BF%D1%83%D1%82%D1%8C=%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0"
    "&%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%82=2";
const std::string ПОИСК =
    "/api/%d0%bf%d0%be%d0%b8%d1%81%d0%ba?%D0%BF%D1%83%D1%82%D1%8C=%D0%B4%D0%B5%D1%80%D0%B5%D0%B2%D0%BE"
    "&q=999";

void страницы(benchmark::State& state, int поисков) {
    std::atomic<bool> хватит{false};
    std::atomic<int64_t> сделано{0}, ошибки{0};
    std::vector<std::thread> ищущие;
    for (int i = 0; i < поисков; ++i)
        ищущие.emplace_back([&] {
            while (!хватит.load()) {
                if (спросить(ПОИСК) == 200)
                    ++сделано;
                else
                    ++ошибки;
            }
        });
    // The searches are under way before the first page is asked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(поисков ? 500 : 0));
    std::vector<double> задержки;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            auto начало = Часы::now();
            if (спросить(СТРАНИЦА) != 200) ++ошибки;
            задержки.push_back(
                std::chrono::duration<double, std::milli>(Часы::now() - начало).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    хватит.store(true);
    for (auto& п : ищущие) п.join();
    std::sort(задержки.begin(), задержки.end());
    auto доля = [&](double д) { return задержки[static_cast<size_t>(д * (задержки.size() - 1))]; };
    state.counters["p50_ms"] = доля(0.5);
    state.counters["p99_ms"] = доля(0.99);
    state.counters["searches"] = static_cast<double>(сделано.load());
    state.counters["errors"] = static_cast<double>(ошибки.load());
}

void страница_в_тишине(benchmark::State& state) { страницы(state, 0); }
void страница_рядом_с_поисками(benchmark::State& state) { страницы(state, 32); }

BENCHMARK(страница_в_тишине)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(страница_рядом_с_поисками)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Временная_папка корень;
    mkdir((корень.путь + "/папка").c_str(), 0755);
    for (int i = 0; i < 50; ++i) {
        int fd = open((корень.путь + "/папка/файл-" + std::to_string(i)).c_str(),
                      O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) close(fd);
    }
    std::string дерево = корень.путь + "/дерево";
    mkdir(дерево.c_str(), 0755);
    for (int п = 0; п < 200; ++п) {
        std::string папка = дерево + "/п" + std::to_string(п);
        mkdir(папка.c_str(), 0755);
        for (int ф = 0; ф < 1000; ++ф) {
            int fd = open((папка + "/ф" + std::to_string(ф)).c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) close(fd);
        }
    }
    Запущенный_сервер сервер;
    const char* другой = std::getenv("UNDRA_BENCH_SERVER");
    порт_сервера = сервер.запустить(корень.путь, ТОКЕН, {}, другой ? другой : UNDRA_SERVER);
    if (порт_сервера <= 0) {
        std::fprintf(stderr, "undra-server did not start:\n%s\n", сервер.текст_журнала().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
