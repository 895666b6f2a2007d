// Several entries of the page marked at once: Ctrl+click toggles one,
// Shift+click takes the range from the anchor, Ctrl+A the whole page. The
// marks are drawn like the selected row, counted in the status bar, and
// "Удалить" and "Куда" act on all of them as one series of action jobs in
// slot 5, each started when the previous one's reply is in.
//
// The browser input calls the marking routines, the list view asks which
// rows are marked and what to say, the dialogs hand the two confirmations
// here, and the frame loop calls `сверить_отметки` and `принять_серию` every
// frame. Must not miss: `отметки.записи` never holds exactly one entry; a
// selection of one is `выбрано` alone, so the single-entry paths stay as
// they are. Marks are kept by path: a reload of the same listing keeps those
// still listed, another folder, page, sort order or search drops them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/state.h"
#include "jobs/outcome.h"
#include "toolkit/canvas.h"

// --- what is marked -----------------------------------------------------------
// True while two or more entries are marked.
bool отмечено_несколько(const Состояние& состояние);
// Whether the row is drawn as selected: the marked rows, else `выбрано`.
bool строка_выделена(const Состояние& состояние, const Записи& записи, int64_t строка);
// The listing the marks belong to: server, folder, page, sort order, search.
std::string ключ_вида(const Состояние& состояние);
// "1 запись", "3 записи", "5 записей".
std::string число_записей(int64_t количество);
// The status bar's "Выбрано: 3 записи · 12,3 МБ".
std::string строка_отметок(const Состояние& состояние);
// The marked entries' names, ", " between them, for the delete question.
std::string имена_отмеченных(const Состояние& состояние);
// True when a folder is among the marked entries.
bool отмечена_папка(const Состояние& состояние);

// --- marking --------------------------------------------------------------------
// A click on the row with Ctrl (toggle) or Shift (the range from the anchor).
void отметить_щелчком(Состояние& состояние, int64_t строка, bool диапазон, const Записи& записи);
// Ctrl+A: every entry of the page.
void отметить_страницу(Состояние& состояние, const Записи& записи);
// A plain click on the row: no marks, the anchor on that entry.
void выбрать_одну(Состояние& состояние, int64_t строка, const Записи& записи);
// Drops every mark and the anchor.
void снять_отметки(Состояние& состояние);
// Every frame: drops the marks of another listing, and once a reload of the
// same one is shown keeps only the entries it still lists.
void сверить_отметки(Состояние& состояние, const Записи& записи);

// --- acting on them ---------------------------------------------------------------
// A click on the selection panel while several are marked: "Скачать" says
// it cannot yet, "Куда" and "Удалить" open their question.
void щелчок_по_отметкам(Состояние& состояние, int64_t x, int64_t y);
// The delete question (удалить_файл) or the move dialog (куда) for the
// marked entries; any other action does nothing.
void действие_над_отмеченными(Состояние& состояние, Диалог действие);
// Return or the main button of those two dialogs: starts the series.
void подтвердить_серию(Состояние& состояние);
// Every frame: once the reply of the entry in flight is in, counts it and
// starts the next; after the last (or no connection) says how it went and
// reloads the folder once. A refused token is the step to log out, left to
// the frame loop.
std::optional<Итог_приёма> принять_серию(Состояние& состояние);

// --- drawing ------------------------------------------------------------------------
// The selection panel while several are marked: their count and size, and
// "Скачать", "Куда", "Удалить".
void нарисовать_панель_отметок(Холст& холст, const Состояние& состояние);
