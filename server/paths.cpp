// Containment: request paths checked as text, then resolved beneath the root.
//
// Called by every handler (listing, search, download, upload, actions). The
// text check refuses what could climb out before any system call sees it;
// the resolution then refuses symlinks anywhere on the way, so even a path
// that passes the text check cannot leave the root through a link planted
// in the tree. openat2 does both in the kernel; without it (ENOSYS) every
// component is opened on its own with O_NOFOLLOW from its parent's descriptor.
#include "server/paths.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace сервер {

namespace {

std::atomic<bool> по_частям{false};
std::atomic<bool> openat2_нет{false};

// openat2 beneath the root, symlinks refused; -1 with errno on failure.
int открыть_openat2(int корень, const std::string& путь, int флаги) {
    open_how как{};
    как.flags = static_cast<unsigned long long>(флаги | O_CLOEXEC | O_NOFOLLOW);
    как.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // The kernel answers EAGAIN when a rename raced the lookup; a few more
    // tries settle it, and a lasting race is reported as the failure it is.
    for (int попытка = 0; попытка < 8; ++попытка) {
        long fd = syscall(SYS_openat2, корень, путь.c_str(), &как, sizeof как);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno != EAGAIN) return -1;
    }
    return -1;
}

// One component at a time; every step is a single name with O_NOFOLLOW.
int открыть_по_частям(int корень, const std::vector<std::string>& части, size_t сколько,
                      int флаги) {
    if (сколько == 0) return openat(корень, ".", флаги | O_CLOEXEC);
    int текущий = корень;
    for (size_t i = 0; i < сколько; ++i) {
        bool последний = i + 1 == сколько;
        int с_флагами = последний ? флаги : O_PATH | O_DIRECTORY;
        int следующий = openat(текущий, части[i].c_str(), с_флагами | O_NOFOLLOW | O_CLOEXEC);
        int код = errno;
        if (следующий < 0) {
            // O_PATH|O_DIRECTORY on a symlink says ENOTDIR; name it for what
            // it is, as openat2 does, so both walks report the same failure.
            struct stat о;
            if ((код == ENOTDIR || код == ELOOP) &&
                fstatat(текущий, части[i].c_str(), &о, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(о.st_mode))
                код = ELOOP;
            if (текущий != корень) close(текущий);
            errno = код;
            return -1;
        }
        if (текущий != корень) close(текущий);
        текущий = следующий;
    }
    return текущий;
}

Дескриптор открыть(int корень, const std::vector<std::string>& части, size_t сколько,
                   int флаги) {
    Дескриптор итог;
    int fd = -1;
    if (сколько == 0) {
        fd = openat(корень, ".", флаги | O_CLOEXEC);
    } else if (!по_частям && !openat2_нет) {
        fd = открыть_openat2(корень, соединить(части, сколько), флаги);
        if (fd < 0 && errno == ENOSYS) {
            openat2_нет = true;
            fd = открыть_по_частям(корень, части, сколько, флаги);
        } else if (fd < 0 && errno == ENOTDIR) {
            // O_DIRECTORY on a trailing symlink says ENOTDIR; report it as
            // the symlink it is, as the walk does.
            Дескриптор выше = открыть(корень, части, сколько - 1, O_PATH | O_DIRECTORY);
            struct stat о;
            bool ссылка = выше.fd >= 0 &&
                          fstatat(выше.fd, части[сколько - 1].c_str(), &о, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(о.st_mode);
            if (выше.fd >= 0) close(выше.fd);
            errno = ссылка ? ELOOP : ENOTDIR;
        }
    } else {
        fd = открыть_по_частям(корень, части, сколько, флаги);
    }
    if (fd < 0) итог.код = errno;
    итог.fd = fd;
    return итог;
}

}  // namespace

// --- the text check ----------------------------------------------------------

Разбор_пути разобрать_путь(const std::string& путь) {
    Разбор_пути итог;
    if (путь.empty()) return итог;
    if (путь.find('\0') != std::string::npos) {
        итог.ошибка = "В пути есть нулевой байт";
        return итог;
    }
    if (путь.size() > 4000) {
        итог.ошибка = "Слишком длинный путь";
        return итог;
    }
    size_t начало = 0;
    while (true) {
        size_t конец = путь.find('/', начало);
        std::string часть = путь.substr(начало, конец == std::string::npos ? std::string::npos
                                                                           : конец - начало);
        if (часть.empty() || часть == "." || часть == "..") {
            итог.ошибка = "Недопустимый путь";
            итог.части.clear();
            return итог;
        }
        if (часть.size() > 255) {
            итог.ошибка = "Слишком длинное имя";
            итог.части.clear();
            return итог;
        }
        итог.части.push_back(часть);
        if (конец == std::string::npos) break;
        начало = конец + 1;
    }
    return итог;
}

std::string соединить(const std::vector<std::string>& части, size_t сколько) {
    std::string итог;
    for (size_t i = 0; i < сколько && i < части.size(); ++i) {
        if (i) итог += '/';
        итог += части[i];
    }
    return итог;
}

// --- opening ------------------------------------------------------------------

Дескриптор открыть_папку(int корень, const std::vector<std::string>& части, size_t сколько) {
    return открыть(корень, части, сколько, O_RDONLY | O_DIRECTORY);
}

Дескриптор открыть_файл(int корень, const std::vector<std::string>& части, struct stat* свойства) {
    // O_NONBLOCK keeps a FIFO planted in the tree from hanging the worker;
    // anything that is not a regular file is refused after the open.
    Дескриптор итог = открыть(корень, части, части.size(), O_RDONLY | O_NONBLOCK);
    if (итог.fd < 0) {
        // A socket cannot be opened at all (ENXIO): it is refused as the
        // other entries that are not regular files are.
        if (итог.код == ENXIO) итог.код = EINVAL;
        return итог;
    }
    struct stat о;
    if (fstat(итог.fd, &о) != 0 || !S_ISREG(о.st_mode)) {
        итог.код = S_ISDIR(о.st_mode) ? EISDIR : EINVAL;
        close(итог.fd);
        итог.fd = -1;
        return итог;
    }
    // O_NONBLOCK was the only status flag of the open.
    fcntl(итог.fd, F_SETFL, 0);
    if (свойства) *свойства = о;
    return итог;
}

bool свойства(int папка, const std::string& имя, struct stat& итог) {
    return fstatat(папка, имя.c_str(), &итог, AT_SYMLINK_NOFOLLOW) == 0;
}

void обходить_по_частям(bool да) { по_частям = да; }

bool есть_openat2() { return !по_частям && !openat2_нет; }

}  // namespace сервер
