// From the second click of a double click on a folder row to that folder's
// rows drawn, against a real undra-server on 127.0.0.1.
//
//   SDL_VIDEODRIVER=dummy build/bench_double_click
//
// The client's own frame routine runs as the program runs it: one
// `шаг_кадра`, then 33 ms of real sleep, with the real jobs (sh and curl in
// the background) and the real drawing on the dummy driver's software
// renderer. The clicks go in as SDL events; the second one lands at a random
// moment of a frame's sleep, as a user's would. The rows count as drawn
// when the frame just finished has painted the first entry's icon, read back
// from the renderer.
//
// Reported per folder size, over every double click of the run:
//   median_ms, min_ms, max_ms   click to rows drawn
//   floor_ms   the median of what the same clicks would take with a job that
//              took no time: the end of the first frame after the click's
//              frame whose number is divisible by 3, where the listing is
//              polled. The gap to median_ms is all that the request costs.
//   job_ms     median time of the background job itself, from the click's
//              frame to its status file, watched every millisecond.
//   start_ms   median time of the click's own frame, which writes the header
//              file and starts the job's shell.
// The reported Time is the mean of the same click-to-rows figures. For
// scale: with frames that cost nothing, the poll alone gives the rest of the
// click's sleep (0–33 ms) plus 1, 2 or 3 whole frames, a median of 82.5 ms;
// floor_ms adds what the frames really take, the click's own first of all.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/connection.h"
#include "app/main_loop.h"
#include "app/state.h"
#include "jobs/data_folder.h"
#include "tests/server_fixture.h"

namespace {

using Часы = std::chrono::steady_clock;
constexpr int64_t СОН_МС = 33;
constexpr int64_t ЦВЕТ_ЛИСТА = 0x9DB4E8;  // the icon of an ordinary file
const std::string ТОКЕН = "bench-double-click-token";

double мс(Часы::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double медиана(std::vector<double> ряд) {
    if (ряд.empty()) return 0;
    std::sort(ряд.begin(), ряд.end());
    const size_t n = ряд.size();
    return n % 2 == 1 ? ряд[n / 2] : (ряд[n / 2 - 1] + ряд[n / 2]) / 2;
}

bool есть(const std::string& путь) {
    struct stat сведения {};
    return stat(путь.c_str(), &сведения) == 0;
}

// A folder "малая" of 40 files and a folder "полная" of one full page, 250.
// With folders first, they are the root's rows 0 and 1.
void заполнить(const std::string& корень) {
    for (const auto& [имя, файлов] : {std::pair{"малая", 40}, std::pair{"полная", 250}}) {
        const std::string папка = корень + "/" + имя;
        std::filesystem::create_directory(папка);
        for (int i = 0; i < файлов; ++i)
            std::ofstream(папка + "/файл-" + std::to_string(1000 + i) + ".txt") << "строка\n";
    }
}

// Everything a run shares: the server, a private HOME, the canvas, the
// client's records, connected and showing the root.
struct Стенд {
    Временная_папка корень;
    Временная_папка дом;
    Запущенный_сервер сервер;
    Холст холст;
    Состояние с;
    Тексты тексты_записей, строки_правки, тексты_инфо;
    Целые числа_записей, числа_инфо;
    std::string ошибка;
    std::mt19937 случай{20240501};

    Стенд() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("HOME", дом.путь.c_str(), 1);
        заполнить(корень.путь);
        const int порт = сервер.запустить(корень.путь, ТОКЕН);
        if (порт == 0) {
            ошибка = "undra-server did not start: " + сервер.текст_журнала();
            return;
        }
        if (!открыть_холст(холст)) {
            ошибка = std::string("no canvas: ") + SDL_GetError();
            return;
        }
        с.адрес = "127.0.0.1:" + std::to_string(порт);
        с.токен = ТОКЕН;
        подключиться(с);
        if (!ждать([&] { return с.вид_списка == 1 && с.подключение == 0; }))
            ошибка = "the root listing never came";
    }
    ~Стенд() {
        // Let the last jobs end before their HOME goes.
        for (int i = 0; i < 300 && (с.ждём_список == 1 || с.ждём_инфо == 1); ++i) кадр_и_сон();
        if (холст.рендерер != nullptr) закрыть_холст(холст);
    }

    void кадр() {
        шаг_кадра(холст, с, тексты_записей, числа_записей, строки_правки, тексты_инфо, числа_инфо);
    }
    void кадр_и_сон() {
        кадр();
        std::this_thread::sleep_for(std::chrono::milliseconds(СОН_МС));
    }
    // Frames with their sleeps until the condition holds after a frame; false
    // after 10 seconds.
    template <class Условие>
    bool ждать(Условие условие) {
        for (int i = 0; i < 300; ++i) {
            кадр();
            if (условие()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(СОН_МС));
        }
        return false;
    }
    void щелчок(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    int64_t пиксель(int x, int y) {
        Uint32 значение = 0;
        const SDL_Rect где{x, y, 1, 1};
        SDL_RenderReadPixels(холст.рендерер, &где, SDL_PIXELFORMAT_RGB888, &значение, 4);
        return int64_t(значение & 0xFFFFFF);
    }
};

struct Замер {
    double до_строк = 0;  // click to rows drawn
    double пол = 0;       // the same with a job of no duration
    double задача = 0;    // the job alone
    double запуск = 0;    // the click's own frame, which starts the job
};

// One double click on root row `ряд`, timed, then back to the root untimed.
bool двойной_щелчок(Стенд& ст, int ряд, const std::string& папка, Замер& замер) {
    const int x = 150;
    const int y = int(СПИСОК_ВЕРХ + СТРОКА_ВЫС * ряд + СТРОКА_ВЫС / 2);
    const std::string итог = путь_слота(1, "done");

    // The click's frame falls on any phase of the every-third-frame poll.
    for (int64_t i = std::uniform_int_distribution<int64_t>(0, 2)(ст.случай); i > 0; --i)
        ст.кадр_и_сон();
    ст.щелчок(x, y);
    ст.кадр_и_сон();
    const int64_t задержка = std::uniform_int_distribution<int64_t>(0, СОН_МС - 1)(ст.случай);
    std::this_thread::sleep_for(std::chrono::milliseconds(задержка));
    ст.щелчок(x, y);
    const Часы::time_point щёлкнуто = Часы::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(СОН_МС - задержка));

    const Часы::time_point перед_кадром = Часы::now();
    ст.кадр();  // handles the second click and starts the job
    const Часы::time_point начато = Часы::now();
    замер.запуск = мс(начато - перед_кадром);
    const int64_t кадр_щелчка = ст.с.кадр;
    if (ст.с.папка != папка || ст.с.ждём_список != 1) return false;
    Часы::time_point готово{};
    bool пол_есть = false;
    for (int i = 0; i < 300; ++i) {
        // The frame's sleep, watching for the job's status file meanwhile.
        const Часы::time_point проснуться = Часы::now() + std::chrono::milliseconds(СОН_МС);
        while (Часы::now() < проснуться) {
            if (готово == Часы::time_point{} && есть(итог)) готово = Часы::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ст.кадр();
        const Часы::time_point после = Часы::now();
        if (!пол_есть && ст.с.кадр > кадр_щелчка && ст.с.кадр % 3 == 0) {
            замер.пол = мс(после - щёлкнуто);
            пол_есть = true;
        }
        if (ст.с.вид_списка == 1 && ст.пиксель(18, int(СПИСОК_ВЕРХ + СТРОКА_ВЫС + 10)) == ЦВЕТ_ЛИСТА) {
            замер.до_строк = мс(после - щёлкнуто);
            if (готово == Часы::time_point{}) готово = после;
            замер.задача = мс(готово - начато);
            break;
        }
    }
    if (замер.до_строк == 0) return false;

    ст.щелчок(21, 53);  // "<"
    return ст.ждать([&] { return ст.с.папка.empty() && ст.с.вид_списка == 1; });
}

Стенд* стенд = nullptr;  // one server and canvas for every size, made by main

void BM_двойной_щелчок_до_строк(benchmark::State& состояние) {
    if (!стенд->ошибка.empty()) {
        состояние.SkipWithError(стенд->ошибка.c_str());
        return;
    }
    const int ряд = int(состояние.range(0) == 40 ? 0 : 1);
    const std::string папка = ряд == 0 ? "малая" : "полная";
    std::vector<double> до_строк, пол, задача, запуск;
    for (auto _ : состояние) {
        Замер замер;
        if (!двойной_щелчок(*стенд, ряд, папка, замер)) {
            состояние.SkipWithError("the folder's rows never came");
            return;
        }
        состояние.SetIterationTime(замер.до_строк / 1000);
        до_строк.push_back(замер.до_строк);
        пол.push_back(замер.пол);
        задача.push_back(замер.задача);
        запуск.push_back(замер.запуск);
    }
    состояние.counters["median_ms"] = медиана(до_строк);
    состояние.counters["min_ms"] = *std::min_element(до_строк.begin(), до_строк.end());
    состояние.counters["max_ms"] = *std::max_element(до_строк.begin(), до_строк.end());
    состояние.counters["floor_ms"] = медиана(пол);
    состояние.counters["job_ms"] = медиана(задача);
    состояние.counters["start_ms"] = медиана(запуск);
}

}  // namespace

BENCHMARK(BM_двойной_щелчок_до_строк)
    ->ArgName("entries")
    ->Arg(40)
    ->Arg(250)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The stand lives in main so that its destructor stops the server and
// removes the folders when the run is over.
int main(int число_аргументов, char** аргументы) {
    benchmark::Initialize(&число_аргументов, аргументы);
    if (benchmark::ReportUnrecognizedArguments(число_аргументов, аргументы)) return 1;
    Стенд общий;
    стенд = &общий;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
