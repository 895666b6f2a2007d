// The trash: deleted entries kept whole until restored, purged or too old.
//
// Opened by main at start, filled by the delete (actions.h), read and
// emptied by the HTTP layer's routes through the workers (offload.h) and by
// its own tidying thread. The trash is one folder on the root's file
// system; each item is two entries in it: "<ид>.data", the deleted file or
// folder itself, moved in by one rename, and "<ид>.meta", its original
// path, deletion time and size, written to "<ид>.meta.tmp", flushed and
// renamed into place.
// Must not miss the order of the steps, which keeps every item whole across
// a kill at any moment: a delete writes the meta before it moves the data
// in, a restore moves the data out before it removes the meta, a purge
// removes the meta before the data. So a meta without its data is a step
// that never happened or is done (removed at start), and data without a
// meta is a purge begun (finished at start); an item with both is in the
// trash, whole.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/reply.h"
#include "server/root.h"

namespace сервер {

// The trash folder's name at the root, when no other is given.
inline constexpr const char* ИМЯ_КОРЗИНЫ = ".undra-trash";

struct Корзина {
    // The folder; -1 until the one at the root is needed: the first delete
    // makes it, so a root nobody deletes from is left as it was. Its device
    // and inode, by which listings leave it out wherever it lies.
    std::atomic<int> fd{-1};
    std::atomic<uint64_t> узел{0};
    uint64_t устройство = 0;
    int корень = -1;               // the root's descriptor, where that folder is made
    int дней = 30;                 // items older than this are purged
    int64_t предел_байт = 0;       // and the oldest past this total; 0: a tenth of the disk
    std::mutex замок;              // one change of an item's entries at a time
    std::condition_variable стоп;  // wakes the tidying thread to end
    bool остановлена = false;
};

// Opens the trash folder `папка`, making it when missing, or ИМЯ_КОРЗИНЫ at
// the root when `папка` is empty and that folder exists; checks it shares
// the root's mount and holds no part of the root, notes it in `корень` and
// clears what a killed server left of a step; gives "" or the reason it
// cannot be used.
std::string открыть_корзину(Корзина& к, Корень& корень, const std::string& папка_корня,
                            const std::string& папка);
// Moves `имя` inside `папка` into the trash as an item from `путь` of
// `байт` bytes; a failure leaves it where it was.
Ответ положить_в_корзину(const Корень& корень, int папка, const std::string& имя,
                         const std::string& путь, int64_t байт, bool папка_ли);
// GET /api/корзина: the items, newest first, `страница` of them.
Ответ список_корзины(const Корень& корень, int64_t страница);
// POST /api/восстановить: the item `ид` back to its path, or to `в` when given.
Ответ восстановить(const Корень& корень, const std::string& ид, const std::string* в);
// POST /api/очистить: the item `ид` purged, or every item when none is given.
Ответ очистить(const Корень& корень, const std::string* ид);
// The tidying thread: at start finishes purges a killed server left, then
// at start and hourly purges the items past the age and the size.
void прибирать_корзину(const Корень& корень);
// Ends прибирать_корзину at its next pause or item.
void перестать_прибирать(Корзина& к);

}  // namespace сервер
