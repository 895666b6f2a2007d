// The editor screen: drawing the text with its gutter, caret, selection and
// scroll thumb, and turning keys, clicks, drags and wheel turns into edits,
// moves, undo and redo, the clipboard, the find line, saves and closing,
// with the question about unsaved edits (dialog kind 7).
//
// The input routing hands every event of the editor screen to
// `событие_правки`, or to `событие_вопроса_правки` while dialog 7 is open;
// the frame loop draws `нарисовать_правку` before the status bar and the
// dialog after it. The editor closes only when nothing would be lost: with
// unsaved edits it asks, also when the window is closed, and "Сохранить и
// закрыть" closes (or ends the program) only once the server has confirmed
// the save.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "app/state.h"
#include "toolkit/area.h"

constexpr Область ОБЛ_СОХРАНИТЬ{432, 7, 90, 26};
constexpr Область ОБЛ_ЗАКРЫТЬ{530, 7, 60, 26};

// Draws the editor screen above the status bar.
void нарисовать_правку(Холст& холст, const Состояние& состояние, const Тексты& строки);
// One event of the editor screen; asks for a redraw; 0 (never a quit).
int64_t событие_правки(Холст& холст, Состояние& состояние, const SDL_Event& событие_sdl,
                       Тексты& строки);
// Closes at once when nothing is unsaved, otherwise asks (dialog 7).
void закрыть_правку_с_вопросом(Состояние& состояние, Тексты& строки);
// The window was closed: 1 to end the program now, 0 when the editor holds
// unsaved edits and asks about them first (dialog 7, whose answers then
// end the program rather than close the editor).
int64_t закрыть_окно_с_вопросом(Состояние& состояние);
// The unsaved-edits question: save and close, close without saving, or back;
// 1 when the answer ends the program.
int64_t событие_вопроса_правки(Состояние& состояние, const SDL_Event& событие_sdl, Тексты& строки);
