// Validators and conditions of transfers: ETag, Last-Modified, Range, If-Range, If-Match.
//
// Used by transfer.cpp for GET /api/скачать and PUT /api/загрузить. Every
// routine here works on a stat record the caller already holds, so a
// request pays no system call for its validators.
// Must not miss: the ETag is a strong validator,
//   "INODE-SIZE-SECONDS.NANOSECONDS"
// of the file's inode number, size and modification time, each in lower-case
// hex. Any write through the file changes its mtime (to the nanosecond where
// the file system keeps it), a rename over the name changes its inode; a
// file written twice within one clock tick to the same size, or one whose
// mtime was set back by hand, keeps its tag.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace сервер {

// What a Range header asks of a file of a given size.
enum class Вид_куска {
    весь,        // no range, or one the server does not serve in parts: 200, the whole file
    кусок,       // one satisfiable range: 206
    вне_файла,   // a single range that starts past the end: 416
};

struct Кусок {
    Вид_куска вид = Вид_куска::весь;
    int64_t начало = 0;
    int64_t длина = 0;   // of the part sent; the whole size for весь
};

// The file's ETag, quotes included.
std::string метка_файла(const struct stat& о);
// The file's modification time as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string дата_http(std::time_t когда);
// The part of a file of `размер` bytes that the Range header `диапазон` names
// ("" when absent). One range of the forms N-, N-M and -K is served; a list
// of ranges, another unit or a malformed value gives the whole file.
Кусок разобрать_диапазон(std::string_view диапазон, int64_t размер);
// True when an If-Range value lets a range through: the file's own ETag, or
// its Last-Modified date while that date is a strong validator (the file was
// last changed at least a second before `сейчас`).
bool тот_же_файл(std::string_view если, const struct stat& о, std::time_t сейчас);
// True when the If-Match value `если` allows a write over the file: "*" or a
// list holding its ETag (strong comparison, so W/ tags never match).
// `о` is null when nothing is under the name, and then nothing matches.
bool совпадает_метка(std::string_view если, const struct stat* о);

}  // namespace сервер
