// The program's spine: start-up, the frame loop and shut-down.
//
// `главная` (called by app/main.cpp) opens the window and its `Холст`,
// creates the one `Состояние`, the page's entries, the editor's lines and the
// server facts, restores the saved
// connection and then steps frames until a quit was seen. One frame is
// `шаг_кадра`: events, job polling, message expiry, drawing, with no sleep of
// its own, so tests drive it frame by frame. Every cadence of the client is a
// count of frames (`кадр`), never the clock.
#pragma once

#include <cstdint>
#include <optional>

#include "app/state.h"
#include "toolkit/canvas.h"
#include "jobs/outcome.h"

// --- start-up and shut-down -------------------------------------------------
// The scale of an output this many pixels wide: width / 600, at least 1.
int64_t масштаб_вывода(int64_t ширина_вывода);
// Initialises SDL video and SDL_ttf, opens the 600 × 600 window and its
// renderer and prepares the Холст on it; false when no window or renderer
// could be made (закрыть_холст still releases what was opened).
bool открыть_холст(Холст& холст);
// On a renderer made elsewhere: blend mode, scale, logical size and the four
// fonts with шаг_моно. Tests hand it renderers of other output sizes.
void подготовить_холст(Холст& холст, SDL_Renderer* рендерер);
// SIGTERM and SIGINT only mark a stop, which the next frame carries out
// (see шаг_кадра); открыть_холст sets this up before SDL starts.
void перехватить_сигналы();
// Releases the text cache, the fonts, the renderer and its window, then shuts
// SDL_ttf and SDL down.
void закрыть_холст(Холст& холст);
// Reads the saved address and token and picks the first screen: the browser
// when both are there, else the login screen with the right field focused.
void восстановить_вход(Состояние& состояние);

// --- one frame --------------------------------------------------------------
// Takes the step a job's end left to the screens (jobs/outcome.h): log out,
// back to the login screen, open the editor, list the folder again; nothing
// while the job runs.
void исполнить_итог(Состояние& состояние, Тексты& строки_правки,
                    const std::optional<Итог_приёма>& итог);
// Every frame: the download's end as the frame takes it, its step and then
// the cache tidied (jobs/download.h, jobs/cache.h).
void довести_скачивание(Состояние& состояние, Тексты& строки_правки);
// True when this frame must be drawn: asked for, every 15th frame outside the
// editor, every 3rd frame during a transfer.
bool пора_рисовать(const Состояние& состояние);
// True when the idle browser must ask for the server facts again.
bool пора_обновить_инфо(const Состояние& состояние);
// True once a login, when the facts shown say the server keeps their history.
bool пора_спросить_историю(const Состояние& состояние, const std::optional<Сведения>& сведения);
// Frame steps 1–5 (count, events, jobs and expiry, redraw decision, drawing);
// 1 when a quit was seen among this frame's events, which were all handled,
// or a confirmed save was to end the program. After a stop signal it
// returns 1 at once, the editor's unsaved edits kept in their ".save" file.
int64_t шаг_кадра(Холст& холст, Состояние& состояние, Записи& записи, Тексты& строки_правки,
                  std::optional<Сведения>& сведения);

// The whole program; 0 once the window was closed.
int главная();
