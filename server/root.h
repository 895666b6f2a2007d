// The served root and the entries the server keeps to itself.
//
// Built once by the HTTP layer at start and read by every handler. Three kinds
// of entry never show and are never touched through the interface: the
// temporary files of uploads in flight (names starting with ПРЕФИКС_ЧАСТИ),
// the trash folder with everything in it (trash.h), and the token file: its path below the root, whatever lies there, and the
// file the token was last read from, recognised by device and inode wherever
// it lies, under any of its hard-link names. A rotated token file is a new
// inode at the same path: the path refuses it until the watch (token.h) has
// read it and its inode is known.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "server/paths.h"
#include "server/reply.h"
#include "server/token.h"

namespace сервер {

// Uploads stream into "<prefix><random>-<check>" beside their target until
// renamed; every name with the prefix is hidden and refused, but only those
// with a right check are ever swept away (transfer.h).
inline constexpr const char* ПРЕФИКС_ЧАСТИ = ".undra-part-";

struct Корзина;

struct Корень {
    int fd = -1;
    // The token in force and its file's device and inode; none when null.
    const Надзор_токена* токен = nullptr;
    // The token file's components below the root, empty when it lies outside.
    std::vector<std::string> путь_токена;
    // The trash, none when null, and its folder's components below the
    // root (empty when it lies outside).
    Корзина* корзина = nullptr;
    std::vector<std::string> путь_корзины;
};

// Opens the root folder and notes where the token file is; `ошибка` says why not.
struct Открытый_корень {
    Корень корень;
    std::string ошибка;
};
Открытый_корень открыть_корень(const std::string& папка);
// The absolute path with every symlink and ".." resolved; "" when it does not exist.
std::string настоящий_путь(const std::string& путь);
// The components of `путь` below the folder `папка`, both resolved to
// their real paths; empty when it does not lie below it.
std::vector<std::string> части_под_корнем(const std::string& папка, const std::string& путь);
// Notes the watched token and the token file's place below the root.
void отметить_токен(Корень& корень, const std::string& папка, const std::string& файл_токена,
                    const Надзор_токена& надзор);
// The entry a write names: its folder open, its own name, what is there now.
struct Цель {
    Ответ отказ = {0, "", ""};        // статус 0 when the entry may be acted on
    int папка = -1;                   // to be closed by the caller
    std::string имя;
    std::vector<std::string> части;
    bool есть = false;                // something exists under the name
    struct stat свойства {};          // its lstat when it exists
};

// The refusal of a path that names an entry (never the root) by its text
// alone: bad paths, upload temporaries, the trash, the token file's path;
// статус 0 when none applies.
Ответ отказ_по_пути(const Корень& корень, const Разбор_пути& р);
// Checks a path that names an entry (never the root) and opens its folder.
// Refuses bad paths, upload temporaries, symlinks and the token file (403):
// its path whatever lies there, and the file itself under any name.
Цель найти_цель(const Корень& корень, const std::string& путь);
// Closes the folder of a target.
void отпустить(Цель& цель);
// True for an upload's temporary name.
bool имя_части(std::string_view имя);
// True when the device and inode are the token file's as last read.
bool это_токен(const Корень& корень, dev_t устройство, ino_t узел);
// True when the path (components) is the trash folder or lies inside it.
bool в_корзине(const Корень& корень, const std::vector<std::string>& части);
// True when the path (components) is a folder the trash lies in.
bool над_корзиной(const Корень& корень, const std::vector<std::string>& части);
// True when the path (components) is the token file or one of its folders.
bool содержит_токен(const Корень& корень, const std::vector<std::string>& части);

}  // namespace сервер
