// Upkeep of the cache folder; see cache.h.
//
// Age is the file's modification time, which a download sets to when it was
// fetched. Only regular files at the top of the cache are looked at; links
// and folders are never followed or removed.
#include "jobs/cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/instance.h"
#include "toolkit/text.h"

namespace {

struct Файл_кэша {
    std::string путь;
    int64_t размер = 0;
    int64_t время = 0;
};

// The files this client is using: the editor's copy, the download in flight
// and the one that just ended (it is being opened).
bool занят(const Состояние& с, const std::string& путь) {
    if (!с.копия_правки.empty() && путь == с.копия_правки) return true;
    if (с.скачиваемое.empty()) return false;
    const std::string скачиваемый = папка_кэша() + "/" + с.скачиваемое;
    return путь == скачиваемый || путь == скачиваемый + ".part";
}

std::vector<Файл_кэша> файлы_кэша() {
    std::vector<Файл_кэша> файлы;
    DIR* каталог = opendir(папка_кэша().c_str());
    if (каталог == nullptr) return файлы;
    while (dirent* запись = readdir(каталог)) {
        const std::string путь = папка_кэша() + "/" + запись->d_name;
        struct stat сведения {};
        if (lstat(путь.c_str(), &сведения) != 0 || !S_ISREG(сведения.st_mode)) continue;
        файлы.push_back({путь, int64_t(сведения.st_size), int64_t(сведения.st_mtime)});
    }
    closedir(каталог);
    return файлы;
}

}  // namespace

void прибрать_кэш(const Состояние& состояние) {
    const int замок = занять_общий_замок();
    if (замок < 0) return;
    if (работают_другие()) {
        отпустить_общий_замок(замок);
        return;
    }
    const int64_t давно = int64_t(std::time(nullptr)) - СРОК_КЭША;
    std::vector<Файл_кэша> оставшиеся;
    int64_t всего = 0;
    for (const Файл_кэша& ф : файлы_кэша()) {
        const bool неприкосновенный = занят(состояние, ф.путь) || оканчивается(ф.путь, ".save") ||
                                      оканчивается(ф.путь, ".save.tmp");
        // No other client runs and this one transfers nothing under that
        // name, so a ".part" file is a transfer that never finished.
        if (!неприкосновенный && (оканчивается(ф.путь, ".part") || ф.время < давно) &&
            std::remove(ф.путь.c_str()) == 0)
            continue;
        всего += ф.размер;
        if (!неприкосновенный) оставшиеся.push_back(ф);
    }
    std::sort(оставшиеся.begin(), оставшиеся.end(),
              [](const Файл_кэша& а, const Файл_кэша& б) { return а.время < б.время; });
    for (const Файл_кэша& ф : оставшиеся) {
        if (всего <= ПРЕДЕЛ_КЭША) break;
        if (std::remove(ф.путь.c_str()) == 0) всего -= ф.размер;
    }
    отпустить_общий_замок(замок);
}
