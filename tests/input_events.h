// Test support: a client on the dummy driver that takes SDL events and steps
// whole frames, the way the running program does.
//
// Events are pushed with SDL_PushEvent and handled by the next `шаг()`,
// through the frame loop's own routing. Each test gets a private HOME, and
// any request the client starts goes to a loopback port on which nothing
// listens; the fixture waits for those jobs before the HOME goes away.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/main_loop.h"
#include "app/state.h"
#include "jobs/data_folder.h"
#include "tests/dummy_canvas.h"
#include "tests/jobs_home.h"
#include "tests/slot_files.h"

class СобытияНаХолсте : public НаХолсте {
protected:
    Временный_дом дом;
    Состояние с;
    Тексты тексты_записей, строки_правки, тексты_инфо;
    Целые числа_записей, числа_инфо;

    void SetUp() override {
        НаХолсте::SetUp();
        SDL_StartTextInput();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // A job still running would write into a HOME that is gone.
        for (int64_t слот : {1, 2})
            if (есть_файл(путь_слота(слот, "sh"))) {
                EXPECT_TRUE(дождаться_итога(слот)) << слот;
            }
        SDL_StopTextInput();
        НаХолсте::TearDown();
    }

    // One frame; 1 when it saw a quit.
    int64_t шаг() {
        return шаг_кадра(холст, с, тексты_записей, числа_записей, строки_правки, тексты_инфо,
                         числа_инфо);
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
    static void щелчок(int x, int y, Uint8 кнопка = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = кнопка;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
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
