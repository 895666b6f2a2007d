// The private data folder in the user's home: its paths, its creation with
// owner-only rights, the settings file, the authorization header file, and
// the single-quote escaping every shell command of the client uses.
//
// Called at start-up (reading the saved address and token), on connecting,
// and before every request (the header file). The token lives only in the
// settings and header files, both 0600 inside a 0700 folder that belongs to
// this user and is no link; anything else is refused and nothing secret is
// written. It never stands on a command line or in a job script, and each
// token file is replaced by one rename, so a running job reads either the
// old header or the new one and a failed write leaves the old file whole.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/slots.h"

struct Состояние;

// The text with every "'" turned into "'\''"; the caller puts it between quotes.
std::string для_оболочки(const std::string& текст);
// The text quoted for the shell: "'" + для_оболочки(текст) + "'".
std::string в_кавычках(const std::string& текст);
// HOME; without one XDG_RUNTIME_DIR, else a private folder made once for
// this process.
std::string домашняя();
// домашняя() + "/.undra-проводник".
std::string папка_данных();
// The settings file: two lines, "адрес=…" and "токен=…".
std::string путь_настроек();
// The authorization header file that curl reads with "-H @".
std::string путь_заголовка();
// "задача" and the slot's number: the stem of the slot's files in any
// client's slot folder.
std::string основа_слота(Слот слот);
// задача<слот>.<вид> ("sh", "out", "err", "done") in this process's own
// slot folder (instance.h), so two windows never share a slot.
std::string путь_слота(Слот слот, const std::string& вид);
// The cache folder of downloads and edits.
std::string папка_кэша();
// The whole file into `текст` (the settings file at start-up, the slot files);
// false when it cannot be opened or read.
bool прочитать_файл(const std::string& путь, std::string& текст);
// The whole text into путь + ".tmp" (owner-only, never through a link),
// flushed to the disk when `на_диск`, then renamed over путь; true only when
// every byte was written and the file took its place. On failure the ".tmp"
// goes and whatever stood at путь stays as it was.
bool записать_файл_целиком(const std::string& путь, const std::string& текст, bool на_диск);
// Creates the data folder and the cache folder with mode 0700.
void подготовить_папки();
// The value after "ключ=" at the start of a line, trimmed; "" when absent.
std::string значение_ключа(const std::string& текст, const std::string& ключ);
// "" when the data folder is ours alone (a real folder, owned by this user,
// mode 0700); otherwise what is wrong, to tell the user.
std::string помеха_папки();
// Writes адрес and токен as typed into the settings file (0600); "" when
// saved, else the reason nothing was written.
std::string сохранить_настройки(const Состояние& состояние);
// Deletes the settings file and the header file.
void забыть_токен();
// True when the text holds a control byte (below 0x20, or 0x7F): in a token
// it would add header lines of its own to every request.
bool есть_управляющие(const std::string& текст);
// Rewrites the header file with the trimmed token, through ".tmp" and a
// rename; "" when written, else the reason (a token with a control byte, a
// data folder not ours alone, a failed write), and the old header stays.
std::string записать_заголовок(const Состояние& состояние);
