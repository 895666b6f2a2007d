// Load on undra-server: 50 clients, each on its own keep-alive connection,
// make 20 000 folder-page requests between them; every reply must be a 200
// compact listing.
//
// Run by bench/server_bench.sh (or by hand: build/bench_server_load). Starts
// the built server itself over a temp folder of 1000 entries, through the
// same fixture the tests use, and stops it at the end. Must not miss: the
// "errors" counter is the figure that has to be 0; items_per_second is the
// throughput of the whole run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "tests/server_fixture.h"

namespace {

const std::string ТОКЕН = "нагрузочный-токен-0123456789abcdefghijk";
int порт_сервера = 0;

struct Соединение {
    int fd = -1;
    std::string принято;
};

bool подключиться(Соединение& с) {
    с.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in а{};
    а.sin_family = AF_INET;
    а.sin_port = htons(static_cast<uint16_t>(порт_сервера));
    а.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int да = 1;
    setsockopt(с.fd, IPPROTO_TCP, TCP_NODELAY, &да, sizeof да);
    с.принято.clear();
    return connect(с.fd, reinterpret_cast<sockaddr*>(&а), sizeof а) == 0;
}

void закрыть(Соединение& с) {
    if (с.fd >= 0) close(с.fd);
    с.fd = -1;
}

// One request and its whole reply on a kept-alive connection; false on any failure.
bool обменяться(Соединение& с, const std::string& запрос, int& статус, std::string& тело) {
    if (send(с.fd, запрос.data(), запрос.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(запрос.size()))
        return false;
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

void страницы_под_нагрузкой(benchmark::State& state) {
    // "/api/файлы?путь=папка&формат=2&стр=0&сорт=0", percent-encoded as curl sends it.
    const std::string запрос =
        "GET /api/%d1%84%d0%b0%d0%b9%d0%bb%d1%8b?%D0%BF%D1%83%D1%82%D1%8C=%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0"
        "&%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%82=2&%D1%81%D1%82%D1%80=0&%D1%81%D0%BE%D1%80%D1%82=0"
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
        ТОКЕН + "\r\n\r\n";
    Соединение с;
    int64_t ошибки = 0;
    for (auto _ : state) {
        if (с.fd < 0 && !подключиться(с)) {
            ++ошибки;
            закрыть(с);
            continue;
        }
        int статус = 0;
        std::string тело;
        if (!обменяться(с, запрос, статус, тело) || статус != 200 ||
            тело.compare(0, 13, "СПИСОК1") != 0) {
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

}  // namespace

int main(int argc, char** argv) {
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
    порт_сервера = сервер.запустить(корень.путь, ТОКЕН);
    if (порт_сервера <= 0) {
        std::fprintf(stderr, "undra-server did not start:\n%s\n", сервер.текст_журнала().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
