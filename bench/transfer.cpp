// 1 GiB down and up through the client's own job scripts, against plain
// curl moving the same file to and from the same undra-server on 127.0.0.1
// in the same run.
//
//   build/bench_transfer [--benchmark_filter=скачивание|выгрузка]
//
// The client's side is the real job: the script that `скрипт_скачивания`
// (save purpose, slot 3) or `скрипт_выгрузки` (slot 4) builds, started with
// `запустить_слот` and timed until `итог_слота` holds its word, watched
// every millisecond. So its figure carries the shell, the status file and,
// for a download, the move of the ".part" file and the save step, whose
// `xdg-open` is a no-op stand-in put first on the PATH so nothing opens.
// The other side is one curl process, spawned directly and waited for:
// `curl -sS -H @header -o FILE URL` and `curl -sS -H @header -X PUT -T FILE
// URL`. Each round runs both, their order swapped every round, each
// after a `sync` so neither pays for the other's write-back, and checks
// that the whole file arrived. Every upload goes to a fresh remote name,
// removed after its round; every downloaded copy is removed too.
//
// The file is 1 GiB of /dev/urandom, written once into the server's root in
// a temporary folder under /tmp (on disk on these machines), and removed
// with it at the end, also when a round fails.
//
// Reported per direction, over 20 rounds:
//   client_MiB_s, curl_MiB_s   median throughput of each
//   ratio                      client_MiB_s / curl_MiB_s (aim: at least 0.95)
//   paired_ratio               the median of each round's own ratio; the two
//                              runs of a round are seconds apart, so this one
//                              shrugs off the disk and the machine's other
//                              work changing speed between rounds
// The reported Time is the mean of the client's transfer times.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/stand.h"
#include "jobs/address.h"
#include "jobs/data_folder.h"
#include "jobs/download.h"
#include "jobs/slots.h"
#include "jobs/upload.h"

extern char** environ;

namespace {

constexpr int64_t ГИБ = int64_t(1) << 30;
// A single 1 GiB run here varies by ±15 % from one round to the next (the
// disk, the machine's other work), so it takes this many for a steady median.
constexpr int64_t РАУНДОВ = 20;
constexpr int64_t ПРЕДЕЛ_С = 7200;
const std::string ТОКЕН = "bench-transfer-token";
const std::string ИМЯ = "гигабайт.bin";

double мб_в_с(double секунд) { return double(ГИБ) / (1 << 20) / секунд; }

// The server over a root holding the file, and the client's records and data
// folder set up as a connection leaves them; no window is needed.
struct Передачи {
    Стенд ст;
    std::string файл;      // the 1 GiB file in the server's root
    std::string приёмная;  // where curl's downloads land, beside the cache

    Передачи() {
        файл = ст.корень.путь + "/" + ИМЯ;
        приёмная = ст.дом.путь + "/curl";
        mkdir(приёмная.c_str(), 0700);
        if (!записать_гигабайт()) {
            ст.ошибка = "could not write 1 GiB of /dev/urandom into " + файл;
            return;
        }
        // The save step opens the cache folder; nothing must open here.
        const std::string папка_заглушки = ст.дом.путь + "/bin";
        mkdir(папка_заглушки.c_str(), 0700);
        std::ofstream(папка_заглушки + "/xdg-open") << "#!/bin/sh\nexit 0\n";
        chmod((папка_заглушки + "/xdg-open").c_str(), 0700);
        const char* путь = getenv("PATH");
        setenv("PATH", (папка_заглушки + ":" + (путь ? путь : "/usr/bin:/bin")).c_str(), 1);

        const int порт = ст.сервер.запустить(ст.корень.путь, ТОКЕН);
        if (порт == 0) {
            ст.ошибка = "undra-server did not start: " + ст.сервер.текст_журнала();
            return;
        }
        ст.с.адрес = "127.0.0.1:" + std::to_string(порт);
        ст.с.токен = ТОКЕН;
        подготовить_папки();
        записать_заголовок(ст.с);
    }

    bool записать_гигабайт() {
        std::ifstream случай("/dev/urandom", std::ios::binary);
        std::ofstream выход(файл, std::ios::binary);
        std::vector<char> кусок(1 << 20);
        for (int64_t записано = 0; записано < ГИБ; записано += int64_t(кусок.size())) {
            if (!случай.read(кусок.data(), std::streamsize(кусок.size()))) return false;
            выход.write(кусок.data(), std::streamsize(кусок.size()));
        }
        выход.close();
        return bool(выход) && размер_файла(файл) == ГИБ;
    }

    // Seconds of the job in the slot, from its start to its word; -1 when it
    // did not start, did not end within 10 minutes, or ended with another word.
    double работа(Слот слот, const std::string& скрипт, const std::string& ждём) {
        sync();
        const Часы::time_point начало = Часы::now();
        if (!запустить_слот(слот, скрипт)) return -1;
        std::string слово;
        for (int64_t i = 0; слово.empty() && i < 600 * 1000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            слово = итог_слота(слот);
        }
        const Часы::time_point конец = Часы::now();
        return слово == ждём ? мс(конец - начало) / 1000 : -1;
    }

    // Seconds of one curl run with these arguments; -1 when it failed.
    double curl(std::vector<std::string> доводы) {
        доводы.insert(доводы.begin(), {"curl", "-sS", "-H", "@" + путь_заголовка()});
        std::vector<char*> argv;
        for (auto& д : доводы) argv.push_back(д.data());
        argv.push_back(nullptr);
        sync();
        const Часы::time_point начало = Часы::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int статус = 0;
        if (waitpid(pid, &статус, 0) != pid) return -1;
        const Часы::time_point конец = Часы::now();
        return WIFEXITED(статус) && WEXITSTATUS(статус) == 0 ? мс(конец - начало) / 1000 : -1;
    }

    // Each of these moves the whole file once, checks it arrived whole and
    // removes the copy; seconds, or -1.
    double клиент_скачал() {
        const double секунд =
            работа(Слот::скачивание, скрипт_скачивания(ст.с, ИМЯ, ИМЯ, Цель_скачивания::сохранить, ПРЕДЕЛ_С), "200");
        return годится(папка_кэша() + "/" + ИМЯ, секунд);
    }
    double curl_скачал() {
        const std::string куда = приёмная + "/" + ИМЯ;
        const double секунд = curl({"-o", куда, основа_адреса(ст.с) + "/api/скачать?путь=" +
                                               кодировать_параметр(ИМЯ)});
        return годится(куда, секунд);
    }
    double клиент_выгрузил(int64_t раунд) {
        const std::string имя = "клиент-" + std::to_string(раунд) + ".bin";
        const double секунд = работа(Слот::выгрузка, скрипт_выгрузки(ст.с, файл, имя), "201");
        return годится(ст.корень.путь + "/" + имя, секунд);
    }
    double curl_выгрузил(int64_t раунд) {
        const std::string имя = "curl-" + std::to_string(раунд) + ".bin";
        const double секунд = curl({"-X", "PUT", "-T", файл, "-o", "/dev/null",
                                основа_адреса(ст.с) + "/api/загрузить?путь=" +
                                    кодировать_параметр(имя)});
        return годится(ст.корень.путь + "/" + имя, секунд);
    }
    static double годится(const std::string& копия, double секунд) {
        const bool цела = размер_файла(копия) == ГИБ;
        std::remove(копия.c_str());
        return цела ? секунд : -1;
    }
};

Передачи* передачи = nullptr;  // one file and server for the run, made by main

// Both sides once a round, the client first in even rounds.
void сравнить(benchmark::State& состояние, bool выгрузка) {
    if (!передачи->ст.ошибка.empty()) {
        состояние.SkipWithError(передачи->ст.ошибка.c_str());
        return;
    }
    Передачи& п = *передачи;
    std::vector<double> клиент, чистый, доли;
    int64_t раунд = 0;
    for (auto _ : состояние) {
        double к = 0, ч = 0;
        for (int шаг = 0; шаг < 2; ++шаг) {
            if ((шаг == 0) == (раунд % 2 == 0))
                к = выгрузка ? п.клиент_выгрузил(раунд) : п.клиент_скачал();
            else
                ч = выгрузка ? п.curl_выгрузил(раунд) : п.curl_скачал();
        }
        if (к < 0 || ч < 0) {
            состояние.SkipWithError(к < 0 ? "the client's job failed" : "curl failed");
            return;
        }
        состояние.SetIterationTime(к);
        клиент.push_back(мб_в_с(к));
        чистый.push_back(мб_в_с(ч));
        доли.push_back(ч / к);
        ++раунд;
    }
    состояние.counters["client_MiB_s"] = медиана(клиент);
    состояние.counters["curl_MiB_s"] = медиана(чистый);
    состояние.counters["ratio"] = медиана(клиент) / медиана(чистый);
    состояние.counters["paired_ratio"] = медиана(доли);
}

void BM_скачивание_1ГиБ(benchmark::State& состояние) { сравнить(состояние, false); }
void BM_выгрузка_1ГиБ(benchmark::State& состояние) { сравнить(состояние, true); }

}  // namespace

BENCHMARK(BM_скачивание_1ГиБ)->Iterations(РАУНДОВ)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_выгрузка_1ГиБ)->Iterations(РАУНДОВ)->UseManualTime()->Unit(benchmark::kSecond);

// The file and the server live in main so that their destructors remove the
// 1 GiB and stop the server when the run is over.
int main(int число_аргументов, char** аргументы) {
    if (!начать_замеры(число_аргументов, аргументы)) return 1;
    Передачи общие;
    передачи = &общие;
    прогнать_замеры();
    return 0;
}
