// The records every part of the client shares: the layout constants, the
// one application state `Состояние`, the page's entries and the server
// panel's facts; and the two helpers every part uses: status messages and
// folder paths. No SDL type lives here, so code that draws nothing compiles
// without SDL; the drawing context `Холст` and the palette are the
// toolkit's (toolkit/canvas.h, toolkit/palette.h).
//
// `главная` creates one of each and passes them by reference; nothing copies
// them. Every state field is a 64-bit integer, a flag, one of the closed sets
// below or an owned UTF-8 text that is never absent ("" means none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/listing.h"

// --- layout, logical pixels ---------------------------------------------------
constexpr int64_t СТРОКА_ВЫС = 38;
constexpr int64_t СПИСОК_ВЕРХ = 96;
constexpr int64_t СПИСОК_НИЗ = 484;  // (484 - 96) / 38 = 10 whole rows
constexpr int64_t РЕД_ВЕРХ = 44;
constexpr int64_t РЕД_ЛЕВО = 52;
constexpr int64_t РЕД_СТРОКА = 18;
constexpr int64_t РЕД_МАКС = 524288;  // largest file the editor opens, bytes

using Тексты = std::vector<std::string>;

// --- the entries of the shown page ---------------------------------------------
// An entry's kind, which picks its icon and whether opening it asks first.
enum class Вид_записи : int64_t { файл = 0, папка = 1, программа = 2, архив = 3 };

// One folder entry or search hit, ready to draw and act on; the page is one
// vector of them in the order the server sent them, replaced whole by each
// listing reply (replies/listing.h).
struct Запись {
    std::string имя;                  // as sent; a search hit: its path below the folder searched
    std::string заголовок_строки;     // the row's title: the name cut to 33
    std::string заголовок_панели;     // the selection panel's title: cut to 26
    std::string строка_подробностей;  // the row's detail line
    std::string строка_панели;        // the selection panel's second line: size or "папка"
    int64_t папка = 0;                // folder flag as received: only 1 is a folder
    int64_t размер = 0;               // bytes
    int64_t время = 0;                // modified, Unix seconds
    Вид_записи вид = Вид_записи::файл;  // by name, replies/listing.h

    bool operator==(const Запись&) const = default;
};
using Записи = std::vector<Запись>;

// --- the server panel's facts -------------------------------------------------
// Ready-made lines and bar figures, built whole from one facts reply by
// `собрать_инфо` (replies/server_info.h); the panel draws only these. The
// frame loop holds them as an optional: none until the first reply, and none
// again once the login screen is shown.
struct Сведения {
    std::string хост;             // cut to 18
    std::string ос;               // kept whole: the panel cuts it to its width
    std::string ядро;             // "ядро " + version cut to 24
    std::string память_процент;   // "75%", "—"
    std::string память_занято;    // "занято " + size
    std::string память_свободно;  // "свободно " + size + " из " + size
    std::string диск_процент;
    std::string диск_занято;
    std::string диск_свободно;
    std::string процессор;        // cut to 27
    std::string ядер;             // "4 ядра"
    std::string нагрузка;         // "нагрузка " + the averages as sent
    std::string работает;         // uptime, "1 д 1 ч"
    std::string подкачка;         // "подкачки нет" or "подкачка " + used + " из " + total
    // The two bars, bytes.
    int64_t байт_памяти_занято = 0;
    int64_t байт_памяти_всего = 0;
    int64_t байт_диска_занято = 0;
    int64_t байт_диска_всего = 0;

    int64_t число_ядер = 0;       // the load line's colour is its share of them
    bool есть_история = false;    // the server keeps its facts' history ("история":true)

    bool operator==(const Сведения&) const = default;
};

// One moment of the server's facts: Unix seconds on the server's clock, the
// 1-minute load average, bytes of memory and of disk in use.
struct Образец_истории {
    int64_t время = 0;
    double нагрузка = 0;
    int64_t память = 0;
    int64_t диск = 0;

    bool operator==(const Образец_истории&) const = default;
};

// The screen shown; the numbers are the ones the settings and tests use.
// One undoable edit of the editor's text: in the lines from `первая` joined
// by "\n", the bytes `было` from byte `начало` became `стало`.
struct Шаг_правки {
    int64_t первая = 0;
    int64_t начало = 0;
    std::string было;
    std::string стало;
    int64_t строка_до = 0, знак_до = 0;
    int64_t строка_после = 0, знак_после = 0;
    bool набор = false;  // typed characters, which the next typed ones of a word join
};

enum class Экран : int64_t { вход = 0, обзор = 1, правка = 2 };

// The focused field of the login screen.
enum class Поле_входа : int64_t { адрес = 0, токен = 1 };

// The open dialog (browser/dialogs.h): none, the browser's kinds 1–6, and the
// editor's two questions about unsaved edits (editor/view.h, editor/kept.h).
enum class Диалог : int64_t {
    нет = 0,
    папка = 1,
    имя = 2,
    куда = 3,
    поиск = 4,
    удалить_файл = 5,
    удалить_папку = 6,
    правки = 7,   // unsaved edits: save, drop or stay
    возврат = 8,  // kept edits offered back
    удалить_отмеченные = 9,  // delete every marked entry
    куда_отмеченные = 10,    // move every marked entry into one folder
};

// What a download is for (jobs/download.h).
enum class Цель_скачивания : int64_t {
    сохранить = 0,  // kept in the cache and shown in its folder
    открыть = 1,    // opened with the desktop's default application
    правка = 2,     // checked to be text, for the editor
};

// What a confirmed save of the editor does next: nothing, close the
// editor ("Сохранить и закрыть"), or end the program (the same answer after
// the window was closed).
enum class После_сохранения { ничего = 0, закрыть = 1, выйти = 2 };

// --- several entries marked at once (browser/selection.h) ---
// One marked entry: what acting on it needs without the page it was on.
struct Отмеченная {
    std::string путь;   // from the server root
    int64_t размер = 0; // as listed; a folder's is what the server lists (undra-server: 0)
    bool папка = false;
};
// The marks made with Ctrl, Shift and Ctrl+A. Never exactly one entry: a
// selection of one is `выбрано` alone, drawn and acted on as always.
struct Отметки {
    std::vector<Отмеченная> записи;  // in page order
    std::string якорь;   // the entry last clicked, where a Shift range starts; "" none
    std::string вид;     // the listing they were made on: another one clears them
    int64_t сверены_на = 0;  // the страниц_принято of the page they were last checked against
};
// One action over the marked entries, sent one job after another in slot 5.
struct Серия_действий {
    std::string действие;              // "удалить" or "переместить"; "" when none runs
    std::string куда;                  // a move's target folder
    std::vector<Отмеченная> очередь;   // the entry in flight first, then the rest
    int64_t всего = 0;
    int64_t удалось = 0;
    std::string причина;               // the first failure's reason; "" none yet
};

struct Состояние {
    Экран экран = Экран::вход;
    Поле_входа поле_входа = Поле_входа::адрес;
    std::string адрес;
    std::string токен;
    std::string ошибка_входа;
    std::string папка;            // relative to the server root; "" is the root
    int64_t выбрано = -1;
    int64_t прокрутка = 0;        // never negative
    std::string сообщение;
    int64_t кадр_сообщения = 0;
    bool ждём_список = false;
    bool ждём_инфо = false;
    bool идёт_скачивание = false;
    bool подключение = false;
    bool нет_связи = false;           // true after a listing that got no reply at all
    std::string ответ_инфо;
    std::string инфо_на;          // "ЧЧ:ММ" of the facts shown; "" before the first
    bool инфо_устарело = false;       // true while refreshes fail: the facts shown are old
    int64_t кадр_инфо = 0;
    // The facts over the last hour (replies/server_history.h), oldest first:
    // the server's own history once it came, and a sample of every facts
    // reply since login.
    std::vector<Образец_истории> история;
    bool ждём_истории = false;
    bool история_запрошена = false;  // asked once a login
    int64_t сдвиг_истории = 0;       // the server's clock minus ours, from its history
    std::string скачиваемое;
    int64_t размер_скачиваемого = 0;
    int64_t скачано = 0;          // bytes of its ".part" file at the last look, shown beside the stripe
    Цель_скачивания цель_скачивания = Цель_скачивания::сохранить;
    std::string вопрос;
    int64_t размер_вопроса = 0;   // listed size of that program: a running download keeps its own
    int64_t мышь_x = 0;
    int64_t мышь_y = 0;
    int64_t кадр_щелчка = 0;
    int64_t строка_щелчка = -1;
    int64_t кадр = 0;
    bool вид_списка = false;      // a page of the folder or search is shown
    int64_t страниц_принято = 0;  // pages accepted so far: tells a fresh page from the one checked
    std::string ошибка_списка;
    std::string имя_сервера;
    std::string заголовок_папки;
    std::string строка_статуса;
    bool перерисовать = true;
    bool идёт_загрузка = false;
    std::string загружаемое;
    int64_t страница = 0;         // 250 entries a page
    int64_t всего_записей = 0;
    Сортировка сортировка = Сортировка::имя_вверх;
    std::string поиск;
    bool поиск_обрезан = false;       // true when the server kept only the first всего_записей hits
    Диалог диалог = Диалог::нет;
    std::string текст_диалога;
    std::string цель_диалога;
    std::string хвост_диалога;
    std::string ошибка_диалога;   // the dialog's own refusal ("Введи имя"), shown inside it
    bool идёт_действие = false;
    std::string итог_действия;
    std::string путь_правки;
    std::string имя_правки;
    std::string копия_правки;
    int64_t строка_курсора = 0;
    int64_t знак_курсора = 0;
    int64_t желаемый_знак = 0;
    int64_t верх_правки = 0;
    int64_t лево_правки = 0;
    bool изменено = false;
    bool возврат_каретки = false;
    bool идёт_сохранение = false;
    int64_t счёт_правок = 0;      // changes to the editor's text since it opened
    int64_t правка_сохранения = 0;  // счёт_правок when the save in flight started
    // Files opened in the editor so far, and which of them the save in
    // flight writes: a save outlives its editor when another file opens.
    int64_t открытий_правки = 0;
    int64_t открытие_сохранения = 0;
    // The editor's selection runs from this mark to the cursor; none while
    // the mark's line is -1. Undo and redo of the open file, newest last.
    int64_t строка_метки = -1;
    int64_t знак_метки = 0;
    std::vector<Шаг_правки> отмены;
    std::vector<Шаг_правки> повторы;
    bool протяжка_правки = false;  // the left button went down in the text: a drag selects
    bool поиск_правки = false;  // the editor's find line is open
    std::string искомое;
    int64_t совпадений = 0;     // its matches in the whole text
    std::string история_назад;    // folder paths, each ending in "\n"
    std::string история_вперёд;
    // The focused text field's caret: a login field or the dialog's input.
    int64_t знаков_после_курсора = 0;  // characters after the caret; 0 is the end
    bool поле_выделено = false;            // true after Ctrl+A: typing replaces the field
    // The list: letters typed to jump to a name, and what to select once the
    // listing asked for arrives.
    std::string набрано;
    int64_t кадр_набора = 0;           // when the last of them was typed
    std::string путь_после_действия;   // where the action in flight leaves its entry
    std::string выбрать_путь;          // that entry's path, selected when it is listed
    int64_t выбрать_строку = -1;       // or a row, clamped to the last one; -1 none

    // --- edits that must outlive a close, a quit or a logout ---
    После_сохранения после_сохранения = После_сохранения::ничего;  // what the save in flight ends in
    bool вопрос_выхода = false;   // the unsaved-edits question was asked by closing the window
    std::string заметка_входа;    // where kept edits lie, shown on the login screen

    // --- several entries at once ---
    Отметки отметки;
    Серия_действий серия;
};

// Posts a status-bar message: the first 80 characters (and "…"), stamped
// with the current frame; asks for a redraw.
void сказать(Состояние& состояние, const std::string& текст);
// Empty a shared list, leaving it reusable.
void очистить_тексты(Тексты& список);

// --- folder paths ---------------------------------------------------------------
// Relative to the server root, components joined by "/", no "/" at either
// end; the root is "".
// The entry's path from the root: the name alone at the root, else папка/name.
std::string путь_внутри(const Состояние& состояние, const std::string& имя);
// The path without its last component; "" when it has no "/".
std::string папка_выше(const std::string& путь);
// The last component (after the last "/"); the whole path when it has no "/".
std::string имя_из_пути(const std::string& путь);
