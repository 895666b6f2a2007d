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
// From now on every recursive delete stops at its next entry and answers 503:
// the server is stopping, and a walk over a huge tree must not hold it up.
void прервать_удаления();

}  // namespace сервер
