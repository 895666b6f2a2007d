// Actions on entries: new folder, rename or move, delete.
//
// Called by the HTTP layer for POST /api/папка, /api/переместить and
// /api/удалить. Each gives 200 with {"готово":true} or a refusal carrying
// "ошибка". Must not miss: a move never replaces anything (a rename that
// refuses an existing name), the root is never moved or deleted, a folder is
// never moved into itself, and neither action reaches the token file or a
// folder that holds it.
#pragma once

#include <string>

#include "server/reply.h"
#include "server/root.h"

namespace сервер {

// mkdir of the path's last component in its (existing) folder.
Ответ создать_папку(const Корень& корень, const std::string& путь);
// Renames or moves `путь` to `в`; 409 when `в` exists.
Ответ переместить(const Корень& корень, const std::string& путь, const std::string& в);
// Deletes a file, an empty folder, or with `рекурсивно` a folder and everything
// in it; a folder holding anything the server will not remove (the token file,
// a symlink, a FIFO, a socket, a device, another disk) is refused whole.
Ответ удалить(const Корень& корень, const std::string& путь, bool рекурсивно);
// With a trash (trash.h) a delete moves the entry into it whole, refused for
// the same entries, and for what lies on another disk than the trash.
// Renames `имя` in `из` to `новое` in `в` unless that exists: 0 or errno
// (EEXIST, ENOTEMPTY for a name taken).
int переименовать_без_замены(int из, const std::string& имя, int в, const std::string& новое,
                              bool папка);
// Removes the file or the folder with everything in it `имя` inside `папка`,
// stopping at what a recursive delete refuses (EPERM) or once the server
// stops (ECANCELED); 0 or errno.
int удалить_насовсем(const Корень& корень, int папка, const std::string& имя);
// From now on every recursive delete stops at its next entry and answers 503:
// the server is stopping, and a walk over a huge tree must not hold it up.
void прервать_удаления();

}  // namespace сервер
