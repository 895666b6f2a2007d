// The private data folder in the user's home: its paths, its creation with
// owner-only rights, the settings file, the authorization header file, and
// the single-quote escaping every shell command of the client uses.
//
// Called at start-up (reading the saved address and token), on connecting,
// and before every request (the header file). The token lives only in the
// settings and header files, both 0600 inside a 0700 folder; it never stands
// on a command line or in a job script, and the header file is replaced by
// one rename so a running job reads either the old line or the new one.
#pragma once

#include <cstdint>
#include <string>

struct Состояние;

// The text with every "'" turned into "'\''"; the caller puts it between quotes.
std::string для_оболочки(const std::string& текст);
// The text quoted for the shell: "'" + для_оболочки(текст) + "'".
std::string в_кавычках(const std::string& текст);
// HOME, or "/tmp" when it is unset or empty.
std::string домашняя();
// домашняя() + "/.undra-проводник".
std::string папка_данных();
// The settings file: two lines, "адрес=…" and "токен=…".
std::string путь_настроек();
// The authorization header file that curl reads with "-H @".
std::string путь_заголовка();
// задача<слот>.<вид> in the data folder ("sh", "out", "err", "done").
std::string путь_слота(int64_t слот, const std::string& вид);
// The cache folder of downloads and edits.
std::string папка_кэша();
// The whole file into `текст` (the settings file at start-up, the slot files);
// false when it cannot be opened or read.
bool прочитать_файл(const std::string& путь, std::string& текст);
// Creates the data folder and the cache folder with mode 0700.
void подготовить_папки();
// The value after "ключ=" at the start of a line, trimmed; "" when absent.
std::string значение_ключа(const std::string& текст, const std::string& ключ);
// Writes адрес and токен as typed into the settings file (0600).
void сохранить_настройки(const Состояние& состояние);
// Deletes the settings file and the header file.
void забыть_токен();
// Rewrites the header file with the trimmed token, through ".tmp" and a rename.
void записать_заголовок(const Состояние& состояние);
