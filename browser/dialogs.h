// The browser's modal dialogs: new folder, rename, move, search, delete a
// file, delete a folder, the editor's question about unsaved edits and its
// offer of edits kept from an earlier run.
//
// Opened by the browser input (kinds 7 and 8 by the editor); while `диалог` is
// not 0 the input routing hands every event of kinds 1–6 to
// `событие_диалога`, and the frame loop draws `нарисовать_диалог` last. A
// failed check ("Введи имя", a "/" in a new name) keeps the dialog open with
// its text and says why in red inside it, under the input box, until the
// text changes; every other confirmation closes it, started or not.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "app/state.h"
#include "toolkit/area.h"

// --- the buttons: drawn and clicked here ------------------------------------
constexpr Область ОБЛ_ДИАЛОГ_ДА{94, 336, 200, 40};       // the main button, kinds 1–8
constexpr Область ОБЛ_ДИАЛОГ_ОТМЕНА{302, 336, 100, 40};  // "Отмена", kinds 1–6 and 8
// Kind 7, driven by the editor.
constexpr Область ОБЛ_ПРАВКИ_НЕ_СОХРАНЯТЬ{302, 336, 130, 40};
constexpr Область ОБЛ_ПРАВКИ_ОТМЕНА{440, 336, 76, 40};

// --- opening, typing, closing ------------------------------------------------
// Opens the dialog of the kind on the target path with the initial text,
// the caret at its end.
void открыть_диалог(Состояние& состояние, Диалог вид, const std::string& цель,
                    const std::string& текст);
// Closes the dialog and empties its texts.
void закрыть_диалог(Состояние& состояние);
// Puts typed or pasted text at the caret, in place of the text when it is
// all selected; there is no length limit.
void ввод_диалога(Состояние& состояние, const std::string& текст);

// --- confirming -----------------------------------------------------------------
// The text trimmed at both ends, then without its leading "/".
std::string чистый_путь(const std::string& текст);
// True when any byte is "/".
bool содержит_слэш(const std::string& текст);
// Where the move dialog's text sends the entry: into a folder, keeping its
// name, when the text ends in "/" or names a folder of the page shown (by
// its name as listed or its whole path); else the text is the new path.
std::string куда_перенести(const Состояние& состояние, const std::string& текст,
                           const Записи& записи);
// Checks the open dialog and starts its action (or, for the search, reloads);
// the entries of the page shown tell the move which names are folders.
void подтвердить_диалог(Состояние& состояние, const Записи& записи);

// --- input and drawing -------------------------------------------------------------
// The dialog branch of the routing for kinds 1–6: text, keys, the two buttons.
void событие_диалога(Состояние& состояние, const SDL_Event& событие_sdl,
                     const Записи& записи);
// Draws the open dialog over the screen, dimmed behind it.
void нарисовать_диалог(Холст& холст, const Состояние& состояние);
