// The browser screen's keys, typed letters, clicks and wheel: selecting and
// scrolling rows, opening folders, history, pages, sort order and refresh;
// the logout button is handed back to the routing as an intent. Ctrl and
// Shift clicks and Ctrl+A mark several entries (browser/selection.h).
//
// The input routing (app/input.cpp) hands every event here while the browser
// is shown with no dialog and no run question open. Clicks hit-test the very
// `ОБЛ_…` constants that browser/list_view.h draws, so a control moved there
// moves here too. Row numbers count the ".." row as row 0 when it is shown;
// every row and entry index is checked against the page before use.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "app/state.h"
#include "toolkit/canvas.h"

// What a browser event leaves to the routing: the "Выйти" button ends the
// connection, which is not the browser's to do.
enum class Намерение_браузера { нет, выйти };

// The browser branch of the routing: the event's key, click or wheel turn.
Намерение_браузера событие_браузера(Холст& холст, Состояние& состояние,
                                    const SDL_Event& событие_sdl, Записи& записи);
// Opens a row: the ".." row goes up, a folder row goes into the folder, a
// program row asks the run question, any other file is downloaded and opened.
void открыть_строку(Состояние& состояние, int64_t строка, const Записи& записи);
// Scrolls just enough that the selected row is among the ten drawn.
void показать_выбранную(Состояние& состояние, int64_t строк);
// Keeps `прокрутка` within 0 … max(строк − 10, 0).
void ограничить_прокрутку(Состояние& состояние, int64_t строк);
// Downloads the selected file for editing when it is at most РЕД_МАКС bytes.
void правка_выбранного(Состояние& состояние, const Записи& записи);
// Opens the rename (имя), move (куда) or delete (удалить_файл, for a folder
// удалить_папку) dialog for the selected entry.
void действие_над_выбранным(Состояние& состояние, Диалог действие,
                            const Записи& записи);
// Once the listing asked for is shown, selects and scrolls to the row it
// was asked for with (`выбрать_путь` or `выбрать_строку`) and forgets it;
// when that entry is not on the page shown, nothing is selected.
void выбрать_ожидаемую(Состояние& состояние, const Записи& записи);
// True when Alt or GUI (Command) is held: the history keys' modifier.
bool мод_истории(int64_t модификаторы);
