// Test support: a client on the dummy driver that takes SDL events and steps
// whole frames, the way the running program does.
//
// Events are pushed with SDL_PushEvent and handled by the next `шаг()`,
// through the frame loop's own routing. Each test gets a private HOME, and
// any request the client starts goes to a loopback port on which nothing
// listens; the fixture waits for those jobs before the HOME goes away.
// A click can also be built on its own, for a test that hands it straight to
// a branch of the routing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_loop.h"
#include "app/state.h"
#include "jobs/data_folder.h"
#include "tests/dummy_canvas.h"
#include "tests/jobs_home.h"
#include "tests/slot_files.h"

// What a pixel of this colour becomes under the black veil at alpha 170 that
// dialogs and the run question lay over the screen, as SDL itself blends it.
// It paints the canvas's bottom-right pixel, which the caller must have read.
inline int64_t затемнённый(Холст& холст, int64_t цвет_rgb) {
    const SDL_Rect точка{599, 599, 1, 1};
    SDL_SetRenderDrawBlendMode(холст.рендерер, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(холст.рендерер, Uint8(цвет_rgb >> 16), Uint8(цвет_rgb >> 8),
                           Uint8(цвет_rgb), 255);
    SDL_RenderFillRect(холст.рендерер, &точка);
    SDL_SetRenderDrawColor(холст.рендерер, 0, 0, 0, 170);
    SDL_RenderFillRect(холст.рендерер, &точка);
    return пиксель(холст.рендерер, 599, 599);
}

// A pixel a drawing must have: where, and its colour.
struct Точка {
    int64_t x, y, цвет;
};

inline void проверить_точки(Холст& холст, const std::vector<Точка>& точки) {
    for (const Точка& т : точки)
        EXPECT_EQ(пиксель(холст.рендерер, int(т.x), int(т.y)), т.цвет) << т.x << "," << т.y;
}

// A panel at (x, y, w, h) drawn over a white screen under the veil: one
// pixel beyond each of its sides and the window's corners are veiled white.
inline void проверить_вуаль_вокруг(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t h) {
    const std::vector<std::pair<int64_t, int64_t>> места = {
        {x - 1, y + h / 2}, {x + w, y + h / 2}, {x + w / 2, y - 1}, {x + w / 2, y + h},
        {0, 0},             {598, 598},
    };
    std::vector<int64_t> цвета;
    for (const auto& [px, py] : места) цвета.push_back(пиксель(холст.рендерер, int(px), int(py)));
    const int64_t вуаль = затемнённый(холст, 0xFFFFFF);
    EXPECT_NE(вуаль, 0xFFFFFF);
    for (size_t i = 0; i < места.size(); ++i)
        EXPECT_EQ(цвета[i], вуаль) << места[i].first << "," << места[i].second;
}

class СобытияНаХолсте : public НаХолсте {
protected:
    Временный_дом дом;
    Состояние с;
    Тексты строки_правки;
    Записи записи;
    std::optional<Сведения> сведения;

    void SetUp() override {
        НаХолсте::SetUp();
        SDL_StartTextInput();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // A job still running would write into a HOME that is gone.
        for (Слот слот : {Слот::список, Слот::сведения, Слот::скачивание, Слот::выгрузка, Слот::действие})
            if (есть_файл(путь_слота(слот, "sh"))) {
                EXPECT_TRUE(дождаться_итога(слот)) << int64_t(слот);
            }
        SDL_StopTextInput();
        НаХолсте::TearDown();
    }

    // The browser screen of a client connected to an address on which
    // nothing listens, showing the folder.
    void на_браузере(const std::string& папка) {
        подготовить_папки();
        с.адрес = закрытый_адрес();
        с.токен = "секрет";
        с.экран = Экран::обзор;
        с.вид_списка = true;
        с.папка = папка;
    }

    // One frame; 1 when it saw a quit.
    int64_t шаг() {
        return шаг_кадра(холст, с, записи, строки_правки, сведения);
    }
    void шагов(int n) {
        for (int i = 0; i < n; ++i) шаг();
    }
    // Call before pushing events whose requests a test checks: their frame
    // will not poll the listing, so a refused job that ends at once cannot
    // be taken within the very frame that started it.
    void вне_опроса() {
        if ((с.кадр + 1) % 3 == 0) шаг();
    }
    // Forgets the slot's last job, once it has ended, so that the next
    // script there shows what a later event started.
    static void убрать_задание(Слот слот) {
        if (есть_файл(путь_слота(слот, "sh"))) {
            EXPECT_TRUE(дождаться_итога(слот)) << int64_t(слот);
        }
        std::remove(путь_слота(слот, "sh").c_str());
        std::remove(путь_слота(слот, "done").c_str());
    }
    // Steps frames, 20 ms apart, until the condition holds or `секунд` have
    // passed: for jobs that really run, such as a refused download.
    bool шагать_пока_не(const std::function<bool()>& условие, int секунд = 15) {
        for (int i = 0; i < секунд * 50; ++i) {
            if (условие()) return true;
            шаг();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return условие();
    }

    static void толкнуть(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static void выход() {
        SDL_Event e{};
        e.type = SDL_QUIT;
        толкнуть(e);
    }
    static void клавиша(SDL_Keycode код, Uint16 мод = KMOD_NONE, Uint8 повтор = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = повтор;
        e.key.keysym.sym = код;
        e.key.keysym.mod = мод;
        толкнуть(e);
    }
    static void текст(const char* что) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, что, sizeof e.text.text - 1);
        толкнуть(e);
    }
    static SDL_Event событие_щелчка(int x, int y, Uint8 кнопка = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = кнопка;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static void щелчок(int x, int y, Uint8 кнопка = SDL_BUTTON_LEFT) {
        SDL_Event e = событие_щелчка(x, y, кнопка);
        толкнуть(e);
    }
    static void движение(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        толкнуть(e);
    }
    static void колесо(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        толкнуть(e);
    }
    // The receiver of a drop owns the path and frees it with SDL_free.
    static void бросок(const char* путь) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(путь);
        толкнуть(e);
    }
};
