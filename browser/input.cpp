// The browser screen's keys, clicks and wheel; see input.h.
//
// Keys and clicks are tested in a fixed order, first match wins, and a match
// whose condition fails lets the test go on to the next. Every change of
// folder, page or sort order goes through browser/folder.h, which resets the
// selection and the scroll and requests the listing. The double-click memory
// (`строка_щелчка`, `кадр_щелчка`) deliberately survives a folder load.
//
// Opening a file row downloads it into the cache and opens it, except for a
// program, which first asks the run question; everything that changes the
// server goes through a dialog (browser/dialogs.h). Letters typed within a
// second of each other spell the start of a name to jump to.
#include "browser/input.h"

#include <algorithm>

#include "browser/dialogs.h"
#include "browser/folder.h"
#include "browser/list_view.h"
#include "browser/selection.h"
#include "jobs/download.h"
#include "jobs/requests.h"
#include "replies/listing.h"
#include "toolkit/clipboard.h"
#include "toolkit/text.h"

namespace {

// --- entries of the page ----------------------------------------------------

// The selected entry, or null for the ".." row, no selection or a list not
// shown.
const Запись* выбранная_запись(const Состояние& с, const Записи& записи) {
    return с.вид_списка ? запись_строки(с, записи, с.выбрано) : nullptr;
}

// --- shared actions ---------------------------------------------------------

// F5 and "Обновить": the same folder again (history unchanged, the same page,
// sort and search), and the server facts at once.
void обновить(Состояние& с) {
    перейти(с, с.папка);
    запросить_инфо(с);
}

// Another page or sort order of the folder shown; the caller has set it.
void перечитать(Состояние& с) { перейти_без_истории(с, с.папка); }

// Escape and "Сбросить поиск": the folder's plain listing from its first
// page; the search's page may lie past the folder's last one.
void сбросить_поиск(Состояние& с) {
    с.поиск = "";
    с.страница = 0;
    перечитать(с);
}

// PageUp and PageDown: a screen of rows; at the first or last row they turn
// to the previous or next page, whose last or first entry is then selected.
void листать(Состояние& с, int64_t шаг, int64_t строк) {
    const bool страницы = с.всего_записей > ЗАПИСЕЙ_НА_СТРАНИЦЕ;
    if (шаг > 0 && с.выбрано >= строк - 1 && страницы &&
        с.страница < число_страниц(с.всего_записей) - 1) {
        с.страница += 1;
        перечитать(с);
        с.выбрать_строку = смещение_строк(с);
        return;
    }
    if (шаг < 0 && с.выбрано <= 0 && страницы && с.страница > 0) {
        с.страница -= 1;
        перечитать(с);
        с.выбрать_строку = ЗАПИСЕЙ_НА_СТРАНИЦЕ;  // past any page's last row
        return;
    }
    if (строк == 0) return;
    с.выбрано = std::clamp<int64_t>(с.выбрано + шаг * видимых_строк(), 0, строк - 1);
    показать_выбранную(с, строк);
}

// A typed letter: the next row whose name starts with the letters typed so
// far. A first letter looks from the row after the selection, and so does
// one letter typed again and again ("ааа" steps through the names with
// "а"); a longer start looks from the selected row itself, which may still
// match.
void к_имени(Состояние& с, const std::string& буквы, const Записи& записи) {
    if (с.кадр - с.кадр_набора > 30) с.набрано = "";
    с.набрано += буквы;
    с.кадр_набора = с.кадр;
    std::string начало = в_нижнем(с.набрано);
    const std::string первая = часть_текста(начало, 0, смещение_символа(начало, 1));
    std::string повтор;
    for (int64_t k = 0; k < длина_символов(начало); ++k) повтор += первая;
    const bool одна_буква = повтор == начало;
    if (одна_буква) начало = первая;
    const int64_t строк = число_строк(с, записи);
    const int64_t от = одна_буква ? с.выбрано + 1 : std::max<int64_t>(с.выбрано, 0);
    for (int64_t i = 0; i < строк; ++i) {
        const int64_t строка = (от + i) % строк;
        const Запись* const з = запись_строки(с, записи, строка);
        // A search hit's name is a path; the row shows its last part.
        if (з == nullptr || !начинается(в_нижнем(имя_из_пути(з->имя)), начало)) continue;
        с.выбрано = строка;
        показать_выбранную(с, строк);
        return;
    }
}

// --- keys -------------------------------------------------------------------

void клавиша(Состояние& с, const SDL_Keysym& ключ, const Записи& записи) {
    const SDL_Keycode код = ключ.sym;
    const int64_t строк = число_строк(с, записи);
    if (код == SDLK_DOWN && с.вид_списка) {
        if (с.выбрано < строк - 1) с.выбрано += 1;
        показать_выбранную(с, строк);
        return;
    }
    if (код == SDLK_UP && с.вид_списка) {
        if (с.выбрано > 0) с.выбрано -= 1;
        показать_выбранную(с, строк);
        return;
    }
    if ((код == SDLK_PAGEDOWN || код == SDLK_PAGEUP) && с.вид_списка) {
        листать(с, код == SDLK_PAGEDOWN ? 1 : -1, строк);
        return;
    }
    if ((код == SDLK_HOME || код == SDLK_END) && с.вид_списка && строк > 0) {
        с.выбрано = код == SDLK_HOME ? 0 : строк - 1;
        показать_выбранную(с, строк);
        return;
    }
    if (код == SDLK_RETURN && с.выбрано >= 0) {
        открыть_строку(с, с.выбрано, записи);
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
    if (код == SDLK_ESCAPE && !с.поиск.empty()) {
        сбросить_поиск(с);
        return;
    }
    if (код == SDLK_F2) {
        действие_над_выбранным(с, Диалог::имя, записи);
        return;
    }
    if (код == SDLK_DELETE || код == SDLK_F3) {
        действие_над_выбранным(с, Диалог::удалить_файл, записи);
        return;
    }
    if (код == SDLK_a && нажата_вставка(ключ.mod) && с.вид_списка) {
        отметить_страницу(с, записи);
        return;
    }
    if (код == SDLK_f && нажата_вставка(ключ.mod)) открыть_диалог(с, Диалог::поиск, "", с.поиск);
}

// --- clicks -----------------------------------------------------------------

// Row picking in the list area: a single click selects, the second click on
// the same row within 15 frames opens it; with Ctrl or Shift held it marks
// instead and counts towards no double click. A click never scrolls.
void щелчок_по_строкам(Состояние& с, int64_t y, int64_t мод, const Записи& записи) {
    const int64_t строка = с.прокрутка + (y - СПИСОК_ВЕРХ) / СТРОКА_ВЫС;
    // The strip below the tenth drawn row picks row прокрутка + 10, undrawn
    // but real when it exists.
    if (строка >= число_строк(с, записи)) return;
    if ((мод & KMOD_SHIFT) != 0 || нажата_вставка(мод)) {
        отметить_щелчком(с, строка, (мод & KMOD_SHIFT) != 0, записи);
        с.строка_щелчка = -1;
        return;
    }
    if (строка == с.строка_щелчка && с.кадр - с.кадр_щелчка < 16) {
        открыть_строку(с, строка, записи);
        с.строка_щелчка = -1;
        return;
    }
    выбрать_одну(с, строка, записи);
    с.выбрано = строка;
    с.строка_щелчка = строка;
    с.кадр_щелчка = с.кадр;
}

Намерение_браузера щелчок(Состояние& с, int64_t x, int64_t y, int64_t мод, const Записи& записи) {
    // The page arrows are tested first: they react only beyond one page.
    const bool страницы = с.всего_записей > ЗАПИСЕЙ_НА_СТРАНИЦЕ;
    if (в_области(x, y, ОБЛ_ПРЕДЫДУЩАЯ) && страницы && с.страница > 0) {
        с.страница -= 1;
        перечитать(с);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_СЛЕДУЮЩАЯ) && страницы &&
        с.страница < число_страниц(с.всего_записей) - 1) {
        с.страница += 1;
        перечитать(с);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_НАЗАД)) {
        шаг_назад(с);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_ВПЕРЁД)) {
        шаг_вперёд(с);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_ОБНОВИТЬ)) {
        обновить(с);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_ВЫЙТИ)) return Намерение_браузера::выйти;
    if (в_области(x, y, ОБЛ_НОВАЯ_ПАПКА)) {
        открыть_диалог(с, Диалог::папка, "", "");
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_СБРОСИТЬ_ПОИСК) && !с.поиск.empty()) {
        сбросить_поиск(с);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_НАЙТИ) && с.поиск.empty()) {
        открыть_диалог(с, Диалог::поиск, "", "");
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_СОРТИРОВКА)) {
        с.сортировка = Сортировка{(int64_t(с.сортировка) + 1) % ЧИСЛО_ПОРЯДКОВ};
        с.страница = 0;
        перечитать(с);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_ВЫБРАННОЕ) && отмечено_несколько(с) && с.вид_списка) {
        щелчок_по_отметкам(с, x, y);
        return Намерение_браузера::нет;
    }
    const bool выбрана = с.выбрано >= 0 && с.вид_списка;
    if (в_области(x, y, ОБЛ_ОТКРЫТЬ) && выбрана) {
        // On the ".." row the button does nothing (it is not drawn there).
        const Запись* const з = выбранная_запись(с, записи);
        if (з == nullptr) return Намерение_браузера::нет;
        if (з->папка == 1) {
            открыть_строку(с, с.выбрано, записи);
        } else {
            // Saved to the cache and shown in its folder, programs included:
            // nothing is run.
            скачать(с, путь_внутри(с, з->имя), имя_из_пути(з->имя), з->размер, Цель_скачивания::сохранить);
        }
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_ПРАВКА) && выбрана) {
        const Запись* const з = выбранная_запись(с, записи);
        if (з != nullptr && з->папка != 1) {
            правка_выбранного(с, записи);
            return Намерение_браузера::нет;
        }
    }
    if (в_области(x, y, ОБЛ_ИМЯ) && выбрана) {
        действие_над_выбранным(с, Диалог::имя, записи);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_КУДА) && выбрана) {
        действие_над_выбранным(с, Диалог::куда, записи);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_УДАЛИТЬ) && выбрана) {
        действие_над_выбранным(с, Диалог::удалить_файл, записи);
        return Намерение_браузера::нет;
    }
    if (в_области(x, y, ОБЛ_СТРОКИ) && с.вид_списка) щелчок_по_строкам(с, y, мод, записи);
    // Clicks on the server panel (x ≥ 360) and anywhere else do nothing.
    return Намерение_браузера::нет;
}

}  // namespace

// --- the browser branch -----------------------------------------------------

Намерение_браузера событие_браузера([[maybe_unused]] Холст& холст, Состояние& с,
                                    const SDL_Event& e, Записи& записи) {
    // A key that moves the selection leaves one row selected, as a plain
    // click does.
    const int64_t было_выбрано = с.выбрано;
    switch (e.type) {
        case SDL_KEYDOWN:
            клавиша(с, e.key.keysym, записи);
            if (с.выбрано != было_выбрано) снять_отметки(с);
            break;
        case SDL_MOUSEBUTTONDOWN:  // any button; the event carries no modifiers
            return щелчок(с, e.button.x, e.button.y, SDL_GetModState(), записи);
        case SDL_MOUSEWHEEL:  // wherever the mouse is; y > 0 is away from the user
            // Only a shown page scrolls: while the next one loads, the entries
            // are still the page left behind, whose length would let the
            // new page arrive scrolled past its end.
            if (!с.вид_списка) break;
            с.прокрутка -= 2 * int64_t(e.wheel.y);
            ограничить_прокрутку(с, число_строк(с, записи));
            break;
        case SDL_TEXTINPUT:
            if (с.вид_списка) к_имени(с, e.text.text, записи);
            if (с.выбрано != было_выбрано) снять_отметки(с);
            break;
        default:
            break;
    }
    return Намерение_браузера::нет;
}

void открыть_строку(Состояние& с, int64_t строка, const Записи& записи) {
    const int64_t смещение = смещение_строк(с);
    if (смещение == 1 && строка == 0) {
        перейти(с, папка_выше(с.папка));
        return;
    }
    const Запись* const з = запись_строки(с, записи, строка);
    if (з == nullptr) return;
    const std::string путь = путь_внутри(с, з->имя);
    if (з->папка == 1) {
        перейти(с, путь);
        return;
    }
    if (з->вид == Вид_записи::программа) {
        с.вопрос = путь;
        с.размер_вопроса = з->размер;
        с.перерисовать = true;
        return;
    }
    // A search hit's name is a path below the folder: the local copy takes
    // only its last component.
    скачать(с, путь, имя_из_пути(путь), з->размер, Цель_скачивания::открыть);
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

void правка_выбранного(Состояние& с, const Записи& записи) {
    const Запись* const з = выбранная_запись(с, записи);
    if (з == nullptr || з->папка == 1) return;
    if (з->размер > РЕД_МАКС) {
        сказать(с, ФАЙЛ_НЕ_ДЛЯ_ПРАВКИ);
        return;
    }
    const std::string путь = путь_внутри(с, з->имя);
    скачать(с, путь, имя_из_пути(путь), з->размер, Цель_скачивания::правка);
}

void действие_над_выбранным(Состояние& с, Диалог действие, const Записи& записи) {
    if (отмечено_несколько(с)) {
        действие_над_отмеченными(с, действие);
        return;
    }
    const Запись* const з = выбранная_запись(с, записи);
    if (з == nullptr) return;
    const std::string путь = путь_внутри(с, з->имя);
    if (действие == Диалог::имя) открыть_диалог(с, Диалог::имя, путь, имя_из_пути(путь));
    else if (действие == Диалог::куда) открыть_диалог(с, Диалог::куда, путь, путь);
    else if (з->папка == 1) открыть_диалог(с, Диалог::удалить_папку, путь, "");
    else открыть_диалог(с, Диалог::удалить_файл, путь, "");
}

void выбрать_ожидаемую(Состояние& с, const Записи& записи) {
    if (!с.вид_списка || (с.выбрать_путь.empty() && с.выбрать_строку < 0)) return;
    const int64_t строк = число_строк(с, записи);
    if (с.выбрать_строку >= 0 && строк > 0) с.выбрано = std::min(с.выбрать_строку, строк - 1);
    for (size_t e = 0; !с.выбрать_путь.empty() && e < записи.size(); ++e)
        if (путь_внутри(с, записи[e].имя) == с.выбрать_путь)
            с.выбрано = int64_t(e) + смещение_строк(с);
    с.выбрать_путь = "";
    с.выбрать_строку = -1;
    показать_выбранную(с, строк);
}

bool мод_истории(int64_t модификаторы) {
    return (модификаторы & (KMOD_LALT | KMOD_RALT | KMOD_LGUI | KMOD_RGUI)) != 0;
}
