// The cost of one frame of the real browser screen (bench/browser_screen.h:
// a full page, the selection, the server panel, a download running), drawn
// by the browser's own routines, on the dummy video driver and presented to
// a real X server:
//
//   build-bench3/bench_frame
//
// Cases, each РАЗ repetitions of one frame, so "_median" is that of single
// frames:
//   кадр_без_кэша   dummy driver, software renderer, every text rendered
//                   afresh (no rendered-text cache)
//   кадр            the same with the cache, as the program runs
//   кадр_x11/вид    the frame presented to a private Xvfb (SDL_VIDEODRIVER=
//                   x11); вид 0 is the software renderer, whose window
//                   surface goes out through MIT-SHM, вид 1 SDL's default
//                   renderer (OpenGL on llvmpipe under Xvfb)
//   показ_x11/вид   SDL_RenderPresent alone, after a frame drawn outside the
//                   measured time: what the present itself adds
// The one thing not to miss: each case opens its own canvas with its
// driver and renderer (SDL is shut down in between) and keeps it over its
// repetitions; the first frame, which fills the cache, is drawn before
// measuring. Xvfb
// is started by main on a display it picks itself and stopped on exit; when
// it cannot start, the x11 cases are skipped with an error.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/main_loop.h"
#include "bench/browser_screen.h"
#include "bench/stand.h"
#include "toolkit/draw.h"

namespace {

constexpr int64_t РАЗ = 300;

// A private X server: Xvfb picks a free display and writes its number.
struct Свой_икс {
    pid_t pid = -1;
    std::string дисплей;  // ":N"; empty when Xvfb did not start

    Свой_икс() {
        int труба[2];
        if (pipe(труба) != 0) return;
        const pid_t родитель = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != родитель) _exit(127);
            close(труба[0]);
            const int тишина = open("/dev/null", O_WRONLY);
            dup2(тишина, 1);
            dup2(тишина, 2);
            const std::string fd = std::to_string(труба[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(труба[1]);
        if (pid < 0) {
            close(труба[0]);
            return;
        }
        // Xvfb writes the number and a line end once it accepts clients.
        std::string число;
        char знак = 0;
        while (read(труба[0], &знак, 1) == 1 && знак != '\n') число += знак;
        close(труба[0]);
        if (!число.empty()) дисплей = ":" + число;
    }
    ~Свой_икс() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// The canvas of the case now running, kept over its repetitions: one per
// driver, renderer and cache setting, since SDL runs one driver at a time.
struct Открытый_холст {
    std::string ключ;  // driver, renderer and cache of the open canvas; "" when none
    std::string ошибка;  // why it did not open; "" when it did
    Холст холст;
    Экран_обзора экран;
    SDL_RendererInfo сведения{};

    ~Открытый_холст() { закрыть(); }
    void закрыть() {
        if (!ключ.empty() && ошибка.empty()) закрыть_холст(холст);
        ключ = "";
    }
    // The canvas on this driver and renderer ("" for SDL's default), with or
    // without the rendered-text cache, the screen drawn once into it.
    void открыть(const std::string& драйвер, const std::string& рендерер, bool с_кэшем,
                 const std::string& дисплей) {
        const std::string новый = драйвер + "/" + рендерер + "/" + (с_кэшем ? "1" : "0");
        if (новый == ключ) return;
        закрыть();
        ключ = новый;
        ошибка = "";
        if (драйвер == "x11") {
            if (дисплей.empty()) {
                ошибка = "Xvfb did not start";
                return;
            }
            setenv("DISPLAY", дисплей.c_str(), 1);
        }
        setenv("SDL_VIDEODRIVER", драйвер.c_str(), 1);
        if (!рендерер.empty()) setenv("SDL_RENDER_DRIVER", рендерер.c_str(), 1);
        else unsetenv("SDL_RENDER_DRIVER");
        холст = Холст{};
        экран = Экран_обзора{};
        if (!открыть_холст(холст)) {
            ошибка = std::string("no canvas: ") + SDL_GetError();
            закрыть_холст(холст);
            return;
        }
        if (!с_кэшем) освободить_кэш_текстов(холст);
        экран.нарисовать(холст);
        SDL_RenderPresent(холст.рендерер);
        SDL_GetRendererInfo(холст.рендерер, &сведения);
    }
};

Свой_икс* икс = nullptr;            // both made by main, after the options were read
Открытый_холст* открытый = nullptr;

// Frames drawn and presented; with `только_показ`, the drawing is done
// outside the measured time and only the present is measured.
void кадры(benchmark::State& замер, const std::string& драйвер, const std::string& рендерер,
           bool с_кэшем, bool только_показ) {
    открытый->открыть(драйвер, рендерер, с_кэшем, икс->дисплей);
    if (!открытый->ошибка.empty()) {
        замер.SkipWithError(открытый->ошибка.c_str());
        return;
    }
    Холст& холст = открытый->холст;
    Экран_обзора& экран = открытый->экран;
    for (auto _ : замер) {
        if (только_показ) {
            замер.PauseTiming();
            экран.нарисовать(холст);
            замер.ResumeTiming();
        } else {
            экран.нарисовать(холст);
        }
        SDL_RenderPresent(холст.рендерер);
    }
    замер.SetLabel(драйвер + ", " + открытый->сведения.name);
    замер.counters["texts_cached"] = double(текстов_в_кэше(холст));
}

const char* рендерер_вида(int64_t вид) { return вид == 0 ? "software" : ""; }

void BM_кадр_без_кэша(benchmark::State& замер) { кадры(замер, "dummy", "software", false, false); }
void BM_кадр(benchmark::State& замер) { кадры(замер, "dummy", "software", true, false); }
void BM_кадр_x11(benchmark::State& замер) {
    кадры(замер, "x11", рендерер_вида(замер.range(0)), true, false);
}
void BM_показ_x11(benchmark::State& замер) {
    кадры(замер, "x11", рендерер_вида(замер.range(0)), true, true);
}

void одиночные(benchmark::internal::Benchmark* б) {
    б->Iterations(1)->Repetitions(РАЗ)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
        benchmark::kMicrosecond);
}

BENCHMARK(BM_кадр_без_кэша)->Apply(одиночные);
BENCHMARK(BM_кадр)->Apply(одиночные);
BENCHMARK(BM_кадр_x11)->ArgName("вид")->DenseRange(0, 1)->Apply(одиночные);
BENCHMARK(BM_показ_x11)->ArgName("вид")->DenseRange(0, 1)->Apply(одиночные);

}  // namespace

// Xvfb and the canvas live in main so that --help starts and opens nothing;
// the canvas is closed before Xvfb is stopped.
int main(int число_аргументов, char** аргументы) {
    if (!начать_замеры(число_аргументов, аргументы)) return 1;
    Свой_икс свой;
    икс = &свой;
    Открытый_холст холст;
    открытый = &холст;
    прогнать_замеры();
    return 0;
}
