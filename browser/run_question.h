// The run question: before a file whose name marks it as a program is opened,
// the user is asked whether to download and run it, only download it, or not.
//
// Opening a program row sets `вопрос` to its remote path (browser/input.cpp);
// while it is not empty the input routing hands every event here and the
// frame loop draws the question over the browser. Only the three buttons and
// Escape close it; a click anywhere else keeps it open.
#pragma once

#include <SDL.h>

#include "app/state.h"
#include "toolkit/area.h"

constexpr Область ОБЛ_ВОПРОС_ЗАПУСТИТЬ{94, 336, 200, 40};  // "Скачать и запустить"
constexpr Область ОБЛ_ВОПРОС_СКАЧАТЬ{302, 336, 130, 40};   // "Только скачать"
constexpr Область ОБЛ_ВОПРОС_ОТМЕНА{440, 336, 76, 40};     // "Отмена"

// The question's branch of the routing: Escape and the three buttons.
void событие_вопроса(Состояние& состояние, const SDL_Event& событие_sdl);
// Draws the question over the browser, dimmed behind it.
void нарисовать_вопрос(Холст& холст, const Состояние& состояние);
