// Folder pages and name searches: reading folders, ordering, the two reply forms.
//
// Called by the HTTP layer (страница_папки, поиск) and by the tests. Folders
// are read with getdents64 into a large buffer (folder_read.h), so a
// 100 000-entry folder costs a few dozen system calls before any stat. A
// folder is read whole into an arena of names and small fixed records (a big
// one by four threads, each reading a share of it where the file system
// allows, and sorted in four parts side by side), sorted once, and the order
// kept (page_cache.h) for the pages that follow; a page then costs the stat
// of its own 250 entries. The search keeps only the hits up to the end
// of the page asked for, in a bounded heap, and counts the rest. It walks
// the tree breadth first, opening each folder by its name from its parent's
// descriptor (O_NOFOLLOW), so the walk is linear in the depth and a symlink
// planted anywhere below is never entered.
// Must not miss: a page asked for in the compact form whose entries do not
// all fit its fixed fields goes out as JSON, whole; no entry is cut or
// dropped. And a kept order is only ever a guide: every entry of a page is
// stat'ed afresh, and one found changed drops the order and reads the folder again.
#include "server/listing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/folder_read.h"
#include "server/page_cache.h"
#include "server/paths.h"

namespace сервер {

namespace {

// Lowers the Latin, Greek and Cyrillic letters of the text into `итог`; for
// an order (listing.h), also sets "ё" right after "е" and writes every run of
// digits as its number (дописать_число), so that keys compare byte by byte.
template <bool ДЛЯ_ПОРЯДКА>
void понизить(const char* текст, size_t n, std::string& итог);
std::string без_регистра(const std::string& текст);
// The key a name or a search hit's path is ordered by.
std::string ключ_имени(const std::string& текст);
// Lowered, and "ё" read as "е": what names and queries are matched by.
std::string ключ_поиска(const std::string& текст);
// Whether every entry fits the compact record's fixed fields.
bool помещается_в_компактный(const std::vector<Запись>& записи);
std::string компактный_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи);
std::string json_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи);

// Work past this many entries leaves freed pages worth handing back.
constexpr size_t БОЛЬШАЯ_РАБОТА = 20000;

// --- what a folder shows -------------------------------------------------------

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
bool дополнить(const Корень& корень, int папка, const char* имя, Запись& з) {
    struct stat о;
    if (fstatat(папка, имя, &о, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(о.st_mode) != з.папка) return false;
    if (!з.папка && (!S_ISREG(о.st_mode) || это_токен(корень, о.st_dev, о.st_ino))) return false;
    з.размер = з.папка ? 0 : static_cast<int64_t>(о.st_size);
    з.изменён = время_изменения(о);
    return true;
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

// Lowering keeps a letter below U+0800 below it, so one or two bytes suffice.
char* дописать_utf8(char* т, uint32_t к) {
    if (к < 0x80) {
        *т++ = static_cast<char>(к);
    } else {
        *т++ = static_cast<char>(0xC0 | (к >> 6));
        *т++ = static_cast<char>(0x80 | (к & 0x3F));
    }
    return т;
}

// нижняя of every code a two-byte sequence can hold, worked out once: a
// look-up costs less than its chain of ranges, once per letter of every name.
const std::array<uint16_t, 0x800>& нижние() {
    static const std::array<uint16_t, 0x800> таблица = [] {
        std::array<uint16_t, 0x800> т{};
        for (uint32_t к = 0; к < т.size(); ++к) т[к] = static_cast<uint16_t>(нижняя(к));
        return т;
    }();
    return таблица;
}

// Follows "е" in a key where "ё" stands: no valid UTF-8 text holds this
// byte, so "ё" comes after "е" followed by anything, and before "ж".
constexpr char ПОСЛЕ_Е = '\xFF';

// A run of digits in a key: a mark of how many digits its number has, then
// the digits without leading zeros; so a number with fewer digits comes
// first, numbers of one length go by their digits, and numbers of equal
// value give equal keys (their names then decide, byte by byte). The mark
// is a digit itself, so a number sorts among other characters as a digit
// does. Counts from 9 on are marked '9' followed by the count written the
// same way, which keeps any length in order without a fixed width.
char* дописать_число(const char* цифры, size_t длина, char* куда) {
    if (длина < 9) {
        *куда++ = static_cast<char>('0' + длина);
    } else {
        char счёт[24];
        int n = std::snprintf(счёт, sizeof счёт, "%zu", длина);
        *куда++ = '9';
        куда = дописать_число(счёт, static_cast<size_t>(n), куда);
    }
    std::memcpy(куда, цифры, длина);
    return куда + длина;
}

template <bool ДЛЯ_ПОРЯДКА>
void понизить(const char* текст, size_t n, std::string& итог) {
    const std::array<uint16_t, 0x800>& таблица = нижние();
    // Lowered, no letter grows; in a key, no character or run of digits
    // more than doubles ("1" → "11", "ё" → "е" and ПОСЛЕ_Е, nine digits
    // → twelve). So the text is written into that bound and cut after:
    // no growth checks on every byte.
    итог.resize(ДЛЯ_ПОРЯДКА ? 2 * n : n);
    char* const начало = итог.data();
    char* куда = начало;
    size_t i = 0;
    while (i < n) {
        unsigned char б = static_cast<unsigned char>(текст[i]);
        if (б < 0x80) {
            if (ДЛЯ_ПОРЯДКА && б >= '0' && б <= '9') {
                size_t конец = i;
                while (конец < n && текст[конец] >= '0' && текст[конец] <= '9') ++конец;
                while (i < конец && текст[i] == '0') ++i;
                куда = дописать_число(текст + i, конец - i, куда);
                i = конец;
                continue;
            }
            *куда++ = static_cast<char>((б >= 'A' && б <= 'Z') ? б + 32 : б);
            ++i;
            continue;
        }
        // Two- and three-byte sequences hold every letter lowered here; any
        // other byte (a longer sequence, a stray or broken one) is copied.
        if ((б & 0xE0) == 0xC0 && i + 1 < n && (текст[i + 1] & 0xC0) == 0x80) {
            uint32_t к = ((б & 0x1Fu) << 6) | (static_cast<unsigned char>(текст[i + 1]) & 0x3Fu);
            if (к >= 0x80) {
                uint32_t н = таблица[к];
                i += 2;
                if (ДЛЯ_ПОРЯДКА && н == 0x451) {
                    куда = дописать_utf8(куда, 0x435);
                    *куда++ = ПОСЛЕ_Е;
                    continue;
                }
                // "ё" written decomposed, "е" and a combining diaeresis (macOS
                // stores names so), is the same letter.
                if (ДЛЯ_ПОРЯДКА && н == 0x308 && куда - начало >= 2 && куда[-2] == '\xD0' &&
                    куда[-1] == '\xB5') {
                    *куда++ = ПОСЛЕ_Е;
                    continue;
                }
                куда = дописать_utf8(куда, н);
                continue;
            }
        }
        *куда++ = static_cast<char>(б);
        ++i;
    }
    assert(куда - начало <= static_cast<std::ptrdiff_t>(итог.size()));
    итог.resize(static_cast<size_t>(куда - начало));
}

std::string без_регистра(const std::string& текст) {
    std::string итог;
    итог.reserve(текст.size());
    понизить<false>(текст.data(), текст.size(), итог);
    return итог;
}

std::string ключ_имени(const std::string& текст) {
    std::string итог;
    понизить<true>(текст.data(), текст.size(), итог);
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

// --- ordering a whole folder ------------------------------------------------------------

// The order a kept order is read in: 1 is 0 read backwards, anything else as 0.
int класс_порядка(int сортировка) {
    return сортировка >= 2 && сортировка <= 5 ? сортировка : 0;
}

// A shown entry while its folder is being ordered: 24 bytes beside its name.
constexpr uint32_t СВОЙ_КЛЮЧ = UINT32_MAX;  // the lowered name is the name itself
struct Имя_к_порядку {
    uint64_t префикс = 0;  // eight bytes of the key, big-endian (восемь_байт)
    uint32_t имя = 0;      // where the name starts in the arena
    uint32_t ключ = СВОЙ_КЛЮЧ;
    int64_t значение = 0;  // size or time in the orders by them
};

// Eight bytes of a NUL-terminated key, big-endian, zeros past its end: the
// order of these numbers is the order of the keys' bytes.
uint64_t восемь_байт(const char* ключ) {
    uint64_t п = 0;
    bool кончился = false;
    for (size_t i = 0; i < 8; ++i) {
        unsigned char б = кончился ? 0 : static_cast<unsigned char>(ключ[i]);
        кончился = б == 0;
        п = (п << 8) | б;
    }
    return п;
}

// Orders by value (in the orders by size or date), then key, then name. A
// folder's names often share long beginnings ("Отчёт_по_проекту_…"), so
// instead of comparing whole keys, entries tied on eight bytes are sorted
// again by the next eight: every comparison is of two numbers held in the
// entries, and each key is read once per eight bytes it shares with others.
struct Порядок_имён {
    const Куски& имена;
    const Куски& ключи;
    int класс;
    const char* ключ(const Имя_к_порядку& з) const {
        return з.ключ == СВОЙ_КЛЮЧ ? имена.адрес(з.имя) : ключи.адрес(з.ключ);
    }
    // By value, then by the eight key bytes held in `префикс`.
    bool прежде_по_началу(const Имя_к_порядку& а, const Имя_к_порядку& б) const {
        if (класс >= 2 && а.значение != б.значение)
            return класс % 2 == 0 ? а.значение > б.значение : а.значение < б.значение;
        return а.префикс < б.префикс;
    }
    // Sorts [а, б), whose `префикс` holds each key's first eight bytes.
    void упорядочить(Имя_к_порядку* а, Имя_к_порядку* б) const {
        std::sort(а, б, [this](const Имя_к_порядку& х, const Имя_к_порядку& у) {
            return прежде_по_началу(х, у);
        });
        уточнить_прогоны(а, б, 0);
    }
    // [а, б) is ordered by value and by the eight key bytes from `глубина`
    // held in `префикс`; each run tied on both is ordered further.
    void уточнить_прогоны(Имя_к_порядку* а, Имя_к_порядку* б, size_t глубина) const {
        while (а != б) {
            Имя_к_порядку* к = а + 1;
            while (к != б && к->префикс == а->префикс && к->значение == а->значение) ++к;
            if (к - а > 1) уточнить(а, к, глубина + 8);
            а = к;
        }
    }
    // The entries of [а, б) tie on value and on their keys' bytes before `глубина`.
    void уточнить(Имя_к_порядку* а, Имя_к_порядку* б, size_t глубина) const {
        if ((а->префикс & 0xFF) == 0) {
            // The keys ended within the bytes they tie on: the keys are
            // equal, and the names decide.
            std::sort(а, б, [this](const Имя_к_порядку& х, const Имя_к_порядку& у) {
                return std::strcmp(имена.адрес(х.имя), имена.адрес(у.имя)) < 0;
            });
            return;
        }
        // The keys lie scattered over the arena, in the order the folder was
        // read: asking for them well ahead lets their cache misses overlap.
        constexpr std::ptrdiff_t ВПЕРЁД = 16;
        bool все_равны = true;
        for (Имя_к_порядку* з = а; з != б; ++з) {
            if (б - з > ВПЕРЁД) __builtin_prefetch(ключ(з[ВПЕРЁД]) + глубина);
            з->префикс = восемь_байт(ключ(*з) + глубина);
            все_равны = все_равны && з->префикс == а->префикс;
        }
        if (!все_равны)
            std::sort(а, б, [](const Имя_к_порядку& х, const Имя_к_порядку& у) {
                return х.префикс < у.префикс;
            });
        уточнить_прогоны(а, б, глубина);
    }
};

// A folder this big (its own size in bytes) is read in ДОЛЕЙ shares side by
// side where the file system allows it (folder_read.h): about 20 000 names.
constexpr off_t ДЕЛИТЬ_ОТ = 512 << 10;
constexpr size_t ДОЛЕЙ = 4;

// Runs работа(0) … работа(n − 1) side by side: the first in this thread, each
// other in a thread of its own, or in this one when no thread can be started.
template <typename Работа>
void вразбег(size_t n, Работа работа) {
    std::vector<std::thread> потоки;
    std::vector<size_t> здесь;
    for (size_t к = 1; к < n; ++к) {
        try {
            потоки.emplace_back([&работа, к] { работа(к); });
        } catch (const std::system_error&) {
            здесь.push_back(к);
        }
    }
    if (n > 0) работа(0);
    for (size_t к : здесь) работа(к);
    for (auto& п : потоки) п.join();
}

// Entries past this many are sorted in ДОЛЕЙ parts side by side.
constexpr size_t СОРТИРОВАТЬ_ЧАСТЯМИ_ОТ = 20000;

// Sorts the entries, whose `префикс` holds each key's first eight bytes. A
// big order is split by splitters sampled from it into parts that follow
// each other whole (entries tied on value and the eight bytes always land
// in one part), and each part is sorted by its own thread; a folder whose
// names all share their first eight bytes thus sorts in one part.
void упорядочить_частями(std::vector<Имя_к_порядку>& з, const Порядок_имён& порядок) {
    const size_t частей = ДОЛЕЙ;
    if (з.size() < СОРТИРОВАТЬ_ЧАСТЯМИ_ОТ) {
        порядок.упорядочить(з.data(), з.data() + з.size());
        return;
    }
    auto меньше = [&порядок](const Имя_к_порядку& а, const Имя_к_порядку& б) {
        return порядок.прежде_по_началу(а, б);
    };
    std::vector<Имя_к_порядку> образцы;
    const size_t шаг = з.size() / (64 * частей);
    for (size_t i = шаг / 2; i < з.size(); i += шаг) образцы.push_back(з[i]);
    std::sort(образцы.begin(), образцы.end(), меньше);
    // Each splitter takes the entries tied with it into the part below or
    // above it, whichever puts the cut nearer its place in the sample: names
    // that share their first eight bytes come in large ties.
    struct Граница {
        Имя_к_порядку е;
        bool равные_выше;
    };
    std::vector<Граница> границы;
    for (size_t к = 1; к < частей; ++к) {
        size_t место = к * образцы.size() / частей;
        const Имя_к_порядку& е = образцы[место];
        auto [от, до] = std::equal_range(образцы.begin(), образцы.end(), е, меньше);
        границы.push_back({е, место - static_cast<size_t>(от - образцы.begin()) <=
                                  static_cast<size_t>(до - образцы.begin()) - место});
    }
    // An entry's part: how many splitters lie below it.
    auto часть = [&](const Имя_к_порядку& е) {
        size_t к = 0;
        for (const Граница& г : границы)
            к += меньше(г.е, е) || (г.равные_выше && !меньше(е, г.е));
        return к;
    };
    std::vector<size_t> начала(частей + 1, 0);
    for (const auto& е : з) ++начала[часть(е) + 1];
    for (size_t к = 1; к <= частей; ++к) начала[к] += начала[к - 1];
    std::vector<Имя_к_порядку> разложенные(з.size());
    std::vector<size_t> куда(начала.begin(), начала.end() - 1);
    for (const auto& е : з) разложенные[куда[часть(е)]++] = е;
    вразбег(частей, [&](size_t к) {
        порядок.упорядочить(разложенные.data() + начала[к], разложенные.data() + начала[к + 1]);
    });
    з.swap(разложенные);
}

// Appends a NUL-terminated text to an arena; false past what an offset can hold.
bool дописать(std::vector<char>& арена, const char* т, size_t n, uint32_t& где) {
    if (арена.size() + n + 1 > UINT32_MAX) return false;
    где = static_cast<uint32_t>(арена.size());
    арена.insert(арена.end(), т, т + n + 1);
    return true;
}

struct Построенный_порядок {
    std::shared_ptr<Порядок_папки> порядок;  // null when the folder could not be read
    int код = 0;
    size_t прочитано = 0;                    // entries read, shown or not
};

// What one reader gathered of a folder being ordered, offsets into its own arenas.
struct Доля_порядка {
    std::vector<char> имена;
    std::vector<char> ключи;
    std::vector<Имя_к_порядку> папки, файлы;
    std::vector<Порядок_папки::Многосвязный> многосвязные;
    size_t прочитано = 0;
    int код = 0;
};

void прочесть_долю(const Корень& корень, int папка, const struct stat& о_папки, int класс,
                   bool папки_упорядочены, Чтец_папки& ч, Доля_порядка& д) {
    std::string ключ;
    Имя_в_папке и;
    while (следующее_имя(ч, и)) {
        ++д.прочитано;
        int вид = вид_имени(корень, папка, о_папки.st_dev, и);
        if (вид < 0) continue;
        Имя_к_порядку з;
        bool многосвязный = false;
        if (класс >= 2 && !(вид == 1 && !папки_упорядочены)) {
            struct stat о;
            if (fstatat(папка, и.имя, &о, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(о.st_mode) != (вид == 1)) continue;
            if (класс >= 4)
                з.значение = время_изменения(о);
            else
                з.значение = вид == 1 ? 0 : static_cast<int64_t>(о.st_size);
            многосвязный = вид == 0 && о.st_nlink > 1;
        }
        size_t длина = std::strlen(и.имя);
        понизить<true>(и.имя, длина, ключ);
        з.префикс = восемь_байт(ключ.c_str());
        bool влезло = дописать(д.имена, и.имя, длина, з.имя);
        if (влезло && ключ.compare(0, std::string::npos, и.имя, длина) != 0)
            влезло = дописать(д.ключи, ключ.data(), ключ.size(), з.ключ);
        if (!влезло) {
            д.код = EOVERFLOW;
            return;
        }
        (вид == 1 ? д.папки : д.файлы).push_back(з);
        if (многосвязный) д.многосвязные.push_back({з.имя, з.значение});
    }
}

// Reads the open folder into one share, or into several side by side.
std::vector<Доля_порядка> прочесть_папку(const Корень& корень, int папка,
                                         const struct stat& о_папки, int класс,
                                         bool папки_упорядочены) {
    std::vector<Чтец_папки> читатели;
    if (о_папки.st_size >= ДЕЛИТЬ_ОТ) читатели = читатели_долей(папка, ДОЛЕЙ);
    std::vector<Доля_порядка> доли(std::max<size_t>(1, читатели.size()));
    auto прочесть = [&](Чтец_папки& ч, Доля_порядка& д) {
        // The folder's own size is a fair guess of its names' bytes on most file systems.
        size_t байт = static_cast<size_t>(std::min<off_t>(о_папки.st_size, 64 << 20)) / доли.size();
        д.имена.reserve(байт);
        д.ключи.reserve(байт);
        прочесть_долю(корень, папка, о_папки, класс, папки_упорядочены, ч, д);
    };
    if (!читатели.empty()) {
        вразбег(читатели.size(), [&](size_t к) { прочесть(читатели[к], доли[к]); });
        bool вразброс = std::any_of(читатели.begin(), читатели.end(),
                                    [](const Чтец_папки& ч) { return ч.вразброс; });
        закрыть_доли(читатели);
        if (!вразброс) return доли;
        доли.assign(1, Доля_порядка{});
    }
    Чтец_папки ч;
    ч.fd = папка;
    прочесть(ч, доли[0]);
    return доли;
}

// The shares laid end to end: their arenas become the pieces of one
// arena of names and one of keys, and every offset is moved along.
struct Соединённые_доли {
    Куски имена, ключи;
    std::vector<Имя_к_порядку> папки, файлы;
    std::vector<Порядок_папки::Многосвязный> многосвязные;
};

// False past what an offset can hold.
bool соединить_доли(std::vector<Доля_порядка>& доли, Соединённые_доли& итог) {
    size_t имён = 0, ключей = 0, папок = 0, файлов = 0;
    for (const auto& д : доли) {
        имён += д.имена.size();
        ключей += д.ключи.size();
        папок += д.папки.size();
        файлов += д.файлы.size();
    }
    if (имён > UINT32_MAX || ключей > UINT32_MAX) return false;
    if (доли.size() == 1) {
        итог.папки = std::move(доли[0].папки);
        итог.файлы = std::move(доли[0].файлы);
        итог.многосвязные = std::move(доли[0].многосвязные);
    } else {
        итог.папки.reserve(папок);
        итог.файлы.reserve(файлов);
    }
    uint32_t сдвиг_имён = 0, сдвиг_ключей = 0;
    for (auto& д : доли) {
        if (доли.size() > 1) {
            auto перенести = [&](const std::vector<Имя_к_порядку>& откуда,
                                 std::vector<Имя_к_порядку>& куда) {
                for (Имя_к_порядку з : откуда) {
                    з.имя += сдвиг_имён;
                    if (з.ключ != СВОЙ_КЛЮЧ) з.ключ += сдвиг_ключей;
                    куда.push_back(з);
                }
            };
            перенести(д.папки, итог.папки);
            перенести(д.файлы, итог.файлы);
            for (auto м : д.многосвязные)
                итог.многосвязные.push_back({м.имя + сдвиг_имён, м.значение});
        }
        итог.имена.начала.push_back(сдвиг_имён);
        итог.ключи.начала.push_back(сдвиг_ключей);
        сдвиг_имён += static_cast<uint32_t>(д.имена.size());
        сдвиг_ключей += static_cast<uint32_t>(д.ключи.size());
        итог.имена.куски.push_back(std::move(д.имена));
        итог.ключи.куски.push_back(std::move(д.ключи));
        д = Доля_порядка{};
    }
    return true;
}

// Reads the open folder whole and orders it for the order `класс`.
Построенный_порядок построить_порядок(const Корень& корень, int папка, const struct stat& о_папки,
                                      int класс) {
    Построенный_порядок итог;
    auto п = std::make_shared<Порядок_папки>();
    п->папки_упорядочены = класс != 4 && класс != 5;
    std::vector<Доля_порядка> доли = прочесть_папку(корень, папка, о_папки, класс, п->папки_упорядочены);
    for (const auto& д : доли) {
        итог.прочитано += д.прочитано;
        if (д.код != 0) итог.код = д.код;
    }
    Соединённые_доли всё;
    if (итог.код == 0 && !соединить_доли(доли, всё)) итог.код = EOVERFLOW;
    if (итог.код != 0) return итог;
    п->имена = std::move(всё.имена);
    п->многосвязные = std::move(всё.многосвязные);
    Порядок_имён порядок{п->имена, всё.ключи, класс};
    if (п->папки_упорядочены) упорядочить_частями(всё.папки, порядок);
    упорядочить_частями(всё.файлы, порядок);
    п->папки.reserve(всё.папки.size());
    for (const auto& з : всё.папки) п->папки.push_back(з.имя);
    п->файлы.reserve(всё.файлы.size());
    for (const auto& з : всё.файлы) п->файлы.push_back(з.имя);
    if (класс >= 2) {
        п->значения.reserve(всё.файлы.size());
        for (const auto& з : всё.файлы) п->значения.push_back(з.значение);
    }
    итог.порядок = std::move(п);
    return итог;
}

// --- a page out of an order -----------------------------------------------------------------

struct Страница {
    int64_t всего = 0;
    std::vector<Запись> записи;
    bool устарел = false;  // an entry no longer is what the order was built from
};

Запись запись_из(const Порядок_папки& п, uint32_t где, bool папка) {
    Запись з;
    з.имя = п.имена.адрес(где);
    з.папка = папка;
    return з;
}

Страница страница_из_порядка(const Корень& корень, int папка, const Порядок_папки& п,
                             int сортировка, int64_t номер) {
    Страница итог;
    bool назад = сортировка == 1;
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

// Whether a folder of this size may hold more than one page, and so is
// worth a watch before it is read.
bool стоит_хранить(const struct stat& о_папки) { return о_папки.st_size > 4096; }

// --- the search walk ------------------------------------------------------------------

// The walk counts this many hits, the first it meets (breadth first, each
// folder in the order the kernel lists it); one hit more ends the walk and
// marks the reply as cut.
constexpr size_t НАХОДОК_НЕ_БОЛЕЕ = 100000;
// Folders held open so that their subfolders open by name from them; past
// this many a subfolder is opened from the folder searched by its path.
constexpr size_t ДЕРЖАТЬ_ПАПОК = 64;

struct Находки {
    int64_t всего = 0;
    bool обрезано = false;     // more hits exist than were counted
    bool прервано = false;
    std::vector<Запись> лучшие;  // the first hits of the order, up to the page's end, sorted
};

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

Находки искать(const Корень& корень, int откуда, const std::string& что, int сортировка,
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

// --- writing the replies -------------------------------------------------------------------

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


bool помещается_в_компактный(const std::vector<Запись>& записи) {
    constexpr int64_t РАЗМЕР_ДО = наибольшее_в_поле(ПОЛЕ_РАЗМЕРА.ширина);
    // A sign takes one of the time's places.
    constexpr int64_t ВРЕМЯ_ОТ = -наибольшее_в_поле(ПОЛЕ_ВРЕМЕНИ.ширина - 1);
    constexpr int64_t ВРЕМЯ_ДО = наибольшее_в_поле(ПОЛЕ_ВРЕМЕНИ.ширина);
    constexpr size_t ИМЯ_ДО = наибольшее_в_поле(ПОЛЕ_ДЛИНЫ_ИМЕНИ.ширина);
    return std::all_of(записи.begin(), записи.end(), [](const Запись& з) {
        return з.размер <= РАЗМЕР_ДО && з.изменён >= ВРЕМЯ_ОТ && з.изменён <= ВРЕМЯ_ДО &&
               з.имя.size() <= ИМЯ_ДО;
    });
}

std::string компактный_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи) {
    std::string т = МЕТКА_СПИСКА;
    char поле[64];
    static_assert(НАЧАЛО_ЗАПИСЕЙ - ПОЛЕ_ВСЕГО.начало < sizeof поле && ШАПКА_ЗАПИСИ < sizeof поле);
    // A cut search says so by a "+" after the digits of its total: a reader
    // of the field stops at the first byte that is not a digit, so it still
    // reads the number.
    std::snprintf(поле, sizeof поле, обрезано ? "%*lld+%*lld" : "%*lld%*lld",
                  обрезано ? ПОЛЕ_ВСЕГО.ширина - 1 : ПОЛЕ_ВСЕГО.ширина,
                  static_cast<long long>(всего), ПОЛЕ_СКОЛЬКО.ширина,
                  static_cast<long long>(записи.size()));
    т += поле;
    for (const auto& з : записи) {
        std::snprintf(поле, sizeof поле, "%*d%*lld%*lld%*zu", ПОЛЕ_ПАПКИ.ширина, з.папка ? 1 : 0,
                      ПОЛЕ_РАЗМЕРА.ширина, static_cast<long long>(з.размер), ПОЛЕ_ВРЕМЕНИ.ширина,
                      static_cast<long long>(з.изменён), ПОЛЕ_ДЛИНЫ_ИМЕНИ.ширина, з.имя.size());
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

Ответ поиск(const Корень& корень, const Запрос_списка& запрос, const std::string& что,
            const std::atomic<bool>& прервать) {
    Разбор_пути р = разобрать_путь(запрос.путь);
    if (!р.ошибка.empty()) return ошибка(400, р.ошибка);
    if (скрытый_путь(р.части)) return ошибка_по_коду(ENOENT);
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
