// Downloads and uploads: files streamed out, bodies streamed into place.
//
// Called by the HTTP layer for GET /api/скачать and PUT /api/загрузить. An
// upload is a record that lives for one request: начать_загрузку checks the
// target and opens a temporary file beside it, принять_часть is fed the body
// as it arrives, закончить_загрузку either moves the finished file into
// place or removes every trace of it.
// Must not miss: nothing reaches the target's name until the whole body has
// arrived, its length matched, and the file was flushed; without overwrite the
// final rename refuses an existing name, so of two racing uploads one wins
// and the other gets 409, and neither can leave half a file under the name.
// With If-Match the file under the name is looked at a last time just before
// the rename: only a change within the microseconds between that look and
// the rename can still be overwritten unseen (no rename can compare and swap).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "server/reply.h"
#include "server/root.h"

namespace сервер {

// 2 GiB: the largest body an upload may carry unless the server is told otherwise.
inline constexpr int64_t НАИБОЛЬШАЯ_ЗАГРУЗКА = int64_t(1) << 31;

// Files of at most this size are read whole and sent from memory.
inline constexpr int64_t МАЛЫЙ_ФАЙЛ = 32 << 10;

struct Скачивание {
    // The status and head lines; the body too for a small file or a refusal.
    Ответ ответ;
    int fd = -1;            // a larger file, open to be sent from
    int64_t начало = 0;     // the bytes of fd to send
    int64_t длина = 0;
};

struct Загрузка {
    Ответ ответ = {0, "", ""};  // статус 0 while the upload goes on
    int папка = -1;         // the target's folder
    int fd = -1;            // the temporary file
    std::string имя;
    std::string временное;
    bool перезаписать = false;
    std::string если_совпадает;  // the If-Match value; "" for none
    int64_t ожидаем = -1;   // the Content-Length; -1 for a chunked body
    int64_t предел = НАИБОЛЬШАЯ_ЗАГРУЗКА;
    int64_t получено = 0;
    int64_t записано = 0;
    int64_t сброшено = 0;   // bytes handed to write-back so far
    std::vector<char> буфер;
    size_t в_буфере = 0;
};

// Opens a regular file for GET /api/скачать, or reads it when it is small;
// `диапазон` and `если_тот_же` are the Range and If-Range values ("" when
// absent). The reply carries the file's ETag and Last-Modified: 200 for the
// whole file, 206 with Content-Range for a part, 416 for a range past the end.
Скачивание открыть_для_скачивания(const Корень& корень, const std::string& путь,
                                  std::string_view диапазон = "",
                                  std::string_view если_тот_же = "");
// The checks of an upload that need no body: 0 when it may go on, else the refusal.
Ответ проверить_загрузку(const Корень& корень, const std::string& путь, bool перезаписать,
                         int64_t длина, int64_t предел);
// Checks again and opens the temporary file; ответ.статус is not 0 when refused.
// A non-empty `если_совпадает` (If-Match) must match the file under the name,
// now and again right before the final rename, or the upload gets 412.
Загрузка начать_загрузку(const Корень& корень, const std::string& путь, bool перезаписать,
                         int64_t длина, int64_t предел, std::string_view если_совпадает = "");
// Takes the next piece of the body; false stops the transfer (too large, disk failing).
bool принять_часть(Загрузка& з, const char* данные, size_t длина);
// Finishes: flush, check, rename (201 with the new file's ETag) or clean up;
// `целиком` is false for a cut body.
Ответ закончить_загрузку(Загрузка& з, bool целиком);
// Walks the whole root and removes the temporaries of uploads a killed server
// left (its own names only, unlocked, owned by this user); stops early when
// `хватит` is set. Gives how many it removed.
int64_t убрать_брошенные_загрузки(int корень, const std::atomic<bool>& хватит);

}  // namespace сервер
