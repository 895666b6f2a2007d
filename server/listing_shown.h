// What a folder shows: which names are listed, and an entry's size and time.
//
// Called by the ordering, the paging, the search and the two requests.
// Only folders and regular files are shown (listing.h): symlinks, devices,
// FIFOs, upload temporaries, the trash folder and the token file are left out.
// Must not miss: an entry is checked again by lstat when its page is made
// (дополнить), so one swapped for a symlink after the folder was read is
// still left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "server/folder_read.h"
#include "server/listing.h"
#include "server/root.h"

namespace сервер {

// 1 for a folder, 0 for a file, -1 for what is never shown.
int вид_имени(const Корень& корень, int папка, dev_t устройство, const Имя_в_папке& и);

inline int64_t время_изменения(const struct stat& о) { return static_cast<int64_t>(о.st_mtim.tv_sec); }

// Size and time from lstat; false when the entry is gone or is no longer
// what the listing said (a symlink swapped in, the token file linked in).
bool дополнить(const Корень& корень, int папка, const char* имя, Запись& з);

// Whether a part of the path is a name never shown, or the path lies in the trash.
bool скрытый_путь(const Корень& корень, const std::vector<std::string>& части);

}  // namespace сервер
