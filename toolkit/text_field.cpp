// One-line field editing at a caret; see text_field.h.
//
// Every routine works on the caret clamped to the text, so a count left
// over from a longer text never reaches outside it.
#include "toolkit/text_field.h"

#include <algorithm>

#include "toolkit/text.h"

namespace {

int64_t после_в_тексте(const Поле_текста& поле) {
    return std::clamp<int64_t>(поле.после, 0, длина_символов(поле.текст));
}

Поле_текста новое(std::string текст, int64_t после) { return Поле_текста{std::move(текст), после, false}; }

}  // namespace

int64_t байт_курсора(const Поле_текста& поле) {
    return смещение_символа(поле.текст, длина_символов(поле.текст) - после_в_тексте(поле));
}

Поле_текста вставить_в_курсор(const Поле_текста& поле, const std::string& вставка) {
    if (поле.выделено) return новое(вставка, 0);
    const size_t байт = size_t(байт_курсора(поле));
    return новое(поле.текст.substr(0, байт) + вставка + поле.текст.substr(байт),
                 после_в_тексте(поле));
}

Поле_текста после_клавиши(const Поле_текста& поле, SDL_Keycode код, bool управляющая) {
    const int64_t длина = длина_символов(поле.текст);
    const int64_t после = после_в_тексте(поле);
    const size_t байт = size_t(байт_курсора(поле));
    const std::string до = поле.текст.substr(0, байт);
    const std::string за = поле.текст.substr(байт);
    switch (код) {
        // With the whole text selected, Left and Right go to its start and end.
        case SDLK_LEFT:
            return новое(поле.текст, поле.выделено ? длина : std::min(после + 1, длина));
        case SDLK_RIGHT:
            return новое(поле.текст, поле.выделено ? 0 : std::max<int64_t>(после - 1, 0));
        case SDLK_HOME:
            return новое(поле.текст, длина);
        case SDLK_END:
            return новое(поле.текст, 0);
        case SDLK_BACKSPACE:
            if (поле.выделено) return новое("", 0);
            return новое(графика::удалить_последний_символ(до) + за, после);
        case SDLK_DELETE:
            if (поле.выделено) return новое("", 0);
            if (после == 0) return новое(поле.текст, 0);
            return новое(до + за.substr(size_t(смещение_символа(за, 1))), после - 1);
        case SDLK_a:
            if (!управляющая) return поле;
            return Поле_текста{поле.текст, 0, !поле.текст.empty()};
        default:
            return поле;
    }
}
