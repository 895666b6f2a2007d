// A page out of a kept order: the entries of one page, each stat'ed afresh.
//
// Called by the folder page request. A page costs the stat of its own
// entries (ЗАПИСЕЙ_НА_СТРАНИЦЕ at most), whatever the folder's size.
// Must not miss: a kept order is only ever a guide: an entry found gone or
// changed marks the page stale (`устарел`), and the caller drops the order
// and reads the folder again.
#pragma once

#include <cstdint>
#include <vector>

#include "server/listing.h"
#include "server/page_cache.h"
#include "server/root.h"

namespace сервер {

struct Страница {
    int64_t всего = 0;
    std::vector<Запись> записи;
    bool устарел = false;  // an entry no longer is what the order was built from
};

// Page `номер` of the open folder in the order `сортировка`, read through
// the kept order `п`; no entries past the last page.
Страница страница_из_порядка(const Корень& корень, int папка, const Порядок_папки& п,
                             Сортировка сортировка, int64_t номер);

}  // namespace сервер
