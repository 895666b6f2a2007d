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

// Whether `а` comes before `б` in the order `сортировка`. It runs for
// every comparison of a page's sort and of the search's heap: inline.
inline bool раньше(const Запись& а, const Запись& б, Сортировка сортировка) {
    if (а.папка != б.папка) return а.папка;
    auto по_имени = [&](bool вверх) {
        if (а.ключ != б.ключ) return вверх ? а.ключ < б.ключ : а.ключ > б.ключ;
        return вверх ? а.имя < б.имя : а.имя > б.имя;
    };
    switch (сортировка) {
        case Сортировка::имя_вверх: return по_имени(true);
        case Сортировка::имя_вниз: return по_имени(false);
        case Сортировка::размер_вниз:
            if (а.размер != б.размер) return а.размер > б.размер;
            return по_имени(true);
        case Сортировка::размер_вверх:
            if (а.размер != б.размер) return а.размер < б.размер;
            return по_имени(true);
        case Сортировка::дата_вниз:
            if (а.изменён != б.изменён) return а.изменён > б.изменён;
            return по_имени(true);
        case Сортировка::дата_вверх:
            if (а.изменён != б.изменён) return а.изменён < б.изменён;
            return по_имени(true);
    }
    return по_имени(true);  // a number outside the six reads as order 0
}

// The order a kept order is read in, by its number: 1 is 0 read backwards,
// anything else as 0.
inline int класс_порядка(Сортировка сортировка) {
    const int64_t н = static_cast<int64_t>(сортировка);
    return н >= 2 && н <= 5 ? static_cast<int>(н) : 0;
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
