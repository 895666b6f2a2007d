// Actions on entries: mkdirat, renameat2 and unlinkat through folder descriptors.
//
// Called by the HTTP layer. The recursive delete opens every folder with
// O_NOFOLLOW from its parent's descriptor and removes symlinks as the
// entries they are, never following one, so it cannot reach outside the
// folder deleted; it walks without recursion, so a tree of any depth is
// deleted without exhausting the stack or the descriptors. Every change
// ends with an fsync of the folders it touched.
#include "server/actions.h"

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/paths.h"

namespace сервер {

namespace {

Ответ отказ_токена() { return ошибка(403, "Здесь лежит файл токена — его сервер не трогает"); }

// Returned by the tree delete when it meets the token file (under any name).
constexpr int ВСТРЕТИЛСЯ_ТОКЕН = -1;

// Folders held open at once by the tree delete; those further up are closed
// and opened again through ".." of the folder below when the walk returns.
constexpr size_t ОТКРЫТЫХ_НЕ_БОЛЕЕ = 64;

struct Имя_в_дереве {
    std::string имя;
    unsigned char тип;
};

// A folder being emptied: its descriptor (-1 while closed), its identity,
// its name in the folder above, and the names still to remove.
struct Уровень {
    int fd = -1;
    dev_t устройство = 0;
    ino_t узел = 0;
    std::string имя;
    std::vector<Имя_в_дереве> имена;
    size_t дальше = 0;
};

// Opens the folder `имя` inside `папка` without following a symlink and
// gathers its names: removing entries while getdents walks the same folder
// could skip some of them.
int войти(int папка, const std::string& имя, std::vector<char>& буфер, Уровень& у) {
    у.fd = openat(папка, имя.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (у.fd < 0) return errno;
    struct stat о;
    if (fstat(у.fd, &о) != 0) return errno;
    у.устройство = о.st_dev;
    у.узел = о.st_ino;
    у.имя = имя;
    ssize_t n;
    while ((n = getdents64(у.fd, буфер.data(), буфер.size())) > 0) {
        for (ssize_t п = 0; п < n;) {
            auto* з = reinterpret_cast<dirent64*>(буфер.data() + п);
            п += з->d_reclen;
            std::string и = з->d_name;
            if (и != "." && и != "..") у.имена.push_back({std::move(и), з->d_type});
        }
    }
    return n < 0 ? errno : 0;
}

// The folder above the deepest one, opened again when it was closed; the
// reopened folder must be the very one left, or the tree moved meanwhile.
int папка_выше(std::vector<Уровень>& путь) {
    Уровень& выше = путь[путь.size() - 2];
    if (выше.fd >= 0) return 0;
    int fd = openat(путь.back().fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat о;
    if (fstat(fd, &о) != 0 || о.st_dev != выше.устройство || о.st_ino != выше.узел) {
        close(fd);
        return ESTALE;
    }
    выше.fd = fd;
    return 0;
}

// Deletes the folder `имя` inside `папка` with all it holds; 0, an errno or
// ВСТРЕТИЛСЯ_ТОКЕН. The walk keeps its own stack of levels rather than
// recursing, so no depth of folders can overflow a worker's stack, and it
// holds at most ОТКРЫТЫХ_НЕ_БОЛЕЕ descriptors, so none can exhaust them.
int удалить_дерево(const Корень& корень, int папка, const std::string& имя) {
    std::vector<char> буфер(32 * 1024);
    std::vector<Уровень> путь(1);
    int код = войти(папка, имя, буфер, путь.back());
    while (код == 0 && !путь.empty()) {
        Уровень& у = путь.back();
        if (у.дальше < у.имена.size()) {
            Имя_в_дереве и = у.имена[у.дальше++];
            if (и.тип == DT_UNKNOWN || и.тип == DT_REG) {
                struct stat о;
                if (fstatat(у.fd, и.имя.c_str(), &о, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (это_токен(корень, о.st_dev, о.st_ino)) {
                    код = ВСТРЕТИЛСЯ_ТОКЕН;
                    break;
                }
                и.тип = S_ISDIR(о.st_mode) ? DT_DIR : DT_REG;
            }
            if (и.тип != DT_DIR) {
                if (unlinkat(у.fd, и.имя.c_str(), 0) != 0 && errno != ENOENT) код = errno;
                continue;
            }
            int fd = у.fd;
            путь.emplace_back();
            код = войти(fd, и.имя, буфер, путь.back());
            if (путь.size() > ОТКРЫТЫХ_НЕ_БОЛЕЕ) {
                Уровень& дальний = путь[путь.size() - 1 - ОТКРЫТЫХ_НЕ_БОЛЕЕ];
                if (дальний.fd >= 0) close(дальний.fd);
                дальний.fd = -1;
            }
            continue;
        }
        // Emptied: remove it from the folder above.
        int выше = папка;
        if (путь.size() > 1) {
            код = папка_выше(путь);
            выше = путь[путь.size() - 2].fd;
        }
        close(у.fd);
        std::string своё = std::move(у.имя);
        путь.pop_back();
        if (код == 0 && unlinkat(выше, своё.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            код = errno;
    }
    for (auto& у : путь)
        if (у.fd >= 0) close(у.fd);
    return код;
}

bool начинается_с(const std::vector<std::string>& путь, const std::vector<std::string>& начало) {
    if (начало.size() > путь.size()) return false;
    for (size_t i = 0; i < начало.size(); ++i)
        if (путь[i] != начало[i]) return false;
    return true;
}

}  // namespace

Ответ создать_папку(const Корень& корень, const std::string& путь) {
    Цель ц = найти_цель(корень, путь);
    Ответ о = ц.отказ;
    if (о.статус == 0 && ц.есть) о = ошибка(409, "Такое имя уже есть");
    if (о.статус == 0) {
        if (mkdirat(ц.папка, ц.имя.c_str(), 0777) == 0) {
            fsync(ц.папка);
            о = готово(200, "");
        } else {
            о = errno == EEXIST ? ошибка(409, "Такое имя уже есть") : ошибка_по_коду(errno);
        }
    }
    отпустить(ц);
    return о;
}

Ответ переместить(const Корень& корень, const std::string& путь, const std::string& в) {
    Цель откуда = найти_цель(корень, путь);
    Цель куда = найти_цель(корень, в);
    Ответ о = откуда.отказ;
    if (о.статус == 0 && !откуда.есть) о = ошибка_по_коду(ENOENT);
    bool папка = откуда.есть && S_ISDIR(откуда.свойства.st_mode);
    if (о.статус == 0 && папка && содержит_токен(корень, откуда.части)) о = отказ_токена();
    if (о.статус == 0 && куда.отказ.статус != 0) о = куда.отказ;
    if (о.статус == 0 && папка && начинается_с(куда.части, откуда.части) &&
        куда.части.size() > откуда.части.size())
        о = ошибка(400, "Папку нельзя переместить внутрь неё самой");
    if (о.статус == 0 && куда.есть) о = ошибка(409, "Такое имя уже есть");
    if (о.статус == 0) {
        int код = 0;
        if (renameat2(откуда.папка, откуда.имя.c_str(), куда.папка, куда.имя.c_str(),
                      RENAME_NOREPLACE) != 0) {
            код = errno;
            // File systems without RENAME_NOREPLACE: a file moves by link and
            // unlink, which refuses an existing name just as well; a folder
            // falls back to a plain rename after the check above.
            if (код == EINVAL || код == ENOSYS) {
                if (!папка) {
                    код = linkat(откуда.папка, откуда.имя.c_str(), куда.папка, куда.имя.c_str(), 0)
                              ? errno
                              : 0;
                    if (код == 0) unlinkat(откуда.папка, откуда.имя.c_str(), 0);
                } else {
                    код = renameat(откуда.папка, откуда.имя.c_str(), куда.папка,
                                   куда.имя.c_str())
                              ? errno
                              : 0;
                }
            }
        }
        if (код == 0) {
            fsync(откуда.папка);
            fsync(куда.папка);
            о = готово(200, "");
        } else if (код == EINVAL) {
            о = ошибка(400, "Папку нельзя переместить внутрь неё самой");
        } else if (код == EXDEV) {
            о = ошибка(400, "Туда можно только скопировать: это другой диск");
        } else {
            о = код == EEXIST || код == ENOTEMPTY ? ошибка(409, "Такое имя уже есть")
                                                  : ошибка_по_коду(код);
        }
    }
    отпустить(откуда);
    отпустить(куда);
    return о;
}

Ответ удалить(const Корень& корень, const std::string& путь, bool рекурсивно) {
    Цель ц = найти_цель(корень, путь);
    Ответ о = ц.отказ;
    if (о.статус == 0 && !ц.есть) о = ошибка_по_коду(ENOENT);
    bool папка = ц.есть && S_ISDIR(ц.свойства.st_mode);
    if (о.статус == 0 && папка && содержит_токен(корень, ц.части)) о = отказ_токена();
    if (о.статус == 0) {
        int код = 0;
        if (!папка) {
            код = unlinkat(ц.папка, ц.имя.c_str(), 0) == 0 ? 0 : errno;
        } else if (!рекурсивно) {
            код = unlinkat(ц.папка, ц.имя.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
            if (код == EEXIST) код = ENOTEMPTY;
        } else {
            код = удалить_дерево(корень, ц.папка, ц.имя);
        }
        if (код == 0) {
            fsync(ц.папка);
            о = готово(200, "");
        } else if (код == ENOTEMPTY && !рекурсивно) {
            о = ошибка(409, "Папка не пуста — удалить её можно только со всем содержимым");
        } else if (код == ВСТРЕТИЛСЯ_ТОКЕН) {
            о = отказ_токена();
        } else {
            о = ошибка_по_коду(код);
        }
    }
    отпустить(ц);
    return о;
}

}  // namespace сервер
