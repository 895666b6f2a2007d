// A page out of a kept order; see listing_page.h.
//
// In the orders by date the folders are timed afresh on every page, as a
// folder's time changes with its contents; files of several links are
// checked on every page, as a write through another link reports no event.
#include "server/listing_page.h"

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "server/listing_fold.h"
#include "server/listing_order.h"
#include "server/listing_shown.h"

namespace сервер {

namespace {

Запись запись_из(const Порядок_папки& п, uint32_t где, bool папка) {
    Запись з;
    з.имя = п.имена.адрес(где);
    з.папка = папка;
    return з;
}

}  // namespace

Страница страница_из_порядка(const Корень& корень, int папка, const Порядок_папки& п,
                             Сортировка сортировка, int64_t номер) {
    Страница итог;
    bool назад = сортировка == Сортировка::имя_вниз;
    int класс = класс_порядка(сортировка);
    // In the orders by date the folders are timed afresh on every page.
    std::vector<Запись> папки_по_времени;
    if (!п.папки_упорядочены) {
        for (uint32_t где : п.папки) {
            Запись з = запись_из(п, где, true);
            if (!дополнить(корень, папка, з.имя.c_str(), з)) continue;
            з.ключ = ключ_имени(з.имя);
            папки_по_времени.push_back(std::move(з));
        }
        std::sort(папки_по_времени.begin(), папки_по_времени.end(),
                  [сортировка](const Запись& а, const Запись& б) { return раньше(а, б, сортировка); });
    }
    int64_t папок = п.папки_упорядочены ? static_cast<int64_t>(п.папки.size())
                                        : static_cast<int64_t>(папки_по_времени.size());
    int64_t файлов = static_cast<int64_t>(п.файлы.size());
    итог.всего = папок + файлов;
    for (const auto& м : п.многосвязные) {
        struct stat о;
        if (fstatat(папка, п.имена.адрес(м.имя), &о, AT_SYMLINK_NOFOLLOW) != 0 ||
            (класс >= 4 ? время_изменения(о) : static_cast<int64_t>(о.st_size)) != м.значение)
            итог.устарел = true;
    }
    int64_t начало = номер * ЗАПИСЕЙ_НА_СТРАНИЦЕ;
    if (номер < 0 || начало >= итог.всего) return итог;
    int64_t конец = std::min(итог.всего, начало + ЗАПИСЕЙ_НА_СТРАНИЦЕ);
    for (int64_t к = начало; к < конец; ++к) {
        if (к < папок && !п.папки_упорядочены) {
            итог.записи.push_back(std::move(папки_по_времени[static_cast<size_t>(к)]));
            continue;
        }
        bool это_папка = к < папок;
        int64_t i = это_папка ? к : к - папок;
        int64_t n = это_папка ? папок : файлов;
        if (назад) i = n - 1 - i;
        const auto& места = это_папка ? п.папки : п.файлы;
        Запись з = запись_из(п, места[static_cast<size_t>(i)], это_папка);
        if (!дополнить(корень, папка, з.имя.c_str(), з)) {
            итог.устарел = true;
            continue;
        }
        if (!это_папка && класс >= 2) {
            int64_t значение = класс >= 4 ? з.изменён : з.размер;
            if (значение != п.значения[static_cast<size_t>(i)]) итог.устарел = true;
        }
        итог.записи.push_back(std::move(з));
    }
    return итог;
}

}  // namespace сервер
