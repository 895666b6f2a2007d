// Actions on entries: mkdirat, renameat2 and unlinkat through folder descriptors.
//
// Called by the HTTP layer. A recursive delete is two walks over the tree:
// the first only looks and refuses on the first entry the server will not
// remove (the token file under any name, a symlink, a FIFO, a socket, a
// device, another mounted disk), so a refused delete removes nothing; the
// second removes, looking at every entry again before it goes, so a change
// made between the walks can stop the delete part-way but never makes it
// remove one of those entries. Both open every folder with O_NOFOLLOW from
// its parent's descriptor, so neither can reach outside the folder deleted,
// and both walk without recursion, so a tree of any depth is walked without
// exhausting the stack or the descriptors. Every change ends with an fsync
// of the folders it touched.
#include "server/actions.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "server/names.h"
#include "server/paths.h"
#include "server/trash.h"

namespace сервер {

namespace {

Ответ отказ_токена() { return ошибка(403, "Здесь лежит файл токена — его сервер не трогает"); }
Ответ отказ_корзины() { return ошибка(403, "Здесь лежит корзина — её сервер не трогает"); }

// Folders held open at once by a tree walk; those further up are closed
// and opened again through ".." of the folder below when the walk returns.
constexpr size_t ОТКРЫТЫХ_НЕ_БОЛЕЕ = 64;

// Set once the server stops; a delete walk then ends at its next entry.
std::atomic<bool> удаления_прерваны{false};

// What stops a recursive delete.
enum class Помеха { нет, токен, ссылка, канал, сокет, устройство, другой_диск };

// What statx says of an entry: its kind, its identity, and the mount it lies
// on (0 where the kernel does not say). The mount, not the device, tells
// another disk apart: it also tells a bind mount of the same disk, and on
// overlayfs the files of a lower layer may report that layer's device.
struct Запись {
    mode_t режим = 0;
    dev_t устройство = 0;
    ino_t узел = 0;
    uint64_t монтирование = 0;
    int64_t размер = 0;
};

// A folder being walked: its descriptor (-1 while closed), what it is,
// its name in the folder above, and the names still to look at.
struct Уровень {
    int fd = -1;
    Запись свойства;
    std::string имя;
    std::vector<std::string> имена;
    size_t дальше = 0;
};

struct Итог_обхода {
    int код = 0;                   // errno of a failure
    Помеха помеха = Помеха::нет;
    std::string где;               // the entry that stopped it, below the folder walked
    int64_t байт = 0;              // the sizes of the files looked at
};

// statx of `имя` inside `папка`, or of the folder itself for "", never
// following a symlink; false with errno.
bool узнать(int папка, const char* имя, Запись& з) {
    struct statx с;
    int флаги = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC |
                (*имя ? 0 : AT_EMPTY_PATH);
    if (statx(папка, имя, флаги, STATX_TYPE | STATX_INO | STATX_MNT_ID | STATX_SIZE, &с) != 0)
        return false;
    з.режим = с.stx_mode;
    з.устройство = makedev(с.stx_dev_major, с.stx_dev_minor);
    з.узел = с.stx_ino;
    з.монтирование = (с.stx_mask & STATX_MNT_ID) ? с.stx_mnt_id : 0;
    з.размер = static_cast<int64_t>(с.stx_size);
    return true;
}

// True when both lie on one mount; by the device where the kernel names no mount.
bool на_одном_диске(const Запись& а, const Запись& б) {
    if (а.монтирование && б.монтирование) return а.монтирование == б.монтирование;
    return а.устройство == б.устройство;
}

// Opens the folder `имя` inside `папка` without following a symlink and
// gathers its names: removing entries while getdents walks the same folder
// could skip some of them.
int войти(int папка, const std::string& имя, std::vector<char>& буфер, Уровень& у) {
    у.fd = openat(папка, имя.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (у.fd < 0 || !узнать(у.fd, "", у.свойства)) return errno;
    у.имя = имя;
    ssize_t n;
    while ((n = getdents64(у.fd, буфер.data(), буфер.size())) > 0) {
        for (ssize_t п = 0; п < n;) {
            auto* з = reinterpret_cast<dirent64*>(буфер.data() + п);
            п += з->d_reclen;
            std::string и = з->d_name;
            if (и != "." && и != "..") у.имена.push_back(std::move(и));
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
    if (fstat(fd, &о) != 0 || о.st_dev != выше.свойства.устройство ||
        о.st_ino != выше.свойства.узел) {
        close(fd);
        return ESTALE;
    }
    выше.fd = fd;
    return 0;
}

// Why an entry may not be removed by a delete of a tree inside `над`.
Помеха помеха_в(const Корень& корень, const Запись& з, const Запись& над) {
    if (S_ISLNK(з.режим)) return Помеха::ссылка;
    if (S_ISFIFO(з.режим)) return Помеха::канал;
    if (S_ISSOCK(з.режим)) return Помеха::сокет;
    if (S_ISCHR(з.режим) || S_ISBLK(з.режим)) return Помеха::устройство;
    // Every hard link of the token file shares its inode, whatever its name.
    if (это_токен(корень, з.устройство, з.узел)) return Помеха::токен;
    if (!на_одном_диске(з, над)) return Помеха::другой_диск;
    return Помеха::нет;
}

// The path of `имя` in the deepest folder of the walk, from the folder walked.
std::string где_в_дереве(const std::vector<Уровень>& путь, const std::string& имя) {
    std::string итог;
    for (const auto& у : путь) итог += у.имя + "/";
    return итог + имя;
}

// One walk over the folder `имя` inside `папка`: with `удалять` false it only
// looks, with true it removes every entry it has looked at and then each
// emptied folder. Stops at the first failure or помеха. The walk keeps its
// own stack of levels rather than recursing, so no depth of folders can
// overflow a worker's stack, and it holds at most ОТКРЫТЫХ_НЕ_БОЛЕЕ
// descriptors, so none can exhaust them.
Итог_обхода обойти(const Корень& корень, int папка, const std::string& имя, bool удалять) {
    Итог_обхода итог;
    Запись над;
    if (!узнать(папка, "", над)) {
        итог.код = errno;
        return итог;
    }
    std::vector<char> буфер(32 * 1024);
    std::vector<Уровень> путь(1);
    итог.код = войти(папка, имя, буфер, путь.back());
    if (итог.код == 0 && !на_одном_диске(путь.back().свойства, над)) {
        итог.помеха = Помеха::другой_диск;
        итог.где = имя;
    }
    while (итог.код == 0 && итог.помеха == Помеха::нет && !путь.empty()) {
        if (удаления_прерваны.load(std::memory_order_relaxed)) {
            итог.код = ECANCELED;
            break;
        }
        Уровень& у = путь.back();
        if (у.дальше < у.имена.size()) {
            std::string и = std::move(у.имена[у.дальше++]);
            Запись з;
            if (!узнать(у.fd, и.c_str(), з)) {
                if (errno != ENOENT) итог.код = errno;
                continue;
            }
            итог.помеха = помеха_в(корень, з, над);
            if (итог.помеха != Помеха::нет) {
                итог.где = где_в_дереве(путь, и);
                break;
            }
            if (!S_ISDIR(з.режим)) {
                итог.байт += з.размер;
                if (удалять && unlinkat(у.fd, и.c_str(), 0) != 0 && errno != ENOENT)
                    итог.код = errno;
                continue;
            }
            int fd = у.fd;
            путь.emplace_back();
            итог.код = войти(fd, и, буфер, путь.back());
            if (итог.код == ENOENT) {
                // Gone since it was looked at: nothing left to check or remove.
                if (путь.back().fd >= 0) close(путь.back().fd);
                путь.pop_back();
                итог.код = 0;
                continue;
            }
            if (путь.size() > ОТКРЫТЫХ_НЕ_БОЛЕЕ) {
                Уровень& дальний = путь[путь.size() - 1 - ОТКРЫТЫХ_НЕ_БОЛЕЕ];
                if (дальний.fd >= 0) close(дальний.fd);
                дальний.fd = -1;
            }
            continue;
        }
        // Walked through; in the delete pass it is empty now and goes.
        int выше = папка;
        if (путь.size() > 1) {
            итог.код = папка_выше(путь);
            выше = путь[путь.size() - 2].fd;
        }
        close(у.fd);
        std::string своё = std::move(у.имя);
        путь.pop_back();
        if (удалять && итог.код == 0 && unlinkat(выше, своё.c_str(), AT_REMOVEDIR) != 0 &&
            errno != ENOENT)
            итог.код = errno;
    }
    for (auto& у : путь)
        if (у.fd >= 0) close(у.fd);
    return итог;
}

// The refusal for what stopped a delete; `путь` is the entry's path below the
// root; `начато` says the delete walk had begun, so some entries may be gone.
Ответ отказ_помехи(Помеха п, const std::string& путь, bool начато) {
    if (п == Помеха::токен) return отказ_токена();
    const char* что = п == Помеха::ссылка       ? "символьная ссылка"
                      : п == Помеха::канал      ? "именованный канал"
                      : п == Помеха::сокет      ? "сокет"
                      : п == Помеха::устройство ? "файл устройства"
                                                : "другой подключённый диск";
    // The client shows only the start of a long reason: the end of the path,
    // which holds the entry's own name, goes first, cut to 40 characters.
    std::string где = имя_наружу(путь);
    size_t с = где.size(), знаков = 0;
    while (с > 0 && знаков < 40)
        if ((static_cast<unsigned char>(где[--с]) & 0xC0) != 0x80) ++знаков;
    std::string хвост = (с > 0 ? "…" : "") + где.substr(с);
    return ошибка(403, "«" + хвост + "» — " + что + ", такое сервер не удаляет; " +
                           (начато ? "удалено не всё" : "ничего не удалено"));
}

bool начинается_с(const std::vector<std::string>& путь, const std::vector<std::string>& начало) {
    if (начало.size() > путь.size()) return false;
    for (size_t i = 0; i < начало.size(); ++i)
        if (путь[i] != начало[i]) return false;
    return true;
}

// A delete into the trash: refused for what a delete refuses, then the
// entry moves whole (trash.h). A folder is looked over first, so the trash
// never takes in what a purge could not remove, nor the token file under
// another name, nor another disk mounted inside it.
Ответ в_корзину(const Корень& корень, const Цель& ц, bool папка, bool рекурсивно) {
    int64_t байт = ц.свойства.st_size;
    // The trash shares the root's mount, so the entry must share it too.
    Запись з, над;
    if (!узнать(ц.папка, ц.имя.c_str(), з) || !узнать(корень.fd, "", над))
        return ошибка_по_коду(errno);
    if (!на_одном_диске(з, над))
        return ошибка(409, "Это другой диск, в корзину с него не переложить — ничего не удалено");
    if (папка) {
        std::vector<char> буфер(32 * 1024);
        Уровень у;
        int код = войти(ц.папка, ц.имя, буфер, у);
        if (у.fd >= 0) close(у.fd);
        if (код != 0) return ошибка_по_коду(код);
        if (!рекурсивно && !у.имена.empty())
            return ошибка(409, "Папка не пуста — удалить её можно только со всем содержимым");
        Итог_обхода и = обойти(корень, ц.папка, ц.имя, false);
        if (и.помеха != Помеха::нет) {
            std::string выше = соединить(ц.части, ц.части.size() - 1);
            return отказ_помехи(и.помеха, выше.empty() ? и.где : выше + "/" + и.где, false);
        }
        if (и.код == ECANCELED) return ошибка(503, "Сервер останавливается — ничего не удалено");
        if (и.код != 0) return ошибка_по_коду(и.код);
        байт = и.байт;
    }
    return положить_в_корзину(корень, ц.папка, ц.имя, соединить(ц.части, ц.части.size()), байт,
                              папка);
}

}  // namespace

int переименовать_без_замены(int из, const std::string& имя, int в, const std::string& новое,
                              bool папка) {
    if (renameat2(из, имя.c_str(), в, новое.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int код = errno;
    // File systems without RENAME_NOREPLACE: a file moves by link and
    // unlink, which refuses an existing name just as well; a folder
    // falls back to a plain rename after the caller's check.
    if (код != EINVAL && код != ENOSYS) return код;
    if (!папка) {
        if (linkat(из, имя.c_str(), в, новое.c_str(), 0) != 0) return errno;
        unlinkat(из, имя.c_str(), 0);
        return 0;
    }
    return renameat(из, имя.c_str(), в, новое.c_str()) == 0 ? 0 : errno;
}

int удалить_насовсем(const Корень& корень, int папка, const std::string& имя) {
    Запись з;
    if (!узнать(папка, имя.c_str(), з)) return errno;
    if (!S_ISDIR(з.режим)) return unlinkat(папка, имя.c_str(), 0) == 0 ? 0 : errno;
    Итог_обхода и = обойти(корень, папка, имя, true);
    if (и.помеха != Помеха::нет) return EPERM;
    return и.код;
}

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
    // Moved, the trash would lie where its path no longer hides it.
    if (о.статус == 0 && папка && над_корзиной(корень, откуда.части)) о = отказ_корзины();
    if (о.статус == 0 && куда.отказ.статус != 0) о = куда.отказ;
    if (о.статус == 0 && папка && начинается_с(куда.части, откуда.части) &&
        куда.части.size() > откуда.части.size())
        о = ошибка(400, "Папку нельзя переместить внутрь неё самой");
    if (о.статус == 0 && куда.есть) о = ошибка(409, "Такое имя уже есть");
    if (о.статус == 0) {
        int код = переименовать_без_замены(откуда.папка, откуда.имя, куда.папка, куда.имя, папка);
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
    // The same entries a recursive delete refuses inside a folder.
    if (о.статус == 0 && !папка && !S_ISREG(ц.свойства.st_mode))
        о = ошибка(403, "Это не обычный файл и не папка — такое сервер не удаляет");
    if (о.статус == 0 && папка && содержит_токен(корень, ц.части)) о = отказ_токена();
    if (о.статус == 0 && папка && над_корзиной(корень, ц.части)) о = отказ_корзины();
    if (о.статус == 0 && корень.корзина) {
        о = в_корзину(корень, ц, папка, рекурсивно);
    } else if (о.статус == 0) {
        int код = 0;
        Итог_обхода и;
        bool начато = false;
        if (!папка) {
            код = unlinkat(ц.папка, ц.имя.c_str(), 0) == 0 ? 0 : errno;
        } else if (!рекурсивно) {
            код = unlinkat(ц.папка, ц.имя.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
            if (код == EEXIST) код = ENOTEMPTY;
        } else {
            и = обойти(корень, ц.папка, ц.имя, false);
            начато = и.код == 0 && и.помеха == Помеха::нет;
            if (начато) и = обойти(корень, ц.папка, ц.имя, true);
            код = и.код;
        }
        if (и.помеха != Помеха::нет) {
            std::string выше = соединить(ц.части, ц.части.size() - 1);
            о = отказ_помехи(и.помеха, выше.empty() ? и.где : выше + "/" + и.где, начато);
        } else if (код == 0) {
            fsync(ц.папка);
            о = готово(200, "");
        } else if (код == ENOTEMPTY && !рекурсивно) {
            о = ошибка(409, "Папка не пуста — удалить её можно только со всем содержимым");
        } else if (код == ECANCELED) {
            о = ошибка(503, начато ? "Сервер останавливается — удалено не всё"
                                   : "Сервер останавливается — ничего не удалено");
        } else if (код == ESTALE) {
            // A folder above moved while the walk was below it.
            о = ошибка(409, "Папку меняют прямо сейчас — попробуй ещё раз");
        } else {
            о = ошибка_по_коду(код);
        }
    }
    отпустить(ц);
    return о;
}

void прервать_удаления() { удаления_прерваны.store(true); }

}  // namespace сервер
