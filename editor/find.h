// The editor's find line: what is typed there is looked for in every line
// of the text, е and ё alike and letters of either case, as the server's
// search matches names. A match lies within one line.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.h"

// The text lowered, with ё as е: byte for byte as long as the text, so an
// offset in it is an offset in the text.
std::string свернуть(const std::string& текст);
// Matches of the text in all lines, none overlapping; 0 for an empty text.
int64_t число_совпадений(const Тексты& строки, const std::string& искомое);
// Selects the next match after the cursor, or the previous one before the
// selection, going round past either end; false when there is none.
bool найти_в_правке(Состояние& состояние, const Тексты& строки, bool вперёд);
