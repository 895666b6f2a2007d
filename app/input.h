// Input routing: every SDL event of the frame goes to the one part of the
// client that owns it, and the login screen's own keys, text and clicks.
//
// The frame loop (app/main_loop.cpp) calls `событие` for each event after
// asking for a redraw. The order of precedence is fixed and the first rule
// that matches decides: quit, mouse tracking, the login screen, a dropped
// file, an open dialog, the run question, the editor, the browser. Mouse
// motion is recorded before anything else, so hover keeps working under
// dialogs; nothing behind an open dialog or question ever sees an event.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "app/state.h"
#include "toolkit/canvas.h"

// Routes one event; 1 when the program must quit, otherwise 0.
int64_t событие(Холст& холст, Состояние& состояние, const SDL_Event& событие_sdl,
                Записи& записи, Тексты& строки_правки);
