// The clipboard and the paste shortcut, for every text field of the client:
// the login fields, the dialogs' input box and the editor.
//
// A failed or empty clipboard read gives "", never an error: pasting nothing
// is what the user sees either way.
#pragma once

#include <cstdint>
#include <string>

// True when a Control or GUI (Command) key is held: the paste and search
// shortcut modifier. Shift, Alt, Num Lock and Caps Lock do not matter.
bool нажата_вставка(int64_t модификаторы);
// The clipboard text as it is; "" when there is none.
std::string буфер_как_есть();
// Puts the text on the clipboard; a failure leaves the clipboard as it was.
void положить_в_буфер(const std::string& текст);
// The clipboard text trimmed at both ends.
std::string текст_из_буфера();
