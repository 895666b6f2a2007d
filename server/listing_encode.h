// The two reply forms of a page or a search: the compact "СПИСОК1" text and JSON.
//
// Called by the two requests. The compact form's fields are those of
// wire/listing.h, the client's reader's own.
// Must not miss: a page whose entries do not all fit the compact form's
// fixed fields goes out as JSON, whole; no entry is cut or dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "server/listing.h"
#include "server/reply.h"

namespace сервер {

// The reply: compact when asked for and every entry fits, JSON otherwise;
// `обрезано` marks a search cut at its cap.
Ответ ответ_списка(int64_t всего, bool обрезано, const std::vector<Запись>& страница,
                   bool компактный);

}  // namespace сервер
