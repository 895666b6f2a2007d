// Editing a one-line text field at a caret: the login fields and the
// dialogs' input box.
//
// The caret is kept as the number of characters after it, so 0 is the end
// of the field: a field that is filled or emptied from outside keeps a
// caret at its end, and a count beyond the text (after the text shrank)
// counts as its start. Characters are code points, cut and deleted through
// the UTF-8 helpers of toolkit/text.h, never by bytes. After select-all the
// whole text is selected, and typing, pasting or deleting replaces it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

struct Поле_текста {
    std::string текст;
    int64_t после = 0;      // characters between the caret and the end
    bool выделено = false;  // the whole text is selected
};

// The caret's byte position in the text.
int64_t байт_курсора(const Поле_текста& поле);
// The text typed or pasted at the caret, in place of the whole text when it
// is selected; the caret stays after what was put in.
Поле_текста вставить_в_курсор(const Поле_текста& поле, const std::string& вставка);
// The field after an editing key: Left, Right, Home, End, Backspace,
// Delete, and A with Control or Command held (`управляющая`) to select all.
// Any other key gives the field back unchanged.
Поле_текста после_клавиши(const Поле_текста& поле, SDL_Keycode код, bool управляющая);
