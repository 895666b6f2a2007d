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
#include <filesystem>
#include <fstream>

#include "bench/stand.h"
#include "jobs/data_folder.h"

namespace {

constexpr int64_t ЦВЕТ_ЛИСТА = 0x9DB4E8;  // the icon of an ordinary file
const std::string ТОКЕН = "bench-double-click-token";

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
    const std::string итог = путь_слота(Слот::список, "done");

    ст.сдвинуть_фазу();
    ст.щелчок(x, y);
    ст.кадр_и_сон();
    const int64_t задержка = ст.миг_сна();
    std::this_thread::sleep_for(std::chrono::milliseconds(задержка));
    ст.щелчок(x, y);
    const Часы::time_point щёлкнуто = Часы::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(СОН_МС - задержка));

    const Часы::time_point перед_кадром = Часы::now();
    ст.кадр();  // handles the second click and starts the job
    const Часы::time_point начато = Часы::now();
    замер.запуск = мс(начато - перед_кадром);
    const int64_t кадр_щелчка = ст.с.кадр;
    if (ст.с.папка != папка || !ст.с.ждём_список) return false;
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
        if (ст.с.вид_списка && ст.пиксель(18, int(СПИСОК_ВЕРХ + СТРОКА_ВЫС + 10)) == ЦВЕТ_ЛИСТА) {
            замер.до_строк = мс(после - щёлкнуто);
            if (готово == Часы::time_point{}) готово = после;
            замер.задача = мс(готово - начато);
            break;
        }
    }
    if (замер.до_строк == 0) return false;

    ст.щелчок(21, 53);  // "<"
    return ст.ждать([&] { return ст.с.папка.empty() && ст.с.вид_списка; });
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
    if (!начать_замеры(число_аргументов, аргументы)) return 1;
    Стенд общий;
    заполнить(общий.корень.путь);
    общий.подключить(ТОКЕН);
    стенд = &общий;
    прогнать_замеры();
    return 0;
}
