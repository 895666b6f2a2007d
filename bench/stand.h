// What the client benchmarks share: the clock helpers, and a client run
// frame by frame against a real undra-server on 127.0.0.1.
//
// Included by bench/create_folder.cpp, bench/double_click.cpp, bench/editor.cpp
// and bench/transfer.cpp; nothing here runs alone. Their main makes what the
// benchmarks share between `начать_замеры` and `прогнать_замеры`, so a --help
// starts no server.
// `Стенд` gives a server root and a HOME of its own under /tmp, the dummy
// video driver's software renderer (pixels read back exactly) and the
// client's records. The caller fills `корень` first, then `подключить`
// starts the server, opens the canvas, connects and waits for the root's
// rows. A frame runs as the program runs it: one `шаг_кадра`, then 33 ms of
// real sleep. The one thing not to miss: the destructor lets the client's
// last jobs end before their HOME goes, then stops the server and removes
// both folders, also when a run was cut short by an error.
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/connection.h"
#include "app/main_loop.h"
#include "app/state.h"
#include "tests/server_fixture.h"

using Часы = std::chrono::steady_clock;
constexpr int64_t СОН_МС = 33;

inline double мс(Часы::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double медиана(std::vector<double> ряд) {
    if (ряд.empty()) return 0;
    std::sort(ряд.begin(), ряд.end());
    const size_t n = ряд.size();
    return n % 2 == 1 ? ряд[n / 2] : (ряд[n / 2 - 1] + ряд[n / 2]) / 2;
}

inline bool есть(const std::string& путь) {
    struct stat сведения {};
    return stat(путь.c_str(), &сведения) == 0;
}

// Size of the file in bytes; -1 when there is none.
inline int64_t размер_файла(const std::string& путь) {
    struct stat сведения {};
    if (stat(путь.c_str(), &сведения) != 0) return -1;
    return сведения.st_size;
}

// main's first step: the benchmark library takes its options; false when
// one is not its own.
inline bool начать_замеры(int& число_аргументов, char** аргументы) {
    benchmark::Initialize(&число_аргументов, аргументы);
    return !benchmark::ReportUnrecognizedArguments(число_аргументов, аргументы);
}
// main's last step, once what the benchmarks share is made: run them all.
inline void прогнать_замеры() {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

struct Стенд {
    Временная_папка корень;
    Временная_папка дом;
    Запущенный_сервер сервер;
    Холст холст;
    Состояние с;
    Тексты строки_правки;
    Записи записи;
    std::optional<Сведения> сведения;
    std::string ошибка;  // why the stand is not ready; "" when it is
    std::mt19937 случай{20240501};

    Стенд() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("HOME", дом.путь.c_str(), 1);
    }
    Стенд(const Стенд&) = delete;
    Стенд& operator=(const Стенд&) = delete;
    ~Стенд() {
        for (int i = 0; i < 300 && занят(); ++i) кадр_и_сон();
        if (холст.рендерер != nullptr) закрыть_холст(холст);
    }

    // Server over `корень`, canvas, connection, the root's rows shown.
    void подключить(const std::string& токен) {
        const int порт = сервер.запустить(корень.путь, токен);
        if (порт == 0) {
            ошибка = "undra-server did not start: " + сервер.текст_журнала();
            return;
        }
        if (!открыть_холст(холст)) {
            ошибка = std::string("no canvas: ") + SDL_GetError();
            return;
        }
        с.адрес = "127.0.0.1:" + std::to_string(порт);
        с.токен = токен;
        подключиться(с);
        if (!ждать([&] { return с.вид_списка && !с.подключение; }))
            ошибка = "the root listing never came";
    }

    bool занят() const {
        return с.ждём_список || с.ждём_инфо || с.идёт_действие ||
               с.идёт_скачивание || с.идёт_загрузка;
    }
    void кадр() {
        шаг_кадра(холст, с, записи, строки_правки, сведения);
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
    // A random number of frames, 0 to 2, so that what comes next falls on any
    // phase of the every-third-frame poll.
    void сдвинуть_фазу() {
        for (int64_t i = std::uniform_int_distribution<int64_t>(0, 2)(случай); i > 0; --i)
            кадр_и_сон();
    }
    // A random moment of a frame's sleep: 0 to 32 ms.
    int64_t миг_сна() { return std::uniform_int_distribution<int64_t>(0, СОН_МС - 1)(случай); }

    void щелчок(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // Typed text as one text input event; at most 31 bytes fit in one.
    void набрать(const std::string& текст) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, текст.c_str(), sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    int64_t пиксель(int x, int y) {
        Uint32 значение = 0;
        const SDL_Rect где{x, y, 1, 1};
        SDL_RenderReadPixels(холст.рендерер, &где, SDL_PIXELFORMAT_RGB888, &значение, 4);
        return int64_t(значение & 0xFFFFFF);
    }
};
