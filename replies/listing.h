// Folder listing and search replies: the acceptor of job 1 and the browser's
// status line it leaves, the two reply readers that fill the page's entries
// (`Запись`, app/state.h), and the small formatters (size, file time, file
// kind) that other parts reuse.
//
// The frame loop calls `принять_список` every third frame while a listing is
// awaited. The entries keep the server's order; the client never re-sorts.
// Both readers take any bytes: a damaged reply gives fewer or emptier
// entries, never a loop, a read outside the text or a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/state.h"
#include "jobs/outcome.h"

// --- the acceptor -------------------------------------------------------------
// Polls job 1: none while it runs; on its status word applies the reply or
// its failure. While connecting, a reply confirms the connection and a
// failure is the step back to the login screen with the reason.
std::optional<Итог_приёма> принять_список(Состояние& состояние, Записи& записи);

// The status line of the browser: the folder, what the last listing showed
// of the connection ("Подключено" only once a reply confirmed it), and for a
// search the server cut at its cap, how many of its hits are shown.
std::string строка_связи(const Состояние& состояние);

// --- reply readers ------------------------------------------------------------
// Refills the entries from a "СПИСОК1" reply; search form when поиск_ли; gives
// the number of records read.
int64_t разобрать_компактный(const std::string& ответ, Записи& записи,
                             int64_t поиск_ли);
// Refills the entries from a JSON reply (at most 1000 entries, listing form);
// gives the number read, 0 when `записи` is absent.
int64_t разобрать_список(const std::string& ответ, Записи& записи);
// Appends one entry in listing form.
void добавить_запись(Записи& записи, const std::string& имя,
                     int64_t папка, int64_t размер, int64_t время);
// Appends one entry in search form (the path below the folder searched).
void добавить_запись_поиска(Записи& записи, const std::string& путь,
                            int64_t папка, int64_t размер, int64_t время);

// --- field readers ------------------------------------------------------------
// The integer at the JSON path, or 0.
int64_t число_поля(const std::string& json, const std::string& путь);
// The string at the JSON path, or "".
std::string текст_поля(const std::string& json, const std::string& путь);
// The decimal number in `ширина` bytes from `начало`, or 0 (no digits, or the
// field not wholly inside the text).
int64_t число_из_части(const std::string& текст, int64_t начало, int64_t ширина);

// --- kinds and formatters -----------------------------------------------------
// The entry's kind: a folder by its flag, else by the name's ending.
Вид_записи вид_файла(const std::string& имя, int64_t папка);
// True for a name that runs code when opened (by its ending, any letter case).
bool опасное_имя(const std::string& имя);
// "1023 Б", "1,5 КБ", "1023,9 КБ", "2,0 МБ" …: cut to a tenth, never rounded up.
std::string размер_в_текст(int64_t байты);
// A number of tenths with one decimal after a comma: 15 → "1,5".
std::string десятичное(int64_t десятые);
// "ДД.ММ.ГГГГ ЧЧ:ММ" in fixed UTC+3.
std::string дата_файла(int64_t секунды);
