// From the click on "Создать" in the new-folder dialog to the new folder's
// row drawn, against a real undra-server on 127.0.0.1.
//
//   SDL_VIDEODRIVER=dummy build/bench_create_folder
//
// As a user does it, through the client's own frame routine with 33 ms
// sleeps, the real jobs and the real drawing (bench/stand.h): a click on
// "+ Папка", the name typed as a text input event, then the click on
// "Создать", which lands at a random moment of a frame's sleep and on any
// phase of the every-third-frame poll. That click's frame starts the action
// job; the frame that finds its word reloads the folder, and the listing is
// polled every third frame. The row counts as drawn when the frame just
// finished has painted a folder's icon on row 0, read back from the
// renderer: the root holds only files, so row 0 is a file until the new
// folder, first in the name order, arrives. Between rounds the folder is
// removed on disk and the root listed again, untimed.
//
// Reported over every click of the run:
//   median_ms, min_ms, max_ms   click to row drawn
//   floor_ms    the median of what the same clicks would take with jobs of
//               no duration: the click's frame starts the action, the next
//               one takes its word and asks for the listing, and the first
//               frame after that whose number is divisible by 3 takes the
//               listing and draws it. The gap to median_ms is what the two
//               requests cost.
//   action_ms   median time of the action job, from the click's frame to its
//               status file, watched every millisecond
//   listing_ms  median time of the listing job that follows, the same way
// The reported Time is the mean of the click-to-row figures. For scale:
// with frames that cost nothing, the polls alone give the rest of the
// click's sleep (0–33 ms) plus 2, 3 or 4 whole frames, a median of 115.5 ms;
// floor_ms adds what the frames really take.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/state.h"
#include "browser/dialogs.h"
#include "browser/list_view.h"
#include "jobs/data_folder.h"
#include "bench/stand.h"

namespace {

const std::string ТОКЕН = "bench-create-folder-token";
const std::string ИМЯ = "новая папка";
constexpr int64_t ЦВЕТ_ПАПКИ = 0xF0B84A;  // a folder's icon
constexpr int64_t ЦВЕТ_ЛИСТА = 0x9DB4E8;  // an ordinary file's icon

// Inside row 0's icon: the folder's body, the file's sheet beside its lines.
int64_t значок_первой(Стенд& ст) { return ст.пиксель(20, int(СПИСОК_ВЕРХ + 16)); }

int центр_x(const Область& о) { return int(о.x + о.w / 2); }
int центр_y(const Область& о) { return int(о.y + о.h / 2); }

struct Замер {
    double до_строки = 0;  // click to row drawn
    double пол = 0;        // the same with jobs of no duration
    double действие = 0;   // the action job alone
    double список = 0;     // the listing job alone
};

// One new folder, timed from the click on "Создать", then removed untimed.
bool создать(Стенд& ст, Замер& замер) {
    ст.щелчок(центр_x(ОБЛ_НОВАЯ_ПАПКА), центр_y(ОБЛ_НОВАЯ_ПАПКА));
    ст.кадр_и_сон();
    ст.набрать(ИМЯ);
    ст.кадр_и_сон();
    if (ст.с.диалог != Диалог::папка || ст.с.текст_диалога != ИМЯ) return false;

    ст.сдвинуть_фазу();
    ст.кадр();
    const int64_t задержка = ст.миг_сна();
    std::this_thread::sleep_for(std::chrono::milliseconds(задержка));
    ст.щелчок(центр_x(ОБЛ_ДИАЛОГ_ДА), центр_y(ОБЛ_ДИАЛОГ_ДА));
    const Часы::time_point щёлкнуто = Часы::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(СОН_МС - задержка));

    ст.кадр();  // handles the click and starts the action job
    const Часы::time_point начато = Часы::now();
    const int64_t кадр_щелчка = ст.с.кадр;
    if (ст.с.диалог != Диалог::нет || !ст.с.идёт_действие) return false;

    const std::string итог_действия = путь_слота(Слот::действие, "done");
    const std::string итог_списка = путь_слота(Слот::список, "done");
    Часы::time_point действие_готово{}, список_начат{}, список_готов{};
    bool пол_есть = false;
    for (int i = 0; i < 300; ++i) {
        // The frame's sleep, watching the job in flight meanwhile.
        const Часы::time_point проснуться = Часы::now() + std::chrono::milliseconds(СОН_МС);
        while (Часы::now() < проснуться) {
            if (действие_готово == Часы::time_point{} && есть(итог_действия))
                действие_готово = Часы::now();
            if (список_начат != Часы::time_point{} && список_готов == Часы::time_point{} &&
                есть(итог_списка))
                список_готов = Часы::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool действие_шло = ст.с.идёт_действие;
        ст.кадр();
        const Часы::time_point после = Часы::now();
        if (действие_шло && !ст.с.идёт_действие) {
            // The frame that took the action's word started the listing,
            // which first removed the previous listing's status file.
            if (!ст.с.ждём_список) return false;
            список_начат = после;
        }
        if (!пол_есть && ст.с.кадр > кадр_щелчка + 1 && ст.с.кадр % 3 == 0) {
            замер.пол = мс(после - щёлкнуто);
            пол_есть = true;
        }
        if (ст.с.вид_списка && значок_первой(ст) == ЦВЕТ_ПАПКИ) {
            if (ст.записи.empty() || ст.записи[0].имя != ИМЯ) return false;
            замер.до_строки = мс(после - щёлкнуто);
            if (действие_готово == Часы::time_point{}) действие_готово = после;
            if (список_готов == Часы::time_point{}) список_готов = после;
            замер.действие = мс(действие_готово - начато);
            замер.список = мс(список_готов - список_начат);
            break;
        }
    }
    if (замер.до_строки == 0 || список_начат == Часы::time_point{}) return false;

    if (rmdir((ст.корень.путь + "/" + ИМЯ).c_str()) != 0) return false;
    ст.щелчок(центр_x(ОБЛ_ОБНОВИТЬ), центр_y(ОБЛ_ОБНОВИТЬ));
    return ст.ждать([&] {
        return !ст.с.ждём_список && ст.с.вид_списка && значок_первой(ст) == ЦВЕТ_ЛИСТА;
    });
}

Стенд* стенд = nullptr;  // one server and canvas for the run, made by main

void BM_создать_папку_до_строки(benchmark::State& состояние) {
    if (!стенд->ошибка.empty()) {
        состояние.SkipWithError(стенд->ошибка.c_str());
        return;
    }
    std::vector<double> до_строки, пол, действие, список;
    for (auto _ : состояние) {
        Замер замер;
        if (!создать(*стенд, замер)) {
            состояние.SkipWithError("the new folder's row never came");
            return;
        }
        состояние.SetIterationTime(замер.до_строки / 1000);
        до_строки.push_back(замер.до_строки);
        пол.push_back(замер.пол);
        действие.push_back(замер.действие);
        список.push_back(замер.список);
    }
    состояние.counters["median_ms"] = медиана(до_строки);
    состояние.counters["min_ms"] = *std::min_element(до_строки.begin(), до_строки.end());
    состояние.counters["max_ms"] = *std::max_element(до_строки.begin(), до_строки.end());
    состояние.counters["floor_ms"] = медиана(пол);
    состояние.counters["action_ms"] = медиана(действие);
    состояние.counters["listing_ms"] = медиана(список);
}

}  // namespace

BENCHMARK(BM_создать_папку_до_строки)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The stand lives in main so that its destructor stops the server and
// removes the folders when the run is over.
int main(int число_аргументов, char** аргументы) {
    if (!начать_замеры(число_аргументов, аргументы)) return 1;
    Стенд общий;
    // Files only, so the new folder is row 0 and nothing else is a folder.
    for (int i = 0; i < 40; ++i)
        std::ofstream(общий.корень.путь + "/файл-" + std::to_string(1000 + i) + ".txt")
            << "строка\n";
    общий.подключить(ТОКЕН);
    стенд = &общий;
    прогнать_замеры();
    return 0;
}
