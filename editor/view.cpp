// The editor screen; see view.h.
//
// Rows are РЕД_СТРОКА high from РЕД_ВЕРХ, characters шаг_моно thousandths of
// a pixel wide from РЕД_ЛЕВО; a click maps back through the same arithmetic,
// truncating, so it lands before the character it hits. Every move goes
// through `курсор_в`, which clamps, and then `показать_курсор`, which
// scrolls the view to the cursor. Every edit goes through `вписать` or
// `стереть`, which replace the selection and record the undo step, so no
// key changes the text unrecorded. The selection is a band of Ц_СИНИЙ
// behind the text, which is drawn over it unchanged.
#include "editor/view.h"

#include <algorithm>

#include "browser/dialogs.h"
#include "editor/buffer.h"
#include "editor/edits.h"
#include "editor/find.h"
#include "editor/save.h"
#include "toolkit/clipboard.h"
#include "toolkit/draw.h"
#include "toolkit/text.h"

namespace {

constexpr int64_t НИЗ_ТЕКСТА = 570;  // the status bar starts here

int64_t шаг(const Холст& холст) { return холст.шаг_моно < 1 ? 8000 : холст.шаг_моно; }

int64_t длина(const Тексты& строки, int64_t индекс) { return знаков(строки[size_t(индекс)]); }

// The find line takes the title's place in the top bar while it is open.
constexpr Область ОБЛ_ИСКОМОЕ{8, 7, 300, 26};

// The line and column under a point of the text area, clamped.
Место_правки место_точки(const Холст& холст, const Состояние& с, const Тексты& строки, int64_t x,
                         int64_t y) {
    const int64_t строка = std::clamp<int64_t>(с.верх_правки + (y - РЕД_ВЕРХ) / РЕД_СТРОКА, 0,
                                               int64_t(строки.size()) - 1);
    const int64_t знак =
        x >= РЕД_ЛЕВО ? с.лево_правки + (x - РЕД_ЛЕВО) * 1000 / шаг(холст) : с.лево_правки;
    return {строка, std::clamp<int64_t>(знак, 0, длина(строки, строка))};
}

// The selection's part of a visible row as a band behind its text; a
// selection going on past the line's end takes one more column for it.
void полоса_выделения(Холст& холст, const Состояние& с, const Тексты& строки, int64_t n, int64_t y) {
    if (!есть_выделение(с)) return;
    const auto [от, до] = границы_выделения(с);
    if (n < от.строка || n > до.строка) return;
    int64_t левый = n == от.строка ? от.знак : 0;
    int64_t правый = n == до.строка ? до.знак : длина(строки, n) + 1;
    левый = std::max(левый, с.лево_правки);
    правый = std::min(правый, с.лево_правки + знаков_в_ширину(холст));
    if (правый <= левый) return;
    const int64_t x = РЕД_ЛЕВО + шаг(холст) * (левый - с.лево_правки) / 1000;
    залить(холст, Ц_СИНИЙ, x, y, шаг(холст) * (правый - с.лево_правки) / 1000 + РЕД_ЛЕВО - x,
           РЕД_СТРОКА);
}

void пересчитать_поиск(Состояние& с, const Тексты& строки) {
    с.совпадений = число_совпадений(строки, с.искомое);
}

void полоса_прокрутки(Холст& холст, const Состояние& с, int64_t строк) {
    if (строк <= видимых_ред()) return;
    const int64_t область = НИЗ_ТЕКСТА - РЕД_ВЕРХ;
    int64_t высота = область * видимых_ред() / строк;
    if (высота < 24) высота = 24;
    const int64_t верх = РЕД_ВЕРХ + (область - высота) * с.верх_правки / (строк - видимых_ред());
    залить_скругл(холст, Ц_ЛИНИЯ, 594, верх, 4, высота, 2);
}

void щелчок(Холст& холст, Состояние& с, int64_t x, int64_t y, bool двойной, Тексты& строки) {
    с.протяжка_правки = false;
    if (в_области(x, y, ОБЛ_СОХРАНИТЬ)) {
        сохранить_правку(с, строки);
        return;
    }
    if (в_области(x, y, ОБЛ_ЗАКРЫТЬ)) {
        закрыть_правку_с_вопросом(с, строки);
        return;
    }
    if (y < РЕД_ВЕРХ || y >= НИЗ_ТЕКСТА || x < РЕД_ЛЕВО - 6) return;
    const Место_правки место = место_точки(холст, с, строки, x, y);
    курсор_в(с, строки, место.строка, место.знак);
    с.протяжка_правки = true;
    // A drag from here selects; a double click takes the word under it.
    снять_выделение(с);
    if (двойной) {
        const auto [от, до] = слово_у(строки[size_t(место.строка)], с.знак_курсора);
        с.знак_курсора = от;
        поставить_метку(с);
        с.знак_курсора = до;
    } else {
        поставить_метку(с);
    }
    с.желаемый_знак = с.знак_курсора;
    показать_курсор(холст, с, строки);
}

// A move with the left button held after a press in the text: the cursor
// follows, the mark stays where the press put it.
void протяжка(Холст& холст, Состояние& с, int64_t x, int64_t y, const Тексты& строки) {
    if (!с.протяжка_правки || с.строка_метки < 0) return;
    const Место_правки место = место_точки(холст, с, строки, x, std::clamp<int64_t>(y, РЕД_ВЕРХ, НИЗ_ТЕКСТА - 1));
    курсор_в(с, строки, место.строка, место.знак);
    с.желаемый_знак = с.знак_курсора;
    показать_курсор(холст, с, строки);
}

// Inserts text in the selection's place as one undo step; typed text
// (`набор`) joins the step of the word it goes on.
void вписать(Состояние& с, Тексты& строки, const std::string& текст, bool набор) {
    Снимок_правки снимок = снимок_правки(с, строки);
    const bool заменило = удалить_выделенное(с, строки);
    вставить_в_правку(с, строки, текст);
    запомнить_правку(с, строки, std::move(снимок), набор && !заменило);
}

// Backspace and Delete: the selection when there is one, else a character.
void стереть(Состояние& с, Тексты& строки, bool назад) {
    Снимок_правки снимок = снимок_правки(с, строки);
    if (!удалить_выделенное(с, строки)) {
        if (назад) удалить_назад(с, строки);
        else удалить_вперёд(с, строки);
    }
    запомнить_правку(с, строки, std::move(снимок), false);
}

// The find line's own keys; false for a key the editor handles as usual.
bool клавиша_поиска(Состояние& с, const SDL_Keysym& ключ, const Тексты& строки) {
    switch (ключ.sym) {
        case SDLK_ESCAPE:
            с.поиск_правки = false;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            найти_в_правке(с, строки, (ключ.mod & KMOD_SHIFT) == 0);
            return true;
        case SDLK_BACKSPACE:
            с.искомое = графика::удалить_последний_символ(с.искомое);
            пересчитать_поиск(с, строки);
            return true;
        case SDLK_v:
            if (!нажата_вставка(ключ.mod)) return false;
            с.искомое += обрезать_края(буфер_как_есть());
            пересчитать_поиск(с, строки);
            return true;
        default:
            return false;
    }
}

// The shortcuts with Ctrl or Cmd; false for one the editor does not take.
bool сочетание(Состояние& с, const SDL_Keysym& ключ, Тексты& строки, bool* следовать) {
    const bool сдвиг = (ключ.mod & KMOD_SHIFT) != 0;
    *следовать = true;
    switch (ключ.sym) {
        case SDLK_s:
            сохранить_правку(с, строки);
            *следовать = false;
            return true;
        case SDLK_v:
            // Untrimmed: the insertion drops what a line cannot hold.
            вписать(с, строки, буфер_как_есть(), false);
            return true;
        case SDLK_z:
            if (сдвиг) вернуть_правку(с, строки);
            else отменить_правку(с, строки);
            return true;
        case SDLK_y:
            вернуть_правку(с, строки);
            return true;
        case SDLK_a:
            с.строка_метки = 0;
            с.знак_метки = 0;
            курсор_в(с, строки, int64_t(строки.size()) - 1, 100000000);
            с.желаемый_знак = с.знак_курсора;
            return true;
        case SDLK_c:
        case SDLK_x:
            if (!есть_выделение(с)) return true;
            положить_в_буфер(выделенный_текст(с, строки));
            if (ключ.sym == SDLK_x) стереть(с, строки, true);
            return true;
        case SDLK_f:
            с.поиск_правки = true;
            пересчитать_поиск(с, строки);
            *следовать = false;
            return true;
        default:
            return false;
    }
}

// The movement keys; Shift extends the selection, any other move drops it,
// Ctrl moves by word or to the text's ends. False for any other key.
bool движение(Состояние& с, const SDL_Keysym& ключ, Тексты& строки) {
    switch (ключ.sym) {
        case SDLK_LEFT: case SDLK_RIGHT: case SDLK_UP: case SDLK_DOWN:
        case SDLK_PAGEUP: case SDLK_PAGEDOWN: case SDLK_HOME: case SDLK_END:
            break;
        default:
            return false;
    }
    if ((ключ.mod & KMOD_SHIFT) != 0) поставить_метку(с);
    else снять_выделение(с);
    const bool по_словам = нажата_вставка(ключ.mod);
    const int64_t строка = с.строка_курсора;
    const std::string& текст = строки[size_t(строка)];
    switch (ключ.sym) {
        case SDLK_LEFT:
            if (с.знак_курсора > 0)
                курсор_в(с, строки, строка, по_словам ? начало_слова(текст, с.знак_курсора) : с.знак_курсора - 1);
            else if (строка > 0) курсор_в(с, строки, строка - 1, 100000000);
            с.желаемый_знак = с.знак_курсора;
            break;
        case SDLK_RIGHT:
            if (с.знак_курсора < длина(строки, строка))
                курсор_в(с, строки, строка, по_словам ? конец_слова(текст, с.знак_курсора) : с.знак_курсора + 1);
            else if (строка < int64_t(строки.size()) - 1) курсор_в(с, строки, строка + 1, 0);
            с.желаемый_знак = с.знак_курсора;
            break;
        case SDLK_UP:
            курсор_в(с, строки, строка - 1, с.желаемый_знак);
            break;
        case SDLK_DOWN:
            курсор_в(с, строки, строка + 1, с.желаемый_знак);
            break;
        case SDLK_PAGEUP:
            курсор_в(с, строки, строка - видимых_ред(), с.желаемый_знак);
            break;
        case SDLK_PAGEDOWN:
            курсор_в(с, строки, строка + видимых_ред(), с.желаемый_знак);
            break;
        case SDLK_HOME:
            if (по_словам) курсор_в(с, строки, 0, 0);
            с.знак_курсора = 0;
            с.желаемый_знак = 0;
            break;
        case SDLK_END:
            if (по_словам) курсор_в(с, строки, int64_t(строки.size()) - 1, 0);
            с.знак_курсора = длина(строки, с.строка_курсора);
            с.желаемый_знак = с.знак_курсора;
            break;
        default:
            break;
    }
    return true;
}

// Keys in the order they are tested; false for a key the editor ignores.
bool клавиша(Состояние& с, const SDL_Keysym& ключ, Тексты& строки) {
    // A match found is scrolled to like any cursor move.
    if (с.поиск_правки && клавиша_поиска(с, ключ, строки))
        return ключ.sym == SDLK_RETURN || ключ.sym == SDLK_KP_ENTER;
    if (ключ.sym == SDLK_ESCAPE) {
        закрыть_правку_с_вопросом(с, строки);
        return false;
    }
    if (нажата_вставка(ключ.mod)) {
        bool следовать = false;
        const bool взято = сочетание(с, ключ, строки, &следовать);
        if (взято) return следовать;
    }
    switch (ключ.sym) {
        case SDLK_RETURN:
            вписать(с, строки, "\n", false);
            return true;
        case SDLK_TAB:
            вписать(с, строки, "\t", false);
            return true;
        case SDLK_BACKSPACE:
            стереть(с, строки, true);
            return true;
        case SDLK_DELETE:
        case SDLK_F3:
            стереть(с, строки, false);
            return true;
        default:
            break;
    }
    return движение(с, ключ, строки);
}

}  // namespace

void нарисовать_правку(Холст& холст, const Состояние& с, const Тексты& строки) {
    залить(холст, Ц_ФОН, 0, 0, 600, 600);
    залить(холст, Ц_ПАНЕЛЬ2, 0, 0, 600, 40);
    залить(холст, Ц_ЛИНИЯ, 0, 39, 600, 1);
    if (с.поиск_правки) {
        залить(холст, Ц_ФОН, ОБЛ_ИСКОМОЕ.x, ОБЛ_ИСКОМОЕ.y, ОБЛ_ИСКОМОЕ.w, ОБЛ_ИСКОМОЕ.h);
        писать(холст, холст.шрифт, "Найти: " + хвост_символов(с.искомое, 24) + "|", 14, 9, Ц_ТЕКСТ);
        писать(холст, холст.шрифт, "совпадений: " + std::to_string(с.совпадений), 316, 9, Ц_ТИХИЙ);
    } else {
        писать(холст, холст.шрифт, обрезать(с.имя_правки, 38) + (с.изменено ? "  ●" : ""), 12, 9,
               Ц_ТЕКСТ);
    }
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Сохранить", ОБЛ_СОХРАНИТЬ, с.изменено ? 1 : 0);
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Закрыть", ОБЛ_ЗАКРЫТЬ, 0);
    залить(холст, Ц_ПАНЕЛЬ, 0, 40, РЕД_ЛЕВО - 6, 530);

    const int64_t строк = int64_t(строки.size());
    const int64_t столбцов = знаков_в_ширину(холст);
    for (int64_t i = 0; i < видимых_ред(); ++i) {
        const int64_t n = с.верх_правки + i;
        if (n < 0 || n >= строк) continue;
        const int64_t y = РЕД_ВЕРХ + i * РЕД_СТРОКА;
        if (n == с.строка_курсора)
            залить(холст, 0x14244A, РЕД_ЛЕВО - 6, y, 600 - РЕД_ЛЕВО + 6, РЕД_СТРОКА);
        полоса_выделения(холст, с, строки, n, y);
        писать_справа(холст, холст.шрифт_моно, std::to_string(n + 1), РЕД_ЛЕВО - 12, y + 1, Ц_ЛИНИЯ);
        const std::string& строка = строки[size_t(n)];
        const int64_t с_байта = байт_знака(строка, с.лево_правки);
        const int64_t до_байта = байт_знака(строка, с.лево_правки + столбцов);
        std::string видно = строка.substr(size_t(с_байта), size_t(до_байта - с_байта));
        // Stray continuation bytes at the line's start hold one column: one mark shows them.
        if (с_байта == 0 && знаков(строка) > длина_символов(строка))
            видно = "\xEF\xBF\xBD" + видно.substr(size_t(байт_знака(строка, 1)));
        писать(холст, холст.шрифт_моно, табы_в_пробелы(видно), РЕД_ЛЕВО, y + 1, Ц_ТЕКСТ);
    }
    // A cursor line scrolled out of view by the wheel has no caret to show;
    // drawn anyway it would land on the title bar or the status bar.
    const int64_t ряд_курсора = с.строка_курсора - с.верх_правки;
    if (ряд_курсора >= 0 && ряд_курсора < видимых_ред())
        залить(холст, Ц_СИНИЙ, РЕД_ЛЕВО + шаг(холст) * (с.знак_курсора - с.лево_правки) / 1000,
               РЕД_ВЕРХ + ряд_курсора * РЕД_СТРОКА, 2, РЕД_СТРОКА);
    полоса_прокрутки(холст, с, строк);
}

int64_t событие_правки(Холст& холст, Состояние& с, const SDL_Event& e, Тексты& строки) {
    с.перерисовать = true;
    if (строки.empty()) return 0;  // nothing is open to edit
    switch (e.type) {
        case SDL_TEXTINPUT:
            if (с.поиск_правки) {
                с.искомое += e.text.text;
                пересчитать_поиск(с, строки);
                break;
            }
            вписать(с, строки, e.text.text, true);
            показать_курсор(холст, с, строки);
            break;
        case SDL_MOUSEWHEEL: {
            с.верх_правки -= 3 * int64_t(e.wheel.y);
            const int64_t верх = int64_t(строки.size()) - видимых_ред();
            if (с.верх_правки > верх) с.верх_правки = верх;
            if (с.верх_правки < 0) с.верх_правки = 0;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            щелчок(холст, с, e.button.x, e.button.y, e.button.clicks == 2, строки);
            break;
        case SDL_MOUSEMOTION:
            if ((e.motion.state & SDL_BUTTON_LMASK) != 0) протяжка(холст, с, e.motion.x, e.motion.y, строки);
            break;
        case SDL_KEYDOWN:
            // A key that closed the editor leaves no cursor to follow.
            if (клавиша(с, e.key.keysym, строки) && с.экран == Экран::правка)
                показать_курсор(холст, с, строки);
            break;
        default:
            break;
    }
    с.перерисовать = true;
    return 0;
}

void закрыть_правку_с_вопросом(Состояние& с, Тексты& строки) {
    if (с.изменено) {
        с.диалог = Диалог::правки;
        с.перерисовать = true;
        return;
    }
    закрыть_редактор(с, строки);
}

int64_t закрыть_окно_с_вопросом(Состояние& с) {
    if (с.экран != Экран::правка || !с.изменено) return 1;
    // Also over a question Escape already opened: its answers now end the
    // program instead of closing the editor.
    с.диалог = Диалог::правки;
    с.вопрос_выхода = true;
    с.перерисовать = true;
    return 0;
}

int64_t событие_вопроса_правки(Состояние& с, const SDL_Event& e, Тексты& строки) {
    // Anything but these keys and buttons (typing, other keys, clicks
    // elsewhere) leaves the question open.
    const bool нажатие = e.type == SDL_MOUSEBUTTONDOWN;
    const int64_t x = нажатие ? e.button.x : -1;
    const int64_t y = нажатие ? e.button.y : -1;
    const SDL_Keycode код = e.type == SDL_KEYDOWN ? e.key.keysym.sym : SDLK_UNKNOWN;
    const bool выйти = с.вопрос_выхода;
    if (код == SDLK_ESCAPE || в_области(x, y, ОБЛ_ПРАВКИ_ОТМЕНА)) {
        закрыть_диалог(с);
        с.вопрос_выхода = false;
    } else if (код == SDLK_RETURN || в_области(x, y, ОБЛ_ДИАЛОГ_ДА)) {
        закрыть_диалог(с);
        с.вопрос_выхода = false;
        // The edits stay open until the server confirms them
        // (довести_сохранение); a save that fails, or cannot start, leaves
        // them here with the reason in the status bar.
        if (сохранить_правку(с, строки))
            с.после_сохранения = выйти ? После_сохранения::выйти : После_сохранения::закрыть;
    } else if (в_области(x, y, ОБЛ_ПРАВКИ_НЕ_СОХРАНЯТЬ)) {
        закрыть_диалог(с);
        с.вопрос_выхода = false;
        с.изменено = false;
        if (выйти) return 1;
        закрыть_редактор(с, строки);
    }
    return 0;
}
