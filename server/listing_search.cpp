// The search walk; see listing_search.h.
//
// Folders wait in a queue by their paths; up to ДЕРЖАТЬ_ПАПОК parents are
// held open so that their subfolders open by name from them, and a folder
// past that is opened from the folder searched by its path.
#include "server/listing_search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/folder_read.h"
#include "server/listing_fold.h"
#include "server/listing_order.h"
#include "server/listing_shown.h"
#include "server/paths.h"

namespace сервер {

namespace {

// Folders held open so that their subfolders open by name from them; past
// this many a subfolder is opened from the folder searched by its path.
constexpr size_t ДЕРЖАТЬ_ПАПОК = 64;

struct Ждущая_папка {
    std::string путь;
    int держатель = -1;  // the open parent it is opened from, -1: by its path
};

struct Держатель {
    int fd = -1;
    int ждут = 0;  // queued subfolders still to be opened from it
};

Дескриптор открыть_ждущую(int откуда, Ждущая_папка& з, std::vector<Держатель>& держатели) {
    Дескриптор д;
    if (з.держатель < 0) {
        Разбор_пути р = разобрать_путь(з.путь);
        return открыть_папку(откуда, р.части, р.части.size());
    }
    Держатель& р = держатели[static_cast<size_t>(з.держатель)];
    size_t косая = з.путь.rfind('/');
    const char* имя = з.путь.c_str() + (косая == std::string::npos ? 0 : косая + 1);
    д.fd = openat(р.fd, имя, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (д.fd < 0) д.код = errno;
    if (--р.ждут == 0) {
        close(р.fd);
        р.fd = -1;
    }
    return д;
}

}  // namespace

Находки искать(const Корень& корень, int откуда, const std::string& что, Сортировка сортировка,
               size_t держать, const std::atomic<bool>& прервать, size_t& прочитано) {
    Находки итог;
    std::string ищем = ключ_поиска(что);
    auto меньше = [сортировка](const Запись& а, const Запись& б) {
        return раньше(а, б, сортировка);
    };
    std::deque<Ждущая_папка> очередь;
    очередь.push_back({"", -1});
    std::vector<Держатель> держатели;
    Чтец_папки ч;
    bool первая = true;
    while (!очередь.empty() && !итог.обрезано) {
        if (прервать.load(std::memory_order_relaxed)) {
            итог.прервано = true;
            break;
        }
        Ждущая_папка з = std::move(очередь.front());
        очередь.pop_front();
        Дескриптор д;
        if (первая)
            д.fd = dup(откуда);
        else
            д = открыть_ждущую(откуда, з, держатели);
        первая = false;
        if (д.fd < 0) continue;
        struct stat о_папки;
        fstat(д.fd, &о_папки);
        ч.fd = д.fd;
        ч.заполнено = ч.позиция = 0;
        // This folder's subfolders open from it when a place is free.
        int свой = -1;
        Имя_в_папке и;
        while (!итог.обрезано && следующее_имя(ч, и)) {
            if (++прочитано % 4096 == 0 && прервать.load(std::memory_order_relaxed)) {
                итог.прервано = true;
                break;
            }
            int вид = вид_имени(корень, д.fd, о_папки.st_dev, и);
            if (вид < 0) continue;
            bool совпало = ключ_поиска(и.имя).find(ищем) != std::string::npos;
            size_t длина = з.путь.size() + (з.путь.empty() ? 0 : 1) + std::strlen(и.имя);
            // Paths the kernel could not open again are not worth queueing.
            bool в_очередь = вид == 1 && длина < 4000;
            if (!совпало && !в_очередь) continue;
            std::string путь = з.путь.empty() ? std::string(и.имя) : з.путь + "/" + и.имя;
            if (в_очередь) {
                if (свой < 0) {
                    for (size_t i = 0; i < держатели.size() && свой < 0; ++i)
                        if (держатели[i].fd < 0) свой = static_cast<int>(i);
                    if (свой < 0 && держатели.size() < ДЕРЖАТЬ_ПАПОК) {
                        держатели.push_back({});
                        свой = static_cast<int>(держатели.size() - 1);
                    }
                    if (свой >= 0) держатели[static_cast<size_t>(свой)] = {д.fd, 0};
                }
                if (свой >= 0) ++держатели[static_cast<size_t>(свой)].ждут;
                очередь.push_back({путь, свой});
            }
            if (!совпало) continue;
            Запись н;
            н.имя = std::move(путь);
            н.папка = вид == 1;
            if (!дополнить(корень, д.fd, и.имя, н)) continue;
            if (static_cast<size_t>(итог.всего) == НАХОДОК_НЕ_БОЛЕЕ) {
                итог.обрезано = true;
                break;
            }
            ++итог.всего;
            if (держать == 0) continue;
            н.ключ = ключ_имени(н.имя);
            if (итог.лучшие.size() < держать) {
                итог.лучшие.push_back(std::move(н));
                std::push_heap(итог.лучшие.begin(), итог.лучшие.end(), меньше);
            } else if (меньше(н, итог.лучшие.front())) {
                std::pop_heap(итог.лучшие.begin(), итог.лучшие.end(), меньше);
                итог.лучшие.back() = std::move(н);
                std::push_heap(итог.лучшие.begin(), итог.лучшие.end(), меньше);
            }
        }
        if (свой < 0) close(д.fd);
        if (итог.прервано) break;
    }
    for (auto& д : держатели)
        if (д.fd >= 0) close(д.fd);
    std::sort_heap(итог.лучшие.begin(), итог.лучшие.end(), меньше);
    return итог;
}

}  // namespace сервер
