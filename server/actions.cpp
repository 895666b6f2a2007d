// Actions on entries: mkdirat, renameat2 and unlinkat through folder descriptors.
//
// Called by the HTTP layer. The recursive delete opens every folder with
// O_NOFOLLOW from its parent's descriptor and removes symlinks as the
// entries they are, never following one, so it cannot reach outside the
// folder deleted. Every change ends with an fsync of the folders it touched.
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

// Deletes the folder `имя` inside `папка` with all it holds; 0, an errno or
// ВСТРЕТИЛСЯ_ТОКЕН.
int удалить_дерево(const Корень& корень, int папка, const std::string& имя) {
    int fd = openat(папка, имя.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat о_папки;
    fstat(fd, &о_папки);
    // Names are gathered first: removing entries while getdents walks the
    // same folder could skip some of them.
    struct Имя {
        std::string имя;
        unsigned char тип;
        ino_t узел;
    };
    std::vector<Имя> имена;
    std::vector<char> буфер(32 * 1024);
    ssize_t n;
    while ((n = getdents64(fd, буфер.data(), буфер.size())) > 0) {
        for (ssize_t п = 0; п < n;) {
            auto* з = reinterpret_cast<dirent64*>(буфер.data() + п);
            п += з->d_reclen;
            std::string и = з->d_name;
            if (и == "." || и == "..") continue;
            имена.push_back({и, з->d_type, з->d_ino});
        }
    }
    int код = n < 0 ? errno : 0;
    for (const auto& и : имена) {
        if (код != 0) break;
        unsigned char тип = и.тип;
        struct stat о;
        if (тип == DT_UNKNOWN || тип == DT_REG) {
            if (fstatat(fd, и.имя.c_str(), &о, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (это_токен(корень, о.st_dev, о.st_ino)) {
                код = ВСТРЕТИЛСЯ_ТОКЕН;
                break;
            }
            тип = S_ISDIR(о.st_mode) ? DT_DIR : DT_REG;
        }
        if (тип == DT_DIR) {
            код = удалить_дерево(корень, fd, и.имя);
        } else if (unlinkat(fd, и.имя.c_str(), 0) != 0 && errno != ENOENT) {
            код = errno;
        }
    }
    close(fd);
    if (код != 0) return код;
    if (unlinkat(папка, имя.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
    return 0;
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
