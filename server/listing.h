// Folder pages and name searches, in the compact "СПИСОК1" form or as JSON.
//
// Called by the HTTP layer for GET /api/файлы and /api/поиск. A page holds
// at most 250 entries; folders always come before files, whatever the order.
// A page asked for compact whose entries do not fit its fixed fields (a size
// of 10^12 bytes or more, a hit's path over 999 bytes) is answered as JSON.
// Only folders and regular files are shown: symlinks, devices, FIFOs, upload
// temporaries and the token file are left out, so every listed entry is one
// the other operations accept.
// Must not miss: ordering by name reads no inode at all (the kernel's d_type
// is enough), and only the entries of the page are stat'ed afterwards; that is
// what makes a page of a 100 000-entry folder cheaper than `find -printf`.
// The order of a folder of more than one page is kept for its later pages
// while the folder is unchanged (page_cache.h).
// Names, in the orders by name and as the tie-break of the others, go as
// people read them: letters of any case alike, "ё" right after "е" and
// before "ж" (not equal to "е"), and a run of ASCII digits by the value of
// its number, of any length ("f2" before "f10", "f007" beside "f7"). Names
// equal so far ("Файл" and "файл", "f07" and "f7") go by their bytes, so
// every order is total: "F7", "f07", "f7". Order 1 is order 0 backwards,
// entry for entry, folders still first. A search's hits go the same way by
// their paths.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/reply.h"
#include "server/root.h"
#include "wire/listing.h"

namespace сервер {

struct Запись {
    std::string имя;     // a name, or in a search the path below the folder searched
    std::string ключ;    // what the name is ordered by (ключ_имени, listing_fold.h)
    bool папка = false;
    int64_t размер = 0;
    int64_t изменён = 0;
};

// What the request asks for: folder, page, order 0..5, reply form.
struct Запрос_списка {
    std::string путь;
    int64_t страница = 0;
    Сортировка сортировка = Сортировка::имя_вверх;
    bool компактный = false;
};

// GET /api/файлы: one page of a folder.
Ответ страница_папки(const Корень& корень, const Запрос_списка& запрос);
// The same page, unless it needs a big folder read whole (no kept order of
// it holds, and it takes long): then nothing, for a worker to do.
std::optional<Ответ> страница_если_быстро(const Корень& корень, const Запрос_списка& запрос);
// GET /api/поиск: names holding `что` (any case, "е" and "ё" alike) in the
// folder and below it; at most 100 000 hits, a cut search marked in the reply.
// The walk stops soon after `прервать` is set (the client went away) and
// gives 503 then.
Ответ поиск(const Корень& корень, const Запрос_списка& запрос, const std::string& что,
            const std::atomic<bool>& прервать);
// The same search, never stopped.
Ответ поиск(const Корень& корень, const Запрос_списка& запрос, const std::string& что);

}  // namespace сервер
