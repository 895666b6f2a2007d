// Several entries marked at once and the series of actions over them; see
// selection.h.
//
// Marks live in `отметки` as paths from the server root with their listed
// size and folder flag, so that a series, and whatever acts on them later,
// needs no page. A series copies them: browsing on while it runs drops the
// marks but not the work. One job at a time in slot 5, like a single
// action, and `идёт_действие` stays set for the whole series so that no
// other action can start in between; a refused token or a lost connection
// ends it at once, since every later entry would fail the same way.
#include "browser/selection.h"

#include <algorithm>
#include <cassert>
#include <set>

#include "browser/actions.h"
#include "browser/dialogs.h"
#include "browser/folder.h"
#include "browser/list_view.h"
#include "jobs/outcome.h"
#include "jobs/requests.h"
#include "replies/listing.h"
#include "toolkit/draw.h"
#include "toolkit/text.h"

namespace {

Отмеченная отметка(const Состояние& с, const Запись& з) {
    return Отмеченная{путь_внутри(с, з.имя), з.размер, з.папка == 1};
}

// The row of the entry at this path on the page shown, or -1.
int64_t строка_пути(const Состояние& с, const Записи& записи, const std::string& путь) {
    for (size_t e = 0; e < записи.size(); ++e)
        if (путь_внутри(с, записи[e].имя) == путь) return int64_t(e) + смещение_строк(с);
    return -1;
}

// Makes the page's entries at these paths the marks, in page order; one
// left becomes the single selection and none leaves `выбрано` as the caller
// set it.
void отметить_пути(Состояние& с, const std::set<std::string>& пути, const Записи& записи) {
    с.отметки.записи.clear();
    for (const Запись& з : записи) {
        Отмеченная о = отметка(с, з);
        if (пути.count(о.путь) != 0) с.отметки.записи.push_back(std::move(о));
    }
    if (с.отметки.записи.size() == 1) {
        с.выбрано = строка_пути(с, записи, с.отметки.записи.front().путь);
        с.отметки.записи.clear();
    }
    с.отметки.вид = ключ_вида(с);
    с.отметки.сверены_на = с.страниц_принято;
    с.перерисовать = true;
}

std::set<std::string> пути_отметок(const Состояние& с) {
    std::set<std::string> пути;
    for (const Отмеченная& о : с.отметки.записи) пути.insert(о.путь);
    return пути;
}

int64_t байт_отмечено(const Состояние& с) {
    int64_t байт = 0;
    for (const Отмеченная& о : с.отметки.записи) байт += std::max<int64_t>(о.размер, 0);
    return байт;
}

bool вопрос_об_отмеченных(Диалог вид) {
    return вид == Диалог::удалить_отмеченные || вид == Диалог::куда_отмеченные;
}

// --- the series -------------------------------------------------------------------

// What the series did: "Удалено: 5 записей", or "Удалено 3 из 5 · не
// получилось: " and the first failure's reason.
std::string итог_серии(const Серия_действий& серия) {
    const char* сделано = серия.действие == "удалить" ? "Удалено" : "Перемещено";
    if (серия.причина.empty()) return std::string(сделано) + ": " + число_записей(серия.удалось);
    return std::string(сделано) + " " + std::to_string(серия.удалось) + " из " +
           std::to_string(серия.всего) + " · не получилось: " + серия.причина;
}

void закончить_серию(Состояние& с) {
    const std::string итог = итог_серии(с.серия);
    с.серия = Серия_действий{};
    с.идёт_действие = false;
    сказать(с, итог);
    // Once for the whole series; the marks still listed stay marked.
    перейти(с, с.папка);
    запросить_инфо(с);
}

// Starts the job of the entry at the front of the queue; a job that cannot
// start ends the series there.
void начать_шаг(Состояние& с) {
    assert(!с.серия.очередь.empty());
    const Отмеченная& о = с.серия.очередь.front();
    const std::string имя = имя_из_пути(о.путь);
    const std::string скрипт =
        с.серия.действие == "удалить"
            ? скрипт_действия(с, "удалить", о.путь, о.папка ? "рекурсивно" : "", о.папка ? "1" : "")
            : скрипт_действия(с, "переместить", о.путь, "в",
                              с.серия.куда.empty() ? имя : с.серия.куда + "/" + имя);
    if (!начать_задание(с, Слот::действие, скрипт, "Не удалось отправить запрос")) {
        с.серия.причина = "не удалось отправить запрос";
        закончить_серию(с);
        return;
    }
    сказать(с, "Выполняю " + std::to_string(с.серия.всего - int64_t(с.серия.очередь.size()) + 1) +
                   " из " + std::to_string(с.серия.всего) + "…");
}

void начать_серию(Состояние& с, const std::string& действие, const std::string& куда) {
    if (с.идёт_действие) {
        сказать(с, "Подожди: предыдущее действие ещё выполняется");
        return;
    }
    с.серия = Серия_действий{действие, куда, с.отметки.записи,
                             int64_t(с.отметки.записи.size()), 0, ""};
    с.идёт_действие = true;
    начать_шаг(с);
}

}  // namespace

// --- what is marked -----------------------------------------------------------

bool отмечено_несколько(const Состояние& с) {
    assert(с.отметки.записи.size() != 1);
    return !с.отметки.записи.empty();
}

bool строка_выделена(const Состояние& с, const Записи& записи, int64_t строка) {
    if (!отмечено_несколько(с)) return строка == с.выбрано;
    const Запись* const з = запись_строки(с, записи, строка);
    if (з == nullptr) return false;
    const std::string путь = путь_внутри(с, з->имя);
    return std::any_of(с.отметки.записи.begin(), с.отметки.записи.end(),
                       [&](const Отмеченная& о) { return о.путь == путь; });
}

std::string ключ_вида(const Состояние& с) {
    return с.адрес + "\n" + с.папка + "\n" + std::to_string(с.страница) + "\n" +
           std::to_string(int64_t(с.сортировка)) + "\n" + с.поиск;
}

std::string число_записей(int64_t количество) {
    return std::to_string(количество) + " " + форма_числа(количество, "запись", "записи", "записей");
}

std::string строка_отметок(const Состояние& с) {
    return "Выбрано: " + число_записей(int64_t(с.отметки.записи.size())) + " · " +
           размер_в_текст(байт_отмечено(с));
}

std::string имена_отмеченных(const Состояние& с) {
    std::string имена;
    for (const Отмеченная& о : с.отметки.записи)
        имена += (имена.empty() ? "" : ", ") + имя_из_пути(о.путь);
    return имена;
}

bool отмечена_папка(const Состояние& с) {
    return std::any_of(с.отметки.записи.begin(), с.отметки.записи.end(),
                       [](const Отмеченная& о) { return о.папка; });
}

// --- marking --------------------------------------------------------------------

void отметить_щелчком(Состояние& с, int64_t строка, bool диапазон, const Записи& записи) {
    const Запись* const з = запись_строки(с, записи, строка);
    if (з == nullptr) return;  // the ".." row is no entry to act on
    const std::string путь = путь_внутри(с, з->имя);
    std::set<std::string> пути;
    if (диапазон) {
        int64_t от = строка_пути(с, записи, с.отметки.якорь);
        if (от < 0) от = с.выбрано >= 0 ? с.выбрано : строка;
        const Запись* const начало = запись_строки(с, записи, от);
        if (начало != nullptr) с.отметки.якорь = путь_внутри(с, начало->имя);
        for (int64_t r = std::min(от, строка); r <= std::max(от, строка); ++r)
            if (const Запись* const в = запись_строки(с, записи, r)) пути.insert(путь_внутри(с, в->имя));
        с.выбрано = строка;
    } else {
        пути = пути_отметок(с);
        // The row selected before the first Ctrl+click is the first mark.
        if (пути.empty())
            if (const Запись* const была = запись_строки(с, записи, с.выбрано))
                пути.insert(путь_внутри(с, была->имя));
        const bool снять = пути.erase(путь) != 0;
        if (!снять) пути.insert(путь);
        с.выбрано = снять ? -1 : строка;
        с.отметки.якорь = путь;
    }
    отметить_пути(с, пути, записи);
}

void отметить_страницу(Состояние& с, const Записи& записи) {
    std::set<std::string> пути;
    for (const Запись& з : записи) пути.insert(путь_внутри(с, з.имя));
    отметить_пути(с, пути, записи);
}

void выбрать_одну(Состояние& с, int64_t строка, const Записи& записи) {
    снять_отметки(с);
    const Запись* const з = запись_строки(с, записи, строка);
    if (з != nullptr) с.отметки.якорь = путь_внутри(с, з->имя);
}

void снять_отметки(Состояние& с) {
    if (!с.отметки.записи.empty()) с.перерисовать = true;
    с.отметки = Отметки{};
}

void сверить_отметки(Состояние& с, const Записи& записи) {
    if (с.отметки.записи.empty()) return;
    if (с.отметки.вид != ключ_вида(с)) {
        снять_отметки(с);
        return;
    }
    // While a page loads the entries are still the old page's. A reload
    // can be asked for and accepted between two of these checks, so a fresh
    // page is told by the count of pages accepted, not by having seen it load.
    if (!с.вид_списка || с.отметки.сверены_на == с.страниц_принято) return;
    // The question names the marks it was opened on; they wait for its answer.
    if (вопрос_об_отмеченных(с.диалог)) return;
    // One left is selected alone; none left keeps what the reload selected.
    отметить_пути(с, пути_отметок(с), записи);
}

// --- acting on them ---------------------------------------------------------------

void щелчок_по_отметкам(Состояние& с, int64_t x, int64_t y) {
    if (в_области(x, y, ОБЛ_ОТКРЫТЬ)) сказать(с, "Несколько записей сразу пока не скачиваю — выбери одну");
    else if (в_области(x, y, ОБЛ_КУДА)) действие_над_отмеченными(с, Диалог::куда);
    else if (в_области(x, y, ОБЛ_УДАЛИТЬ)) действие_над_отмеченными(с, Диалог::удалить_файл);
}

void действие_над_отмеченными(Состояние& с, Диалог действие) {
    if (!с.вид_списка || !отмечено_несколько(с)) return;
    if (действие == Диалог::удалить_файл) открыть_диалог(с, Диалог::удалить_отмеченные, "", "");
    else if (действие == Диалог::куда)
        открыть_диалог(с, Диалог::куда_отмеченные, "", с.папка.empty() ? "/" : с.папка + "/");
}

void подтвердить_серию(Состояние& с) {
    if (с.диалог == Диалог::удалить_отмеченные) {
        закрыть_диалог(с);
        начать_серию(с, "удалить", "");
        return;
    }
    if (с.диалог != Диалог::куда_отмеченные) return;
    // "/" alone is the root; only nothing at all is refused.
    if (обрезать_края(с.текст_диалога).empty()) {
        с.ошибка_диалога = "Введи папку";
        с.перерисовать = true;
        return;
    }
    std::string куда = чистый_путь(с.текст_диалога);
    while (оканчивается(куда, "/")) куда.pop_back();
    закрыть_диалог(с);
    начать_серию(с, "переместить", куда);
}

std::optional<Итог_приёма> принять_серию(Состояние& с) {
    if (с.серия.действие.empty()) return std::nullopt;
    const Итог_задания итог = итог_задания(Слот::действие);
    if (итог.слово == Слово_итога::идёт) return std::nullopt;
    с.перерисовать = true;
    с.серия.очередь.erase(с.серия.очередь.begin());
    if (итог.слово == Слово_итога::токен_не_принят) {
        // The logout the frame loop takes ends the series with the marks.
        с.идёт_действие = false;
        return принять_общий_итог(с, Вид_задания::действие, итог.слово);
    }
    if (итог.слово == Слово_итога::готово) {
        с.серия.удалось += 1;
    } else {
        // With no connection every later entry would fail alike.
        if (итог.слово == Слово_итога::нет_связи) с.серия.очередь.clear();
        if (с.серия.причина.empty()) с.серия.причина = причина_неудачи(итог);
    }
    if (с.серия.очередь.empty()) закончить_серию(с);
    else начать_шаг(с);
    return Итог_приёма{};
}

// --- drawing ------------------------------------------------------------------------

void нарисовать_панель_отметок(Холст& холст, const Состояние& с) {
    писать(холст, холст.шрифт_мелкий, "Выбрано: " + число_записей(int64_t(с.отметки.записи.size())),
           12, 490, Ц_ТЕКСТ);
    писать(холст, холст.шрифт_мелкий, размер_в_текст(байт_отмечено(с)), 12, 508, Ц_ТИХИЙ);
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Скачать", ОБЛ_ОТКРЫТЬ, 0);
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Куда", ОБЛ_КУДА, 0);
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Удалить", ОБЛ_УДАЛИТЬ, 0);
}
