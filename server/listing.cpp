// Folder pages and name searches: reading folders, ordering, the two reply forms.
//
// Called by the HTTP layer (страница_папки, поиск) and by the tests. Folders
// are read with getdents64 into a large buffer, so a 100 000-entry folder
// costs a few dozen system calls before any stat. The search walks the tree
// breadth first, opening every folder through the containment routines from
// the folder searched, so a symlink planted anywhere below is never entered.
// Must not miss: a page asked for in the compact form whose entries do not
// all fit its fixed fields goes out as JSON, whole; no entry is cut or dropped.
#include "server/listing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/paths.h"

namespace сервер {

namespace {

// Letters of the Latin, Greek and Cyrillic alphabets lowered.
std::string без_регистра(const std::string& текст);
// Lowered, and "ё" read as "е": what names and queries are matched by.
std::string ключ_поиска(const std::string& текст);
// Orders the entries (folders first) and keeps the page; gives the page.
std::vector<Запись> выбрать_страницу(std::vector<Запись> записи, int сортировка,
                                     int64_t страница);
// Whether every entry fits the compact record's fixed fields.
bool помещается_в_компактный(const std::vector<Запись>& записи);
std::string компактный_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи);
std::string json_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи);

// --- reading a folder -----------------------------------------------------------

struct Чтец_папки {
    int fd = -1;
    std::vector<char> буфер = std::vector<char>(256 * 1024);
    long заполнено = 0;
    long позиция = 0;
};

struct Имя_в_папке {
    const char* имя = nullptr;
    unsigned char тип = DT_UNKNOWN;
    ino_t узел = 0;
};

// The next name of the folder, "." and ".." skipped; false at the end or on error.
bool следующее_имя(Чтец_папки& ч, Имя_в_папке& итог) {
    while (true) {
        if (ч.позиция >= ч.заполнено) {
            ssize_t n = getdents64(ч.fd, ч.буфер.data(), ч.буфер.size());
            if (n <= 0) return false;
            ч.заполнено = n;
            ч.позиция = 0;
        }
        auto* з = reinterpret_cast<dirent64*>(ч.буфер.data() + ч.позиция);
        ч.позиция += з->d_reclen;
        const char* и = з->d_name;
        if (и[0] == '.' && (и[1] == 0 || (и[1] == '.' && и[2] == 0))) continue;
        итог.имя = и;
        итог.тип = з->d_type;
        итог.узел = з->d_ino;
        return true;
    }
}

// 1 for a folder, 0 for a file, -1 for what is never shown.
int вид_имени(const Корень& корень, int папка, dev_t устройство, const Имя_в_папке& и) {
    if (имя_части(и.имя)) return -1;
    unsigned char тип = и.тип;
    ino_t узел = и.узел;
    if (тип == DT_UNKNOWN) {
        struct stat о;
        if (fstatat(папка, и.имя, &о, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        тип = S_ISDIR(о.st_mode) ? DT_DIR : S_ISREG(о.st_mode) ? DT_REG : DT_LNK;
        узел = о.st_ino;
        устройство = о.st_dev;
    }
    if (тип == DT_DIR) return 1;
    if (тип != DT_REG) return -1;
    return это_токен(корень, устройство, узел) ? -1 : 0;
}

int64_t время_изменения(const struct stat& о) { return static_cast<int64_t>(о.st_mtim.tv_sec); }

// Size and time from lstat; false when the entry is gone or is no longer
// what the listing said (a symlink swapped in, the token file linked in).
bool дополнить(const Корень& корень, int папка, const std::string& имя, Запись& з) {
    struct stat о;
    if (fstatat(папка, имя.c_str(), &о, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(о.st_mode) != з.папка) return false;
    if (!з.папка && (!S_ISREG(о.st_mode) || это_токен(корень, о.st_dev, о.st_ino))) return false;
    з.размер = з.папка ? 0 : static_cast<int64_t>(о.st_size);
    з.изменён = время_изменения(о);
    return true;
}

// Whether the order needs the entry's inode before the page is chosen:
// sizes for files in orders 2 and 3 (folders keep size 0), times for all in 4 and 5.
bool stat_до_выбора(int сортировка, bool папка) {
    if (сортировка == 4 || сортировка == 5) return true;
    return (сортировка == 2 || сортировка == 3) && !папка;
}

bool скрытый_путь(const std::vector<std::string>& части) {
    for (const auto& ч : части)
        if (имя_части(ч)) return true;
    return false;
}

// --- ordering -----------------------------------------------------------------------

bool раньше(const Запись& а, const Запись& б, int сортировка) {
    if (а.папка != б.папка) return а.папка;
    auto по_имени = [&](bool вверх) {
        if (а.ключ != б.ключ) return вверх ? а.ключ < б.ключ : а.ключ > б.ключ;
        return вверх ? а.имя < б.имя : а.имя > б.имя;
    };
    switch (сортировка) {
        case 1: return по_имени(false);
        case 2:
            if (а.размер != б.размер) return а.размер > б.размер;
            return по_имени(true);
        case 3:
            if (а.размер != б.размер) return а.размер < б.размер;
            return по_имени(true);
        case 4:
            if (а.изменён != б.изменён) return а.изменён > б.изменён;
            return по_имени(true);
        case 5:
            if (а.изменён != б.изменён) return а.изменён < б.изменён;
            return по_имени(true);
        default: return по_имени(true);
    }
}

// --- lowering letters -------------------------------------------------------------

uint32_t нижняя(uint32_t к) {
    if (к < 0x80) return (к >= 'A' && к <= 'Z') ? к + 32 : к;
    if (к >= 0xC0 && к <= 0xDE && к != 0xD7) return к + 32;
    if (к >= 0x100 && к <= 0x17F) {
        if (к == 0x130) return 'i';
        if (к == 0x178) return 0xFF;
        bool нечётные = (к >= 0x139 && к <= 0x148) || (к >= 0x179 && к <= 0x17E);
        if (к == 0x131 || к == 0x138 || к == 0x149 || к == 0x17F) return к;
        return нечётные ? (к % 2 ? к + 1 : к) : (к % 2 ? к : к + 1);
    }
    if (к >= 0x391 && к <= 0x3AB && к != 0x3A2) return к + 32;
    if (к == 0x386) return 0x3AC;
    if (к >= 0x388 && к <= 0x38A) return к + 37;
    if (к == 0x38C) return 0x3CC;
    if (к == 0x38E || к == 0x38F) return к + 63;
    if (к >= 0x410 && к <= 0x42F) return к + 32;
    if (к >= 0x400 && к <= 0x40F) return к + 80;
    if ((к >= 0x460 && к <= 0x481) || (к >= 0x48A && к <= 0x4BF) || (к >= 0x4D0 && к <= 0x52F))
        return к % 2 ? к : к + 1;
    if (к == 0x4C0) return 0x4CF;
    if (к >= 0x4C1 && к <= 0x4CE) return к % 2 ? к + 1 : к;
    return к;
}

void дописать_utf8(std::string& т, uint32_t к) {
    if (к < 0x80) {
        т += static_cast<char>(к);
    } else if (к < 0x800) {
        т += static_cast<char>(0xC0 | (к >> 6));
        т += static_cast<char>(0x80 | (к & 0x3F));
    } else {
        т += static_cast<char>(0xE0 | (к >> 12));
        т += static_cast<char>(0x80 | ((к >> 6) & 0x3F));
        т += static_cast<char>(0x80 | (к & 0x3F));
    }
}

// --- the search walk ------------------------------------------------------------------

// The walk keeps this many hits, the first it meets (breadth first, each
// folder in the order the kernel lists it); one hit more ends the walk and
// marks the reply as cut.
constexpr size_t НАХОДОК_НЕ_БОЛЕЕ = 100000;

struct Находки {
    std::vector<Запись> записи;
    bool обрезано = false;  // more hits exist than were kept
};

Находки искать(const Корень& корень, int откуда, const std::string& что) {
    Находки итог;
    std::string ищем = ключ_поиска(что);
    std::deque<std::string> очередь{""};
    Чтец_папки ч;
    while (!очередь.empty() && !итог.обрезано) {
        std::string папка = std::move(очередь.front());
        очередь.pop_front();
        Разбор_пути р = разобрать_путь(папка);
        Дескриптор д = открыть_папку(откуда, р.части, р.части.size());
        if (д.fd < 0) continue;
        struct stat о_папки;
        fstat(д.fd, &о_папки);
        ч.fd = д.fd;
        ч.заполнено = ч.позиция = 0;
        Имя_в_папке и;
        while (!итог.обрезано && следующее_имя(ч, и)) {
            int вид = вид_имени(корень, д.fd, о_папки.st_dev, и);
            if (вид < 0) continue;
            std::string путь = папка.empty() ? std::string(и.имя) : папка + "/" + и.имя;
            // Paths the kernel could not open again are not worth queueing.
            if (вид == 1 && путь.size() < 4000) очередь.push_back(путь);
            if (ключ_поиска(и.имя).find(ищем) == std::string::npos) continue;
            Запись з;
            з.имя = путь;
            з.ключ = без_регистра(путь);
            з.папка = вид == 1;
            if (!дополнить(корень, д.fd, и.имя, з)) continue;
            if (итог.записи.size() == НАХОДОК_НЕ_БОЛЕЕ)
                итог.обрезано = true;
            else
                итог.записи.push_back(std::move(з));
        }
        close(д.fd);
    }
    return итог;
}

Ответ ответ_списка(int64_t всего, bool обрезано, const std::vector<Запись>& страница,
                   bool компактный) {
    Ответ о;
    if (компактный && помещается_в_компактный(страница)) {
        о.тело = компактный_текст(всего, обрезано, страница);
        о.тип = "text/plain; charset=utf-8";
    } else {
        о.тело = json_текст(всего, обрезано, страница);
    }
    return о;
}

// --- lowering, ordering and writing the replies -------------------------------------

std::string без_регистра(const std::string& текст) {
    std::string итог;
    итог.reserve(текст.size());
    size_t i = 0, n = текст.size();
    while (i < n) {
        unsigned char б = static_cast<unsigned char>(текст[i]);
        if (б < 0x80) {
            итог += static_cast<char>((б >= 'A' && б <= 'Z') ? б + 32 : б);
            ++i;
            continue;
        }
        // Two- and three-byte sequences hold every letter lowered here; any
        // other byte (a longer sequence, a stray or broken one) is copied.
        if ((б & 0xE0) == 0xC0 && i + 1 < n && (текст[i + 1] & 0xC0) == 0x80) {
            uint32_t к = ((б & 0x1Fu) << 6) | (static_cast<unsigned char>(текст[i + 1]) & 0x3Fu);
            if (к >= 0x80) {
                дописать_utf8(итог, нижняя(к));
                i += 2;
                continue;
            }
        }
        итог += static_cast<char>(б);
        ++i;
    }
    return итог;
}

std::string ключ_поиска(const std::string& текст) {
    // Rewritten in place: "ё" and "е" take two bytes each, so the text only
    // shrinks, and the write position never passes the read position. The
    // same "ё" written decomposed, as "е" and a combining diaeresis (CC 88;
    // macOS stores names so), loses the mark.
    static const char е[] = "е";
    std::string к = без_регистра(текст);
    size_t куда = 0;
    for (size_t i = 0; i < к.size(); ++i) {
        if (к.compare(i, 2, "ё") == 0) {
            к[куда++] = е[0];
            к[куда++] = е[1];
            ++i;
        } else if (к.compare(i, 2, "\xCC\x88") == 0 && куда >= 2 &&
                   к.compare(куда - 2, 2, е) == 0) {
            ++i;
        } else {
            к[куда++] = к[i];
        }
    }
    к.resize(куда);
    return к;
}

std::vector<Запись> выбрать_страницу(std::vector<Запись> записи, int сортировка,
                                     int64_t страница) {
    int64_t n = static_cast<int64_t>(записи.size());
    int64_t начало = страница * НА_СТРАНИЦЕ;
    if (страница < 0 || начало >= n) return {};
    int64_t конец = std::min(n, начало + НА_СТРАНИЦЕ);
    auto меньше = [сортировка](const Запись& а, const Запись& б) {
        return раньше(а, б, сортировка);
    };
    auto b = записи.begin();
    if (начало > 0) std::nth_element(b, b + начало, записи.end(), меньше);
    std::partial_sort(b + начало, b + конец, записи.end(), меньше);
    return std::vector<Запись>(std::make_move_iterator(b + начало),
                               std::make_move_iterator(b + конец));
}

bool помещается_в_компактный(const std::vector<Запись>& записи) {
    // Twelve places for the size and the time (a sign takes one), three for
    // the name's length in bytes.
    return std::all_of(записи.begin(), записи.end(), [](const Запись& з) {
        return з.размер <= 999999999999LL && з.изменён >= -99999999999LL &&
               з.изменён <= 999999999999LL && з.имя.size() <= 999;
    });
}

std::string компактный_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи) {
    std::string т = "СПИСОК1";
    char поле[64];
    // A cut search says so by a "+" after the digits of its total: a reader
    // of the field stops at the first byte that is not a digit, so it still
    // reads the number.
    std::snprintf(поле, sizeof поле, обрезано ? "%9lld+%10lld" : "%10lld%10lld",
                  static_cast<long long>(всего), static_cast<long long>(записи.size()));
    т += поле;
    for (const auto& з : записи) {
        std::snprintf(поле, sizeof поле, "%d%12lld%12lld%3zu", з.папка ? 1 : 0,
                      static_cast<long long>(з.размер), static_cast<long long>(з.изменён),
                      з.имя.size());
        т += поле;
        т += з.имя;
    }
    return т;
}

std::string json_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи) {
    std::string т = "{\"всего\":" + std::to_string(всего);
    // Present only when the search stopped at its cap: the hits kept.
    if (обрезано) т += ",\"предел\":" + std::to_string(всего);
    т += ",\"записи\":[";
    bool первая = true;
    for (const auto& з : записи) {
        if (!первая) т += ',';
        первая = false;
        т += "{\"имя\":" + json_строка(з.имя) + ",\"папка\":" + (з.папка ? "true" : "false") +
             ",\"размер\":" + std::to_string(з.размер) + ",\"изменён\":" +
             std::to_string(з.изменён) + "}";
    }
    т += "]}";
    return т;
}

}  // namespace

// --- the two requests ---------------------------------------------------------------------

Ответ страница_папки(const Корень& корень, const Запрос_списка& запрос) {
    Разбор_пути р = разобрать_путь(запрос.путь);
    if (!р.ошибка.empty()) return ошибка(400, р.ошибка);
    if (скрытый_путь(р.части)) return ошибка_по_коду(ENOENT);
    Дескриптор д = открыть_папку(корень.fd, р.части, р.части.size());
    if (д.fd < 0) return ошибка_по_коду(д.код);
    struct stat о_папки;
    fstat(д.fd, &о_папки);

    std::vector<Запись> записи;
    Чтец_папки ч;
    ч.fd = д.fd;
    Имя_в_папке и;
    while (следующее_имя(ч, и)) {
        int вид = вид_имени(корень, д.fd, о_папки.st_dev, и);
        if (вид < 0) continue;
        Запись з;
        з.имя = и.имя;
        з.ключ = без_регистра(з.имя);
        з.папка = вид == 1;
        if (stat_до_выбора(запрос.сортировка, з.папка) && !дополнить(корень, д.fd, з.имя, з))
            continue;
        записи.push_back(std::move(з));
    }
    int64_t всего = static_cast<int64_t>(записи.size());
    std::vector<Запись> страница = выбрать_страницу(std::move(записи), запрос.сортировка,
                                                    запрос.страница);
    for (auto& з : страница)
        if (!stat_до_выбора(запрос.сортировка, з.папка)) дополнить(корень, д.fd, з.имя, з);
    close(д.fd);
    return ответ_списка(всего, false, страница, запрос.компактный);
}

Ответ поиск(const Корень& корень, const Запрос_списка& запрос, const std::string& что) {
    Разбор_пути р = разобрать_путь(запрос.путь);
    if (!р.ошибка.empty()) return ошибка(400, р.ошибка);
    if (скрытый_путь(р.части)) return ошибка_по_коду(ENOENT);
    Дескриптор д = открыть_папку(корень.fd, р.части, р.части.size());
    if (д.fd < 0) return ошибка_по_коду(д.код);
    Находки н = искать(корень, д.fd, что);
    close(д.fd);
    int64_t всего = static_cast<int64_t>(н.записи.size());
    return ответ_списка(всего, н.обрезано,
                        выбрать_страницу(std::move(н.записи), запрос.сортировка, запрос.страница),
                        запрос.компактный);
}

}  // namespace сервер
