// Folder pages and name searches: the two requests, from the path asked for
// to the reply.
//
// Called by the HTTP layer (страница_папки, поиск) and by the tests. A page
// of a folder comes out of its kept order (page_cache.h) when one is kept
// and still holds; otherwise the folder is read and ordered whole
// (listing_order.h), and the order kept when the folder holds more than one
// page. The search walks the tree (listing_search.h). Folding, ordering,
// paging, searching and writing the replies each live in a listing_*.cpp
// of their own.
// Must not miss: a kept order is only ever a guide: every entry of a page is
// stat'ed afresh, and one found changed drops the order and reads the folder again.
#include "server/listing.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <utility>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/listing_encode.h"
#include "server/listing_order.h"
#include "server/listing_page.h"
#include "server/listing_search.h"
#include "server/listing_shown.h"
#include "server/page_cache.h"
#include "server/paths.h"

namespace сервер {

namespace {

// Work past this many entries leaves freed pages worth handing back.
constexpr size_t БОЛЬШАЯ_РАБОТА = 20000;

// Whether a folder of this size may hold more than one page, and so is
// worth a watch before it is read.
bool стоит_хранить(const struct stat& о_папки) { return о_папки.st_size > 4096; }

// Whether reading and ordering the folder whole takes long (measured: a
// first page of 400 000 entries, 8.6 MiB of folder on ext4, took 0.19 s by
// name and 0.6 s by date; 256 KiB is some 12 000 entries).
bool долго_читать(const struct stat& о_папки) { return о_папки.st_size > (256 << 10); }

// A page of the folder; nothing when `только_быстро` and it would read a
// big folder whole. The folder's watch is then left as it is: the full
// call that follows takes a mark and saves, which settles it.
std::optional<Ответ> страница(const Корень& корень, const Запрос_списка& запрос,
                              bool только_быстро) {
    Разбор_пути р = разобрать_путь(запрос.путь);
    if (!р.ошибка.empty()) return ошибка(400, р.ошибка);
    if (скрытый_путь(корень, р.части)) return ошибка_по_коду(ENOENT);
    Дескриптор д = открыть_папку(корень.fd, р.части, р.части.size());
    if (д.fd < 0) return ошибка_по_коду(д.код);
    struct stat о_папки;
    fstat(д.fd, &о_папки);
    Ключ_порядка ключ{о_папки.st_dev, о_папки.st_ino, класс_порядка(запрос.сортировка)};

    Страница с;
    bool устарел = false;
    if (auto хранимый = найти_порядок(ключ, о_папки, устарел)) {
        с = страница_из_порядка(корень, д.fd, *хранимый, запрос.сортировка, запрос.страница);
        if (!с.устарел) {
            close(д.fd);
            return ответ_списка(с.всего, false, с.записи, запрос.компактный);
        }
        // Something changed that no event reported (a write through a hard
        // link in another folder, say): forget the order and read afresh.
        забыть_порядок(ключ);
        устарел = true;
    }
    if (только_быстро && долго_читать(о_папки)) {
        close(д.fd);
        return std::nullopt;
    }
    Отметка_наблюдения отметка;
    // A dropped order's watch stays on for this mark; the save below settles it.
    if (стоит_хранить(о_папки) || устарел) отметка = начать_наблюдение(д.fd);
    Построенный_порядок п = построить_порядок(корень, д.fd, о_папки, ключ.класс);
    if (!п.порядок) {
        сохранить_порядок(ключ, о_папки, отметка, nullptr);
        close(д.fd);
        return ошибка_по_коду(п.код);
    }
    с = страница_из_порядка(корень, д.fd, *п.порядок, запрос.сортировка, запрос.страница);
    close(д.fd);
    bool одна_страница = п.порядок->папки.size() + п.порядок->файлы.size() <=
                         static_cast<size_t>(ЗАПИСЕЙ_НА_СТРАНИЦЕ);
    сохранить_порядок(ключ, о_папки, отметка, одна_страница ? nullptr : std::move(п.порядок));
    Ответ о = ответ_списка(с.всего, false, с.записи, запрос.компактный);
    if (п.прочитано > БОЛЬШАЯ_РАБОТА) malloc_trim(0);
    return о;
}

}  // namespace

// --- the two requests ---------------------------------------------------------------------

Ответ страница_папки(const Корень& корень, const Запрос_списка& запрос) {
    return *страница(корень, запрос, false);
}

std::optional<Ответ> страница_если_быстро(const Корень& корень, const Запрос_списка& запрос) {
    return страница(корень, запрос, true);
}

Ответ поиск(const Корень& корень, const Запрос_списка& запрос, const std::string& что,
            const std::atomic<bool>& прервать) {
    Разбор_пути р = разобрать_путь(запрос.путь);
    if (!р.ошибка.empty()) return ошибка(400, р.ошибка);
    if (скрытый_путь(корень, р.части)) return ошибка_по_коду(ENOENT);
    Дескриптор д = открыть_папку(корень.fd, р.части, р.части.size());
    if (д.fd < 0) return ошибка_по_коду(д.код);
    int64_t номер = std::max<int64_t>(0, запрос.страница);
    size_t держать = static_cast<size_t>(
        std::min<int64_t>((номер + 1) * ЗАПИСЕЙ_НА_СТРАНИЦЕ, static_cast<int64_t>(НАХОДОК_НЕ_БОЛЕЕ)));
    if (номер * ЗАПИСЕЙ_НА_СТРАНИЦЕ >= static_cast<int64_t>(НАХОДОК_НЕ_БОЛЕЕ)) держать = 0;
    size_t прочитано = 0;
    Находки н = искать(корень, д.fd, что, запрос.сортировка, держать, прервать, прочитано);
    close(д.fd);
    if (н.прервано) return ошибка(503, "Поиск прерван");
    std::vector<Запись> страница;
    size_t начало = static_cast<size_t>(номер * ЗАПИСЕЙ_НА_СТРАНИЦЕ);
    if (запрос.страница >= 0 && начало < н.лучшие.size())
        страница.assign(std::make_move_iterator(н.лучшие.begin() + static_cast<std::ptrdiff_t>(начало)),
                        std::make_move_iterator(н.лучшие.end()));
    н.лучшие.clear();
    н.лучшие.shrink_to_fit();
    Ответ о = ответ_списка(н.всего, н.обрезано, страница, запрос.компактный);
    if (прочитано > БОЛЬШАЯ_РАБОТА) malloc_trim(0);
    return о;
}

Ответ поиск(const Корень& корень, const Запрос_списка& запрос, const std::string& что) {
    static const std::atomic<bool> никогда{false};
    return поиск(корень, запрос, что, никогда);
}

}  // namespace сервер
