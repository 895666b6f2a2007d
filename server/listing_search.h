// The search walk: names holding a query in a folder and everything below it.
//
// Called by the search request. The walk keeps only the hits up to the end
// of the page asked for, in a bounded heap, and counts the rest.
// Must not miss: the walk is breadth first, each folder opened by its name
// from its parent's descriptor (O_NOFOLLOW), so it is linear in the depth
// and a symlink planted anywhere below is never entered.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/listing.h"
#include "server/root.h"

namespace сервер {

// The walk counts this many hits, the first it meets (breadth first, each
// folder in the order the kernel lists it); one hit more ends the walk and
// marks the reply as cut.
constexpr size_t НАХОДОК_НЕ_БОЛЕЕ = 100000;

struct Находки {
    int64_t всего = 0;
    bool обрезано = false;     // more hits exist than were counted
    bool прервано = false;
    std::vector<Запись> лучшие;  // the first hits of the order, up to the page's end, sorted
};

// Searches the open folder `откуда` for `что`, keeping the first `держать`
// hits of the order `сортировка`; `прочитано` counts the names read.
// Stops soon after `прервать` is set.
Находки искать(const Корень& корень, int откуда, const std::string& что, Сортировка сортировка,
               size_t держать, const std::atomic<bool>& прервать, size_t& прочитано);

}  // namespace сервер
