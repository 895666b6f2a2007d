// Server facts for GET /api/сервер: host, system, memory, disk, processor, uptime.
//
// Called by the HTTP layer on every request (the client asks every 5 seconds),
// so every figure is read afresh from the running system: uname, /proc and
// statvfs of the served root. A figure that cannot be read is 0 or "".
#pragma once

#include <cstdint>
#include <string>

#include "server/history.h"

namespace сервер {

// The JSON object with every key the client's panel reads, and "корзина",
// which says whether deletes go to the trash (clients read keys by name, so
// one that knows no trash passes it by).
std::string сведения_json(int корень, bool корзина);
// The figures the history keeps, taken now and stamped with `время`.
Образец замер(int корень, int64_t время);

}  // namespace сервер
