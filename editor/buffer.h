// The editor's text: the lines of one small file, the cursor and the view,
// and the editing operations the editor's keys call.
//
// `строки_правки` holds the file's lines without their line ends, at least
// one while the editor is open. Columns count characters (code points by
// their lead bytes), never bytes; a column past a line's end stands for its
// end. Every operation that changes the text sets `изменено` and counts the
// change in `счёт_правок`, so a save can tell whether it saved the latest text.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.h"
#include "toolkit/canvas.h"

// --- lines ------------------------------------------------------------------
// That many bytes of the text from the offset; "" when the range is not inside it.
std::string строка_из_памяти(const std::string& текст, int64_t начало, int64_t длина);
// Replaces the list with the text's lines, up to its first NUL byte; with the
// CR LF flag a line's final CR is dropped. An empty text gives one empty line.
void разрезать_на_строки(const std::string& текст, Тексты& строки, int64_t crlf);
// Replaces the line at the index with a copy of the text.
void правка_строки(Тексты& строки, int64_t индекс, const std::string& текст);
// The text with every tab shown as one space.
std::string табы_в_пробелы(const std::string& текст);
// Columns of an editor line: characters by their lead bytes, and one more
// for a run of continuation bytes at its start, which no lead byte owns.
int64_t знаков(const std::string& строка);
// Byte offset of a line's column; the line's length at or past its end.
int64_t байт_знака(const std::string& строка, int64_t знак);
// The column of the character that starts at a byte offset.
int64_t знак_байта(const std::string& строка, int64_t байт);

// --- opening and closing ----------------------------------------------------
// Loads the local copy and shows the editor; says so and changes nothing
// when it cannot be read.
void открыть_редактор(Состояние& состояние, Тексты& строки, const std::string& путь);
// Shows the text in the editor, unedited, as the content of the local copy,
// split with the CR LF flag given.
void показать_текст(Состояние& состояние, Тексты& строки, const std::string& текст, int64_t crlf,
                    const std::string& копия);
// Empties the lines and goes back to the browser, reloading its folder.
void закрыть_редактор(Состояние& состояние, Тексты& строки);

// --- editing --------------------------------------------------------------------
// Inserts typed or pasted text at the cursor; "\n" splits the line, control
// bytes other than tab are dropped.
void вставить_в_правку(Состояние& состояние, Тексты& строки, const std::string& текст);
// Backspace: the character before the cursor, or the join with the line above.
void удалить_назад(Состояние& состояние, Тексты& строки);
// Delete: the character at the cursor, or the join with the line below.
void удалить_вперёд(Состояние& состояние, Тексты& строки);
// Sets `изменено` and counts one more change of the text.
void отметить_правку(Состояние& состояние);
// Puts the cursor at the line and column, both clamped; `желаемый_знак` stays.
void курсор_в(Состояние& состояние, const Тексты& строки, int64_t строка, int64_t знак);

// --- the view -------------------------------------------------------------------
// Text lines the editor area shows: 29.
int64_t видимых_ред();
// Character columns the editor area shows; 60 without a monospaced advance.
int64_t знаков_в_ширину(const Холст& холст);
// Keeps the cursor line in range, scrolls the view to the cursor and
// refreshes the status line.
void показать_курсор(const Холст& холст, Состояние& состояние, const Тексты& строки);
// The status line: line and column of the cursor and the two shortcuts.
void покой_редактора(Состояние& состояние, const Тексты& строки);
