// The editor screen; see view.h.
//
// Rows are РЕД_СТРОКА high from РЕД_ВЕРХ, characters шаг_моно thousandths of
// a pixel wide from РЕД_ЛЕВО; a click maps back through the same arithmetic,
// truncating, so it lands before the character it hits. Every move goes
// through `курсор_в`, which clamps, and then `показать_курсор`, which
// scrolls the view to the cursor.
#include "editor/view.h"

#include "browser/dialogs.h"
#include "editor/buffer.h"
#include "editor/save.h"
#include "toolkit/clipboard.h"
#include "toolkit/draw.h"
#include "toolkit/text.h"

namespace {

constexpr int64_t НИЗ_ТЕКСТА = 570;  // the status bar starts here

int64_t шаг(const Холст& холст) { return холст.шаг_моно < 1 ? 8000 : холст.шаг_моно; }

int64_t длина(const Тексты& строки, int64_t индекс) {
    return длина_символов(строки[size_t(индекс)]);
}

void полоса_прокрутки(Холст& холст, const Состояние& с, int64_t строк) {
    if (строк <= видимых_ред()) return;
    const int64_t область = НИЗ_ТЕКСТА - РЕД_ВЕРХ;
    int64_t высота = область * видимых_ред() / строк;
    if (высота < 24) высота = 24;
    const int64_t верх = РЕД_ВЕРХ + (область - высота) * с.верх_правки / (строк - видимых_ред());
    залить_скругл(холст, Ц_ЛИНИЯ, 594, верх, 4, высота, 2);
}

void щелчок(Холст& холст, Состояние& с, int64_t x, int64_t y, Тексты& строки) {
    if (в_области(x, y, ОБЛ_СОХРАНИТЬ)) {
        сохранить_правку(с, строки);
        return;
    }
    if (в_области(x, y, ОБЛ_ЗАКРЫТЬ)) {
        закрыть_правку_с_вопросом(с, строки);
        return;
    }
    if (y < РЕД_ВЕРХ || y >= НИЗ_ТЕКСТА || x < РЕД_ЛЕВО - 6) return;
    const int64_t строка = с.верх_правки + (y - РЕД_ВЕРХ) / РЕД_СТРОКА;
    const int64_t знак =
        x >= РЕД_ЛЕВО ? с.лево_правки + (x - РЕД_ЛЕВО) * 1000 / шаг(холст) : с.лево_правки;
    курсор_в(с, строки, строка, знак);
    с.желаемый_знак = с.знак_курсора;
    показать_курсор(холст, с, строки);
}

// Keys in the order they are tested; false for a key the editor ignores.
bool клавиша(Состояние& с, const SDL_Keysym& ключ, Тексты& строки) {
    const int64_t строка = с.строка_курсора;
    switch (ключ.sym) {
        case SDLK_ESCAPE:
            закрыть_правку_с_вопросом(с, строки);
            return false;
        case SDLK_s:
            if (нажата_вставка(ключ.mod)) сохранить_правку(с, строки);
            return false;
        case SDLK_v: {
            if (!нажата_вставка(ключ.mod)) return false;
            // Untrimmed: the insertion drops what a line cannot hold.
            вставить_в_правку(с, строки, буфер_как_есть());
            return true;
        }
        case SDLK_RETURN:
            вставить_в_правку(с, строки, "\n");
            return true;
        case SDLK_TAB:
            вставить_в_правку(с, строки, "\t");
            return true;
        case SDLK_BACKSPACE:
            удалить_назад(с, строки);
            return true;
        case SDLK_DELETE:
        case SDLK_F3:
            удалить_вперёд(с, строки);
            return true;
        case SDLK_LEFT:
            if (с.знак_курсора > 0) курсор_в(с, строки, строка, с.знак_курсора - 1);
            else if (строка > 0) курсор_в(с, строки, строка - 1, 100000000);
            с.желаемый_знак = с.знак_курсора;
            return true;
        case SDLK_RIGHT:
            if (с.знак_курсора < длина(строки, строка)) курсор_в(с, строки, строка, с.знак_курсора + 1);
            else if (строка < int64_t(строки.size()) - 1) курсор_в(с, строки, строка + 1, 0);
            с.желаемый_знак = с.знак_курсора;
            return true;
        case SDLK_UP:
            курсор_в(с, строки, строка - 1, с.желаемый_знак);
            return true;
        case SDLK_DOWN:
            курсор_в(с, строки, строка + 1, с.желаемый_знак);
            return true;
        case SDLK_PAGEUP:
            курсор_в(с, строки, строка - видимых_ред(), с.желаемый_знак);
            return true;
        case SDLK_PAGEDOWN:
            курсор_в(с, строки, строка + видимых_ред(), с.желаемый_знак);
            return true;
        case SDLK_HOME:
            с.знак_курсора = 0;
            с.желаемый_знак = 0;
            return true;
        case SDLK_END:
            с.знак_курсора = длина(строки, строка);
            с.желаемый_знак = с.знак_курсора;
            return true;
        default:
            return false;
    }
}

}  // namespace

void нарисовать_правку(Холст& холст, const Состояние& с, const Тексты& строки) {
    залить(холст, Ц_ФОН, 0, 0, 600, 600);
    залить(холст, Ц_ПАНЕЛЬ2, 0, 0, 600, 40);
    залить(холст, Ц_ЛИНИЯ, 0, 39, 600, 1);
    писать(холст, холст.шрифт, обрезать(с.имя_правки, 38) + (с.изменено ? "  ●" : ""), 12, 9,
           Ц_ТЕКСТ);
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
        писать_справа(холст, холст.шрифт_моно, std::to_string(n + 1), РЕД_ЛЕВО - 12, y + 1, Ц_ЛИНИЯ);
        const std::string& строка = строки[size_t(n)];
        const int64_t с_байта = смещение_символа(строка, с.лево_правки);
        const int64_t до_байта = смещение_символа(строка, с.лево_правки + столбцов);
        писать(холст, холст.шрифт_моно,
               табы_в_пробелы(строка.substr(size_t(с_байта), size_t(до_байта - с_байта))), РЕД_ЛЕВО,
               y + 1, Ц_ТЕКСТ);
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
            вставить_в_правку(с, строки, e.text.text);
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
            щелчок(холст, с, e.button.x, e.button.y, строки);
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
