// The clipboard and the paste shortcut; see clipboard.h.
#include "toolkit/clipboard.h"

#include <SDL.h>

#include "toolkit/text.h"

bool нажата_вставка(int64_t модификаторы) {
    return (модификаторы & (KMOD_LCTRL | KMOD_RCTRL | KMOD_LGUI | KMOD_RGUI)) != 0;
}

std::string буфер_как_есть() {
    char* буфер = SDL_GetClipboardText();
    const std::string текст = буфер != nullptr ? буфер : "";
    SDL_free(буфер);
    return текст;
}

void положить_в_буфер(const std::string& текст) { SDL_SetClipboardText(текст.c_str()); }

// Line breaks inside the text are kept.
std::string текст_из_буфера() { return обрезать_края(буфер_как_есть()); }
