// The editor's selection, word moves and undo history.
//
// The selection runs from the mark (`строка_метки`, `знак_метки`) to the
// cursor, in either order. Undo steps record only the bytes an edit changed
// in the lines around it, so a step over a 512 KB line costs a copy of that
// line to take and to undo, never a copy of the file. The key handler takes
// a `Снимок_правки` before each edit and hands it to `запомнить_правку`
// after; the history is the open file's and goes when another one opens.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/state.h"

// A place in the text: line and column.
struct Место_правки {
    int64_t строка = 0;
    int64_t знак = 0;
};

// The lines an edit may touch, as they were before it.
struct Снимок_правки {
    int64_t первая = 0;
    int64_t хвост = 0;  // lines after the touched ones, which the edit leaves alone
    std::string было;
    int64_t строка = 0, знак = 0;
};

// --- selection ------------------------------------------------------------------
// True when the mark is set and stands elsewhere than the cursor.
bool есть_выделение(const Состояние& состояние);
// The selection's start and end, in text order.
std::pair<Место_правки, Место_правки> границы_выделения(const Состояние& состояние);
// Sets the mark at the cursor unless a selection is being extended.
void поставить_метку(Состояние& состояние);
// Drops the mark.
void снять_выделение(Состояние& состояние);
// The selected bytes, lines joined by "\n".
std::string выделенный_текст(const Состояние& состояние, const Тексты& строки);
// Removes the selected text and puts the cursor at its start; false with none.
bool удалить_выделенное(Состояние& состояние, Тексты& строки);

// --- words ------------------------------------------------------------------------
// The column after the word at or after the column (Ctrl+Right).
int64_t конец_слова(const std::string& строка, int64_t знак);
// The column where the word before the column starts (Ctrl+Left).
int64_t начало_слова(const std::string& строка, int64_t знак);
// The start and end columns of the word holding the character at the
// column (a double click); both the column itself off a word.
std::pair<int64_t, int64_t> слово_у(const std::string& строка, int64_t знак);

// --- undo -------------------------------------------------------------------------
// The lines around the cursor and the selection, before an edit.
Снимок_правки снимок_правки(const Состояние& состояние, const Тексты& строки);
// Records what the edit since the snapshot changed, if anything; typed text
// joins the previous typed step while it goes on the same word.
void запомнить_правку(Состояние& состояние, const Тексты& строки, Снимок_правки снимок, bool набор);
// Ctrl+Z and Ctrl+Shift+Z / Ctrl+Y: false when there is nothing to take back or redo.
bool отменить_правку(Состояние& состояние, Тексты& строки);
bool вернуть_правку(Состояние& состояние, Тексты& строки);
// Forgets the history and the selection: another file is open.
void забыть_правки(Состояние& состояние);
