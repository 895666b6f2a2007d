// Where the CPU of one background job goes: the server-facts job that an
// idle browser starts every ~5 s, taken apart into the processes it runs.
//
//   build-bench3/bench_job_cost
//
// Every case starts a process as jobs/slots.cpp starts a job (posix_spawn,
// a process group of its own) and waits for them with wait4, whose figures hold the
// process and everything it reaped: a job's sh together with its curl and
// its mv. The "Time" column is that CPU (user + system) per start, not wall
// time: the cases use manual time, median of five repetitions. Cases:
//   оболочка        sh on an empty script: the shell's start and exit
//   подоболочка     sh on "c=$(:)": the start plus the $(…) subshell
//   curl_старт      curl on file:///dev/null: curl loaded and set up, no
//                   network
//   mv              mv of a status file within one folder
//   запрос/тлс      sh on line 1 of the job alone: sh, $(…), curl and the
//                   request of /api/сервер over http, or https (тлс = 1)
//   задача/тлс      the whole job as the client writes it (скрипт_запроса)
//   задача_без_mv/тлс  the same, its status written by the shell's own
//                   redirection instead of through ".tmp" and mv
// So a job's request is запрос − подоболочка − curl_старт, TLS set-up is
// запрос/1 − запрос/0, and its status line is задача − запрос. Over https
// curl trusts the throw-away certificate through CURL_CA_BUNDLE, a copy of
// the system's bundle with it added, so it loads as many CA certificates as
// for a server with a public one. The one thing not to miss: every case
// checks that what it ran did its work (curl's code 200 in the status file,
// the file moved), so a broken stand is an error, never a fast figure.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "app/state.h"
#include "bench/stand.h"
#include "jobs/data_folder.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "tests/server_fixture.h"

extern char** environ;

namespace {

const std::string ТОКЕН = "bench-token-job-cost";

// The processes of a job and what they need: a private HOME with its data
// folder and header file, a plain and a TLS undra-server over one folder.
struct Стенд_задач {
    Временная_папка дом;
    Временная_папка корень;
    Запущенный_сервер сервер;
    Запущенный_сервер сервер_тлс;
    std::string ошибка;  // why nothing can be measured; "" when ready
    std::string пустой, подоболочка, статус, задача[2], запрос[2], без_mv[2];

    Стенд_задач() {
        setenv("HOME", дом.путь.c_str(), 1);
        подготовить_папки();
        const std::string ключ = дом.путь + "/key.pem";
        const std::string сертификат = дом.путь + "/cert.pem";
        const std::string связка = дом.путь + "/bundle.pem";
        const std::string команда =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout " + в_кавычках(ключ) + " -out " +
            в_кавычках(сертификат) + " >/dev/null 2>&1 && cat /etc/ssl/certs/ca-certificates.crt " +
            в_кавычках(сертификат) + " > " + в_кавычках(связка);
        if (std::system(команда.c_str()) != 0) {
            ошибка = "no certificate: openssl and /etc/ssl/certs/ca-certificates.crt are needed";
            return;
        }
        setenv("CURL_CA_BUNDLE", связка.c_str(), 1);
        const int порт = сервер.запустить(корень.путь, ТОКЕН);
        const int порт_тлс = сервер_тлс.запустить(корень.путь, ТОКЕН,
                                                  {"--tls-cert", сертификат, "--tls-key", ключ});
        if (порт == 0 || порт_тлс == 0) {
            ошибка = "undra-server did not start: " + сервер.текст_журнала() +
                     сервер_тлс.текст_журнала();
            return;
        }
        Состояние с;
        с.токен = ТОКЕН;
        ошибка = записать_заголовок(с);
        if (!ошибка.empty()) return;

        пустой = скрипт("пустой", "");
        подоболочка = скрипт("подоболочка", "c=$(:)\n");
        статус = путь_слота(Слот::сведения, "done");
        for (int тлс = 0; тлс < 2; ++тлс) {
            с.адрес = std::string(тлс == 1 ? "https" : "http") + "://127.0.0.1:" +
                      std::to_string(тлс == 1 ? порт_тлс : порт);
            const std::string текст = скрипт_запроса(с, "/api/сервер", "", Слот::сведения, 8);
            const std::string первая = текст.substr(0, текст.find('\n') + 1);
            const std::string имя = тлс == 1 ? "_тлс" : "";
            задача[тлс] = скрипт("задача" + имя, текст);
            запрос[тлс] = скрипт("запрос" + имя, первая);
            без_mv[тлс] = скрипт("без_mv" + имя, первая + "echo $c > " + в_кавычках(статус) + "\n");
        }
    }

    // The text as a script file in the HOME; its path.
    std::string скрипт(const std::string& имя, const std::string& текст) {
        const std::string путь = дом.путь + "/" + имя + ".sh";
        if (!записать_файл_целиком(путь, текст, false)) ошибка = "cannot write " + путь;
        return путь;
    }
};

Стенд_задач* стенд = nullptr;  // made by main, after the options were read

// The program with its arguments, started as a job is, waited for; the CPU
// it and all it reaped used, in seconds, or -1 when it did not end with 0.
double цп_запуска(const std::vector<std::string>& доводы) {
    // Nothing run here writes to its standard output or error, so they stay
    // the benchmark's; no other difference from a job counts for its CPU.
    posix_spawnattr_t свойства;
    posix_spawnattr_init(&свойства);
    posix_spawnattr_setpgroup(&свойства, 0);
    posix_spawnattr_setflags(&свойства, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    for (const std::string& д : доводы) argv.push_back(const_cast<char*>(д.c_str()));
    argv.push_back(nullptr);
    pid_t задание = 0;
    const int сбой = posix_spawnp(&задание, argv[0], nullptr, &свойства, argv.data(), environ);
    posix_spawnattr_destroy(&свойства);
    if (сбой != 0) return -1;
    int итог = 0;
    struct rusage затраты {};
    if (wait4(задание, &итог, 0, &затраты) != задание || !WIFEXITED(итог) || WEXITSTATUS(итог) != 0)
        return -1;
    const auto секунды = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return секунды(затраты.ru_utime) + секунды(затраты.ru_stime);
}

// Every iteration starts the program once; its CPU is the iteration's time.
// `перед` runs first, outside the measure; `сделано` checks the outcome.
template <class Перед, class Сделано>
void замерить(benchmark::State& замер, const std::vector<std::string>& доводы, Перед перед,
              Сделано сделано) {
    if (!стенд->ошибка.empty()) {
        замер.SkipWithError(стенд->ошибка.c_str());
        return;
    }
    for (auto _ : замер) {
        перед();
        const double цп = цп_запуска(доводы);
        if (цп < 0 || !сделано()) {
            замер.SkipWithError(("failed: " + доводы.back()).c_str());
            return;
        }
        замер.SetIterationTime(цп);
    }
}

void замерить(benchmark::State& замер, const std::vector<std::string>& доводы) {
    замерить(замер, доводы, [] {}, [] { return true; });
}

// A job whose status file must read 200 when it ends.
void замерить_задачу(benchmark::State& замер, const std::string& скрипт) {
    замерить(замер, {"/bin/sh", скрипт}, [] { std::remove(стенд->статус.c_str()); },
             [] { return итог_слота(Слот::сведения) == "200"; });
}

void BM_оболочка(benchmark::State& замер) { замерить(замер, {"/bin/sh", стенд->пустой}); }
void BM_подоболочка(benchmark::State& замер) { замерить(замер, {"/bin/sh", стенд->подоболочка}); }
// A file address: curl loads and sets itself up as for a request, then
// copies an empty file; --version would print, and load, more.
void BM_curl_старт(benchmark::State& замер) {
    замерить(замер, {"curl", "-sS", "-o", "/dev/null", "file:///dev/null"});
}

void BM_mv(benchmark::State& замер) {
    const std::string временный = стенд->статус + ".tmp";
    замерить(
        замер, {"mv", временный, стенд->статус},
        [&] { записать_файл_целиком(временный, "200\n", false); },
        [] { return итог_слота(Слот::сведения) == "200"; });
}

// Line 1 alone leaves no status file: curl's reply must be there instead.
void BM_запрос(benchmark::State& замер) {
    const std::string ответ = путь_слота(Слот::сведения, "out");
    замерить(
        замер, {"/bin/sh", стенд->запрос[замер.range(0)]}, [&] { std::remove(ответ.c_str()); },
        [&] { return размер_файла(ответ) > 0; });
}

void BM_задача(benchmark::State& замер) { замерить_задачу(замер, стенд->задача[замер.range(0)]); }
void BM_задача_без_mv(benchmark::State& замер) {
    замерить_задачу(замер, стенд->без_mv[замер.range(0)]);
}

void по_цп(benchmark::internal::Benchmark* б) {
    б->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_оболочка)->Apply(по_цп);
BENCHMARK(BM_подоболочка)->Apply(по_цп);
BENCHMARK(BM_curl_старт)->Apply(по_цп);
BENCHMARK(BM_mv)->Apply(по_цп);
BENCHMARK(BM_запрос)->ArgName("тлс")->DenseRange(0, 1)->Apply(по_цп);
BENCHMARK(BM_задача)->ArgName("тлс")->DenseRange(0, 1)->Apply(по_цп);
BENCHMARK(BM_задача_без_mv)->ArgName("тлс")->DenseRange(0, 1)->Apply(по_цп);

}  // namespace

// The stand lives in main so that --help starts no server, and so that its
// destructor stops both servers and removes the folders when the run is over.
int main(int число_аргументов, char** аргументы) {
    if (!начать_замеры(число_аргументов, аргументы)) return 1;
    Стенд_задач общий;
    стенд = &общий;
    прогнать_замеры();
    return 0;
}
