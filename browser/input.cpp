// The browser screen's keys, clicks and wheel; see input.h.
//
// Keys and clicks are tested in a fixed order, first match wins, and a match
// whose condition fails lets the test go on to the next. Every change of
// folder, page or sort order goes through browser/folder.h, which resets the
// selection and the scroll and requests the listing. The double-click memory
// (`строка_щелчка`, `кадр_щелчка`) deliberately survives a folder load.
//
// The entry actions that need the dialogs, the downloads and the editor
// (search, new folder, rename, move, delete, download, edit, the run
// question) are not here yet; each has one marked place where its call goes.
#include "browser/input.h"

#include "app/connection.h"
#include "browser/folder.h"
#include "browser/list_view.h"
#include "jobs/requests.h"

namespace {

// --- entries of the page ----------------------------------------------------

int64_t записей(const Целые& числа) { return int64_t(числа.size()) / 4; }

bool запись_есть(int64_t e, const Тексты& тексты, const Целые& числа) {
    return e >= 0 && e < записей(числа) && size_t(5 * e) < тексты.size();
}

bool папка_ли(int64_t e, const Целые& числа) { return числа[size_t(4 * e)] == 1; }

// --- shared actions ---------------------------------------------------------

// F5 and "Обновить": the same folder again (history unchanged, the same page,
// sort and search), and the server facts at once.
void обновить(Состояние& с) {
    перейти(с, с.папка);
    запросить_инфо(с);
}

// Another page or sort order of the folder shown; the caller has set it.
void перечитать(Состояние& с) { перейти_без_истории(с, с.папка); }

// --- keys -------------------------------------------------------------------

void клавиша(Состояние& с, const SDL_Keysym& ключ, const Тексты& тексты, const Целые& числа) {
    const SDL_Keycode код = ключ.sym;
    const int64_t строк = число_строк(с, числа);
    if (код == SDLK_DOWN && с.вид_списка == 1) {
        if (с.выбрано < строк - 1) с.выбрано += 1;
        показать_выбранную(с, строк);
        return;
    }
    if (код == SDLK_UP && с.вид_списка == 1) {
        if (с.выбрано > 0) с.выбрано -= 1;
        показать_выбранную(с, строк);
        return;
    }
    if (код == SDLK_RETURN && с.выбрано >= 0) {
        открыть_строку(с, с.выбрано, тексты, числа);
        return;
    }
    if (код == SDLK_BACKSPACE && !с.папка.empty()) {
        перейти(с, папка_выше(с.папка));
        return;
    }
    if ((код == SDLK_LEFT || код == SDLK_LEFTBRACKET) && мод_истории(ключ.mod)) {
        шаг_назад(с);
        return;
    }
    if ((код == SDLK_RIGHT || код == SDLK_RIGHTBRACKET) && мод_истории(ключ.mod)) {
        шаг_вперёд(с);
        return;
    }
    if (код == SDLK_F5) {
        обновить(с);
        return;
    }
    // The keys of the search and the entry dialogs join here, in this order:
    //   Escape while a search is shown: поиск = "", перейти_без_истории(с, с.папка);
    //   F2: действие_над_выбранным(2); Delete or F3: действие_над_выбранным(5);
    //   F with нажата_вставка: открыть_диалог(с, 4, "", с.поиск).
}

// --- clicks -----------------------------------------------------------------

// Row picking in the list area: a single click selects, the second click on
// the same row within 15 frames opens it. A click never scrolls.
void щелчок_по_строкам(Состояние& с, int64_t y, const Тексты& тексты, const Целые& числа) {
    const int64_t строка = с.прокрутка + (y - СПИСОК_ВЕРХ) / СТРОКА_ВЫС;
    // The strip below the tenth drawn row picks row прокрутка + 10, undrawn
    // but real when it exists.
    if (строка >= число_строк(с, числа)) return;
    if (строка == с.строка_щелчка && с.кадр - с.кадр_щелчка < 16) {
        открыть_строку(с, строка, тексты, числа);
        с.строка_щелчка = -1;
        return;
    }
    с.выбрано = строка;
    с.строка_щелчка = строка;
    с.кадр_щелчка = с.кадр;
}

void щелчок(Состояние& с, int64_t x, int64_t y, const Тексты& тексты, const Целые& числа) {
    // The page arrows are tested first: they react only beyond one page.
    const bool страницы = с.всего_записей > ЗАПИСЕЙ_НА_СТРАНИЦЕ;
    if (в_области(x, y, ОБЛ_ПРЕДЫДУЩАЯ) && страницы && с.страница > 0) {
        с.страница -= 1;
        перечитать(с);
        return;
    }
    if (в_области(x, y, ОБЛ_СЛЕДУЮЩАЯ) && страницы &&
        с.страница < число_страниц(с.всего_записей) - 1) {
        с.страница += 1;
        перечитать(с);
        return;
    }
    if (в_области(x, y, ОБЛ_НАЗАД)) {
        шаг_назад(с);
        return;
    }
    if (в_области(x, y, ОБЛ_ВПЕРЁД)) {
        шаг_вперёд(с);
        return;
    }
    if (в_области(x, y, ОБЛ_ОБНОВИТЬ)) {
        обновить(с);
        return;
    }
    if (в_области(x, y, ОБЛ_ВЫЙТИ)) {
        выйти_из_сервера(с, "");
        return;
    }
    // The toolbar's dialogs join here, in this order:
    //   ОБЛ_НОВАЯ_ПАПКА: открыть_диалог(с, 1, "", "");
    //   ОБЛ_СБРОСИТЬ_ПОИСК while a search is shown: as Escape;
    //   ОБЛ_НАЙТИ while none is: открыть_диалог(с, 4, "", "").
    if (в_области(x, y, ОБЛ_СОРТИРОВКА)) {
        с.сортировка = (с.сортировка + 1) % 6;
        с.страница = 0;
        перечитать(с);
        return;
    }
    const bool выбрана = с.выбрано >= 0 && с.вид_списка == 1;
    if (в_области(x, y, ОБЛ_ОТКРЫТЬ) && выбрана) {
        const int64_t e = с.выбрано - смещение_строк(с);
        // On the ".." row the button does nothing (it is not drawn there).
        if (запись_есть(e, тексты, числа) && папка_ли(e, числа))
            открыть_строку(с, с.выбрано, тексты, числа);
        // A selected file is downloaded here, saved and shown in its folder:
        //   скачать(с, путь_внутри(с, имя), имя_из_пути(имя), размер, 0).
        return;
    }
    // The selection panel's other buttons join here, each while an entry is
    // selected: ОБЛ_ПРАВКА (files only): правка_выбранного; ОБЛ_ИМЯ,
    // ОБЛ_КУДА, ОБЛ_УДАЛИТЬ: действие_над_выбранным(2, 3, 5).
    if (в_области(x, y, ОБЛ_СТРОКИ) && с.вид_списка == 1) щелчок_по_строкам(с, y, тексты, числа);
    // Clicks on the server panel (x ≥ 360) and anywhere else do nothing.
}

}  // namespace

// --- the browser branch -----------------------------------------------------

void событие_браузера([[maybe_unused]] Холст& холст, Состояние& с, const SDL_Event& e,
                      Тексты& тексты_записей, Целые& числа_записей) {
    switch (e.type) {
        case SDL_KEYDOWN:
            клавиша(с, e.key.keysym, тексты_записей, числа_записей);
            break;
        case SDL_MOUSEBUTTONDOWN:  // any button
            щелчок(с, e.button.x, e.button.y, тексты_записей, числа_записей);
            break;
        case SDL_MOUSEWHEEL:  // wherever the mouse is; y > 0 is away from the user
            // Only a shown page scrolls: while the next one loads, the lists
            // still hold the page left behind, whose length would let the
            // new page arrive scrolled past its end.
            if (с.вид_списка != 1) break;
            с.прокрутка -= 2 * int64_t(e.wheel.y);
            ограничить_прокрутку(с, число_строк(с, числа_записей));
            break;
        default:  // text input included: there is no type-to-find
            break;
    }
}

void открыть_строку(Состояние& с, int64_t строка, const Тексты& тексты_записей,
                    const Целые& числа_записей) {
    const int64_t смещение = смещение_строк(с);
    if (смещение == 1 && строка == 0) {
        перейти(с, папка_выше(с.папка));
        return;
    }
    const int64_t e = строка - смещение;
    if (!запись_есть(e, тексты_записей, числа_записей)) return;
    const std::string& имя = тексты_записей[size_t(5 * e)];
    if (папка_ли(e, числа_записей)) {
        перейти(с, путь_внутри(с, имя));
        return;
    }
    // Files join here once downloads and the run question exist:
    //   a program (kind 2, числа_записей[4e + 3]): вопрос = путь_внутри(с, имя),
    //     размер_скачиваемого = size, перерисовать = 1;
    //   any other file: скачать(с, путь_внутри(с, имя), имя_из_пути(имя), size, 1).
    // Until then a file row opens nothing: setting вопрос with no question
    // to answer it would leave the browser deaf to every later event.
}

void показать_выбранную(Состояние& с, [[maybe_unused]] int64_t строк) {
    if (с.выбрано < с.прокрутка) с.прокрутка = с.выбрано < 0 ? 0 : с.выбрано;
    if (с.выбрано >= с.прокрутка + видимых_строк()) с.прокрутка = с.выбрано - видимых_строк() + 1;
}

void ограничить_прокрутку(Состояние& с, int64_t строк) {
    const int64_t верх = строк - видимых_строк() > 0 ? строк - видимых_строк() : 0;
    if (с.прокрутка > верх) с.прокрутка = верх;
    if (с.прокрутка < 0) с.прокрутка = 0;
}

bool мод_истории(int64_t модификаторы) {
    return (модификаторы & (KMOD_LALT | KMOD_RALT | KMOD_LGUI | KMOD_RGUI)) != 0;
}
