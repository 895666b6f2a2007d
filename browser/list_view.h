// The browser screen's drawing: the header, the list column (title bar,
// toolbar, rows, scroll thumb), the selection panel under it and the status
// bar with its transfer stripe.
//
// The frame loop calls the four `нарисовать_…` routines on the browser screen
// in the order список, выбранное, (server panel), шапка, статус; the status
// bar is also drawn under the editor. They read the state and the page's entries
// and change nothing. The browser input hit-tests the very `Область`
// constants and row rectangles declared here: a control moves by changing it
// here, once, for both.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.h"
#include "toolkit/area.h"
#include "wire/listing.h"

// --- areas of the window -------------------------------------------------------
constexpr Область ОБЛ_ШАПКА{0, 0, 600, 40};
constexpr Область ОБЛ_СПИСОК{0, 40, 360, 530};  // list column background
constexpr Область ОБЛ_ЗАГОЛОВОК{0, 40, 360, 26};
constexpr Область ОБЛ_ПАНЕЛЬ_КНОПОК{0, 67, 360, 28};
constexpr Область ОБЛ_ВЫБРАННОЕ{0, 484, 360, 86};
constexpr Область ОБЛ_СТАТУС{0, 570, 600, 30};
// The download's figures end here, 8 px left of the transfer stripe at 440.
constexpr int64_t ЛЕВЕЕ_ПОЛОСЫ = 432;

// --- controls: drawn here, clicked in the browser input ------------------------
constexpr Область ОБЛ_ОБНОВИТЬ{432, 7, 84, 26};
constexpr Область ОБЛ_ВЫЙТИ{524, 7, 66, 26};
constexpr Область ОБЛ_НАЗАД{8, 42, 26, 22};             // "<"
constexpr Область ОБЛ_ВПЕРЁД{38, 42, 26, 22};           // ">"
constexpr Область ОБЛ_ПРЕДЫДУЩАЯ{232, 42, 26, 22};      // "«", only beyond one page
constexpr Область ОБЛ_СЛЕДУЮЩАЯ{326, 42, 26, 22};       // "»", only beyond one page
constexpr Область ОБЛ_НОВАЯ_ПАПКА{8, 70, 78, 22};
constexpr Область ОБЛ_НАЙТИ{92, 70, 70, 22};            // while no search is shown
constexpr Область ОБЛ_СБРОСИТЬ_ПОИСК{92, 70, 118, 22};  // while a search is shown
constexpr Область ОБЛ_СОРТИРОВКА{250, 70, 100, 22};
// The selection panel's buttons, drawn only while an entry is selected.
constexpr Область ОБЛ_ОТКРЫТЬ{8, 532, 80, 30};  // "Открыть" for a folder, "Скачать" for a file
constexpr Область ОБЛ_ПРАВКА{94, 532, 62, 30};  // files only
constexpr Область ОБЛ_ИМЯ{162, 532, 48, 30};
constexpr Область ОБЛ_КУДА{216, 532, 52, 30};
constexpr Область ОБЛ_УДАЛИТЬ{274, 532, 66, 30};
// Where a click picks a row: the rows' height, stopping short of the scroll
// thumb at x 354.
constexpr Область ОБЛ_СТРОКИ{0, 96, 354, 388};

// --- row arithmetic --------------------------------------------------------------
// Whole rows that fit between СПИСОК_ВЕРХ and СПИСОК_НИЗ: 10.
int64_t видимых_строк();
// 1 when a ".." row precedes the entries (below the root, no search shown).
int64_t смещение_строк(const Состояние& состояние);
// Entries of the page plus the ".." row.
int64_t число_строк(const Состояние& состояние, const Записи& записи);
// The entry on the row (the ".." row counted), or null for the ".." row or a
// row past the page.
const Запись* запись_строки(const Состояние& состояние, const Записи& записи, int64_t строка);
// Number of listing pages for the folder's total, at least 1 for a non-empty one.
int64_t число_страниц(int64_t всего_записей);
// The rectangle of the i-th drawn row (0 … 9), whatever row it shows.
Область область_строки(int64_t i);
// The scroll thumb for n rows scrolled to `прокрутка`; zero height when all
// rows fit.
Область ползунок(int64_t n, int64_t прокрутка);
// The moving segment of the transfer stripe at this frame.
Область полоса_передачи(int64_t кадр);
// A running download's figures, "44,7 МБ из 51,0 МБ"; "" for an upload or an
// unknown size.
std::string ход_скачивания(const Состояние& состояние);
// The sort button's label for the mode; "Имя ↑" for an unknown one.
std::string подпись_сортировки(Сортировка сортировка);

// --- drawing ----------------------------------------------------------------------
// Header: title, server name, "Обновить" and "Выйти".
void нарисовать_шапку(Холст& холст, const Состояние& состояние);
// List column: title bar with arrows and pages, toolbar, rows or the body's
// message, scroll thumb.
void нарисовать_список(Холст& холст, const Состояние& состояние, const Записи& записи);
// Selection panel: the selected entry and its buttons, the marked entries'
// count and theirs, or the two hints.
void нарисовать_выбранное(Холст& холст, const Состояние& состояние,
                          const Записи& записи);
// Status bar: the message or the status line (on the browser, with several
// entries marked, their count and size in its place), and while a transfer
// runs the download's figures ending at ЛЕВЕЕ_ПОЛОСЫ and the stripe; the
// left text is then cut with "…" to end short of them.
void нарисовать_статус(Холст& холст, const Состояние& состояние);
// A 26 × 22 arrow button at (x, y): a plain button when enabled, greyed and
// without outline or hover otherwise.
void стрелка(Холст& холст, const Состояние& состояние, const std::string& надпись, int64_t x,
             int64_t y, int64_t включена);
// The 24 × 24 icon of an entry kind (replies/listing.h) at (x, y).
void иконка(Холст& холст, int64_t x, int64_t y, Вид_записи вид);
