// Reading a whole folder and ordering it: the order a kept order holds.
//
// Called through listing_order.h. A folder is read with getdents64 into a
// large buffer (folder_read.h), so a 100 000-entry folder costs a few dozen
// system calls before any stat, and read whole into an arena of names and
// small fixed records; a big one by four threads, each reading a share of it
// where the file system allows, and sorted in four parts side by side.
// Ordering by name reads no inode at all (the kernel's d_type is enough);
// the orders by size or time stat each entry they order once, as it is read.
// Must not miss: a comparison is of two numbers held in the records (eight
// bytes of each key at a time), never of whole keys, and the order is total.
#include "server/listing_order.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "server/folder_read.h"
#include "server/listing_fold.h"
#include "server/listing_shown.h"

namespace сервер {

namespace {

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

}  // namespace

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

}  // namespace сервер
