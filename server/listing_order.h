// Ordering: the comparison of two entries in each of the six orders, and a
// whole folder read and sorted into an order to keep (page_cache.h).
//
// Called by the paging, the search and the folder page request. Order 1 is
// order 0 backwards, so it is kept as order 0 (класс_порядка); orders 2..5
// go by size or time first, the name breaking ties.
// Must not miss: folders always come before files, and every order is total
// (names equal as keys go by their bytes), so a page boundary never splits
// or repeats an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/stat.h>

#include "server/listing.h"
#include "server/page_cache.h"
#include "server/root.h"

namespace сервер {

// Whether `а` comes before `б` in the order `сортировка` (0..5). It runs for
// every comparison of a page's sort and of the search's heap: inline.
inline bool раньше(const Запись& а, const Запись& б, int сортировка) {
    if (а.папка != б.папка) return а.папка;
    auto по_имени = [&](bool вверх) {
        if (а.ключ != б.ключ) return вверх ? а.ключ < б.ключ : а.ключ > б.ключ;
        return вверх ? а.имя < б.имя : а.имя > б.имя;
    };
    switch (сортировка) {
        case 1: return по_имени(false);
        case 2:
            if (а.размер != б.размер) return а.размер > б.размер;
            return по_имени(true);
        case 3:
            if (а.размер != б.размер) return а.размер < б.размер;
            return по_имени(true);
        case 4:
            if (а.изменён != б.изменён) return а.изменён > б.изменён;
            return по_имени(true);
        case 5:
            if (а.изменён != б.изменён) return а.изменён < б.изменён;
            return по_имени(true);
        default: return по_имени(true);
    }
}

// The order a kept order is read in: 1 is 0 read backwards, anything else as 0.
inline int класс_порядка(int сортировка) {
    return сортировка >= 2 && сортировка <= 5 ? сортировка : 0;
}

struct Построенный_порядок {
    std::shared_ptr<Порядок_папки> порядок;  // null when the folder could not be read
    int код = 0;
    size_t прочитано = 0;                    // entries read, shown or not
};

// Reads the open folder whole and orders it for the order `класс`.
Построенный_порядок построить_порядок(const Корень& корень, int папка, const struct stat& о_папки,
                                      int класс);

}  // namespace сервер
