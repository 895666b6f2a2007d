// Folder orders kept between page requests, and the watch that says when one went stale.
//
// Called by the listing only (listing.cpp, listing_order.cpp, listing_page.cpp).
// Paging through a big folder asks for the same order again and again;
// reading and sorting the folder costs far more than the page itself, so
// the sorted order is kept, keyed by the folder's device, inode and order,
// and reused while nothing in the folder changed. A change is seen through
// one inotify watch per kept folder (entries created, deleted, moved,
// written or given new times), and the folder's own mtime and ctime are
// checked beside it.
// Must not miss: the watch is set before the folder is read, and an order is
// kept only when no event came between setting the watch and saving it, so
// a change racing the read can never leave a stale order behind.
//
// Cost: names (with a NUL) plus 4 bytes an entry, 12 in orders by size or
// date (and 16 more a file with several links, of which at most МНОГОСВЯЗНЫХ).
// Bound: at most ХРАНИТЬ_БАЙТ in all and ХРАНИТЬ_ПОРЯДКОВ orders, the least
// recently used dropped first; an order unused for ХРАНИТЬ_СЕКУНД is dropped
// and the freed memory handed back to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace сервер {

inline constexpr size_t ХРАНИТЬ_БАЙТ = 192u << 20;
inline constexpr size_t ХРАНИТЬ_ПОРЯДКОВ = 64;
inline constexpr int ХРАНИТЬ_СЕКУНД = 60;
inline constexpr size_t МНОГОСВЯЗНЫХ = 1000;

// Texts with their NULs in pieces (one for each reader of a folder), each
// addressed by one offset over the pieces laid end to end.
struct Куски {
    std::vector<std::vector<char>> куски;
    std::vector<uint32_t> начала;  // the offset each piece starts at
    const char* адрес(uint32_t где) const {
        size_t к = начала.size() - 1;
        while (где < начала[к]) --к;
        return куски[к].data() + (где - начала[к]);
    }
};

// One folder read whole and ordered: folders first, then files.
struct Порядок_папки {
    Куски имена;                     // every shown name with its NUL, as the folder was read
    std::vector<uint32_t> папки;     // where each folder's name starts, in the order
    std::vector<uint32_t> файлы;     // where each file's name starts, in the order
    std::vector<int64_t> значения;   // orders by size or date: each file's value, as sorted
    // Files with more than one link, in the orders by size or date: a write
    // through a name in another folder reaches no watch on this one, so
    // these are stat'ed on every page.
    struct Многосвязный {
        uint32_t имя;
        int64_t значение;
    };
    std::vector<Многосвязный> многосвязные;
    // Orders by date keep folders unordered: a folder's time changes with
    // what is inside it, which no watch on this folder reports.
    bool папки_упорядочены = true;
};

// Which kept order a request may use; `класс` is the order (0, 2..5).
struct Ключ_порядка {
    dev_t устройство = 0;
    ino_t узел = 0;
    int класс = 0;
};

// The watch on a folder as it was just before it was read.
struct Отметка_наблюдения {
    int наблюдение = -1;   // -1: no watch could be set, so nothing is kept
    uint64_t изменений = 0;
};

// Sets (or finds) the watch on the open folder; call before reading it.
Отметка_наблюдения начать_наблюдение(int папка);
// The kept order of the folder `о` (its fstat) when nothing changed since it
// was read. An order found stale is dropped and `устарел` set; its watch is
// left on, and the caller must take a mark and save (even nothing) to settle it.
std::shared_ptr<const Порядок_папки> найти_порядок(const Ключ_порядка& ключ,
                                                   const struct stat& о, bool& устарел);
// Keeps the order unless the folder changed since the mark or it is over the bound.
void сохранить_порядок(const Ключ_порядка& ключ, const struct stat& о,
                       const Отметка_наблюдения& отметка,
                       std::shared_ptr<const Порядок_папки> порядок);
// Drops the kept order: one of its entries was found changed. Its watch is
// left on as by найти_порядок, for the caller to settle.
void забыть_порядок(const Ключ_порядка& ключ);
// The memory an order holds.
size_t байт_порядка(const Порядок_папки& порядок);
// How many orders are kept and their bytes, for the tests.
struct Сводка_хранения {
    size_t порядков = 0;
    size_t байт = 0;
};
Сводка_хранения сводка_хранения();

}  // namespace сервер
