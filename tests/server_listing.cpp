// Folder pages and searches of undra-server, called in process: kept orders never go stale.
//
// The listing keeps a folder's sorted order for its later pages; these tests
// read every page of every order and compare them with the folder's order
// by definition, worked out here from readdir and lstat: folders first, names
// as a reader compares them (letter by letter in any case, "ё" after "е",
// numbers by value, then byte by byte), sizes and times with ties broken by
// name. Each change in the table is one that the kept order must notice,
// made after all six orders were read and kept. A table of names gives the
// name order itself, written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "replies/listing.h"
#include "server/folder_read.h"
#include "server/listing.h"
#include "server/page_cache.h"
#include "server/paths.h"
#include "tests/server_fixture.h"

namespace {

using namespace сервер;

struct Строка {
    std::string имя;
    bool папка = false;
    int64_t размер = 0;
    int64_t время = 0;
    bool operator==(const Строка& б) const {
        return имя == б.имя && папка == б.папка && размер == б.размер && время == б.время;
    }
};

std::ostream& operator<<(std::ostream& о, const Строка& с) {
    return о << (с.папка ? "[" : "") << с.имя << (с.папка ? "]" : "") << " " << с.размер << " "
             << с.время;
}

// ASCII and Cyrillic capitals lowered, the only letters these names hold.
std::string нижний(const std::string& т) {
    std::string итог;
    for (size_t i = 0; i < т.size(); ++i) {
        unsigned char б = static_cast<unsigned char>(т[i]);
        if (б >= 'A' && б <= 'Z') {
            итог += static_cast<char>(б + 32);
        } else if ((б == 0xD0 || б == 0xD1) && i + 1 < т.size()) {
            unsigned к = ((б & 0x1Fu) << 6) | (static_cast<unsigned char>(т[i + 1]) & 0x3Fu);
            if (к >= 0x410 && к <= 0x42F) к += 0x20;
            if (к >= 0x400 && к <= 0x40F) к += 0x50;
            итог += static_cast<char>(0xC0 | (к >> 6));
            итог += static_cast<char>(0x80 | (к & 0x3F));
            ++i;
        } else {
            итог += static_cast<char>(б);
        }
    }
    return итог;
}

// One step of a name as a reader compares it: a whole number (its digits
// without leading zeros) or a lowered letter, weighed by its code point with
// room made for "ё" between "е" and "ж".
struct Шаг {
    bool число = false;
    std::string цифры;
    uint32_t вес = 0;
};

std::vector<Шаг> шаги(const std::string& имя) {
    const std::string т = нижний(имя);
    std::vector<Шаг> итог;
    auto цифра = [&](size_t i) { return i < т.size() && т[i] >= '0' && т[i] <= '9'; };
    for (size_t i = 0; i < т.size();) {
        if (цифра(i)) {
            size_t к = i;
            while (цифра(к)) ++к;
            std::string ц = т.substr(i, к - i);
            ц.erase(0, ц.find_first_not_of('0'));
            итог.push_back({true, ц, 0});
            i = к;
            continue;
        }
        unsigned char б = static_cast<unsigned char>(т[i]);
        size_t длина = б < 0x80 ? 1 : б < 0xE0 ? 2 : б < 0xF0 ? 3 : 4;
        uint32_t код = длина == 1 ? б : б & (0x7Fu >> длина);
        for (size_t к = 1; к < длина; ++к) код = (код << 6) | (static_cast<unsigned char>(т[i + к]) & 0x3Fu);
        i += длина;
        if (код == 0x308 && !итог.empty() && итог.back().вес == 2 * 0x435u) {
            итог.back().вес = 2 * 0x435 + 1;  // "е" and a combining diaeresis: "ё"
            continue;
        }
        итог.push_back({false, "", код == 0x451 ? 2 * 0x435 + 1 : 2 * код});
    }
    return итог;
}

// Names as a reader orders them; a number stands where a digit would.
bool по_чтению(const std::string& а, const std::string& б) {
    const std::vector<Шаг> ша = шаги(а), шб = шаги(б);
    for (size_t i = 0; i < ша.size() && i < шб.size(); ++i) {
        const Шаг& х = ша[i];
        const Шаг& у = шб[i];
        if (х.число && у.число) {
            if (х.цифры.size() != у.цифры.size()) return х.цифры.size() < у.цифры.size();
            if (х.цифры != у.цифры) return х.цифры < у.цифры;
        } else if (х.число != у.число) {
            return х.число ? у.вес > 2 * '9' : х.вес < 2 * '0';
        } else if (х.вес != у.вес) {
            return х.вес < у.вес;
        }
    }
    if (ша.size() != шб.size()) return ша.size() < шб.size();
    return а < б;
}

// The order of the listing by definition.
bool прежде(const Строка& а, const Строка& б, int сорт) {
    if (а.папка != б.папка) return а.папка;
    auto по_имени = [&] { return по_чтению(а.имя, б.имя); };
    switch (сорт) {
        case 1: return по_чтению(б.имя, а.имя);
        case 2: return а.размер != б.размер ? а.размер > б.размер : по_имени();
        case 3: return а.размер != б.размер ? а.размер < б.размер : по_имени();
        case 4: return а.время != б.время ? а.время > б.время : по_имени();
        case 5: return а.время != б.время ? а.время < б.время : по_имени();
        default: return по_имени();
    }
}

std::vector<Строка> как_на_диске(const std::string& папка, int сорт) {
    std::vector<Строка> итог;
    DIR* д = opendir(папка.c_str());
    if (!д) return итог;
    while (dirent* з = readdir(д)) {
        std::string имя = з->d_name;
        if (имя == "." || имя == "..") continue;
        struct stat о;
        if (lstat((папка + "/" + имя).c_str(), &о) != 0) continue;
        bool это_папка = S_ISDIR(о.st_mode);
        итог.push_back({имя, это_папка, это_папка ? 0 : static_cast<int64_t>(о.st_size),
                        static_cast<int64_t>(о.st_mtim.tv_sec)});
    }
    closedir(д);
    std::sort(итог.begin(), итог.end(),
              [сорт](const Строка& а, const Строка& б) { return прежде(а, б, сорт); });
    return итог;
}

// A reply read by the client's own readers of the JSON form and of the
// compact form of a folder page.
std::vector<Строка> строки(const Ответ& о, int64_t& всего) {
    Записи записи;
    const std::string метка = "СПИСОК1";
    if (о.тело.compare(0, метка.size(), метка) == 0) {
        ::разобрать_компактный(о.тело, записи, 0);
        всего = std::atoll(о.тело.c_str() + метка.size());
    } else {
        ::разобрать_список(о.тело, записи);
        всего = ::число_поля(о.тело, "всего");
    }
    std::vector<Строка> итог;
    for (const ::Запись& з : записи) итог.push_back({з.имя, з.папка == 1, з.размер, з.время});
    return итог;
}

// Every page of the folder in the order, until one comes empty.
std::vector<Строка> все_страницы(const Корень& корень, const std::string& путь, int сорт) {
    std::vector<Строка> итог;
    for (int64_t стр = 0;; ++стр) {
        Ответ о = страница_папки(корень, {путь, стр, Сортировка{сорт}, false});
        EXPECT_EQ(о.статус, 200) << о.тело;
        int64_t всего = -1;
        std::vector<Строка> с = строки(о, всего);
        if (с.empty() || о.статус != 200) {
            EXPECT_EQ(всего, static_cast<int64_t>(итог.size()));
            return итог;
        }
        итог.insert(итог.end(), с.begin(), с.end());
    }
}

void записать(const std::string& путь, const std::string& что, bool дописать = false) {
    int fd = open(путь.c_str(), O_WRONLY | O_CREAT | (дописать ? O_APPEND : O_TRUNC), 0644);
    ASSERT_GE(fd, 0) << путь;
    ASSERT_EQ(write(fd, что.data(), что.size()), static_cast<ssize_t>(что.size()));
    close(fd);
}

void задать_время(const std::string& путь, int64_t секунды) {
    struct timespec т[2] = {{секунды, 0}, {секунды, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, путь.c_str(), т, AT_SYMLINK_NOFOLLOW), 0) << путь;
}

// Names mixing capitals, Cyrillic and ё, sizes and times with many ties.
void наполнить(const std::string& папка, int файлов, int папок) {
    static const char* слоги[] = {"Ёж", "ёлка", "Альфа", "альфа", "beta", "Beta", "Жук", "жук"};
    mkdir(папка.c_str(), 0755);
    for (int i = 0; i < папок; ++i) {
        std::string п = папка + "/" + слоги[i % 8] + "_папка_" + std::to_string(i);
        ASSERT_EQ(mkdir(п.c_str(), 0755), 0);
        задать_время(п, 1500000000 + (i % 7) * 3600);
    }
    for (int i = 0; i < файлов; ++i) {
        std::string ф = папка + "/" + слоги[(i * 5) % 8] + "_файл_" + std::to_string(i) + ".txt";
        записать(ф, std::string(static_cast<size_t>((i * 37) % 23), 'x'));
        задать_время(ф, 1600000000 + ((i * 7919) % 50) * 86400);
        // A twin equal in value but for leading zeros, a number longer than
        // any integer holds, and "е" where the others have "ё".
        if (i % 97 == 0) записать(папка + "/" + слоги[(i * 5) % 8] + "_файл_000" + std::to_string(i) + ".txt", "");
        if (i % 89 == 0) записать(папка + "/ёж_" + std::string(30, '9') + std::to_string(i), "");
        if (i % 53 == 0) записать(папка + "/Ежевика_" + std::to_string(i), "");
    }
}

class Страницы : public ::testing::Test {
protected:
    Временная_папка место;
    Корень корень;
    std::string большая;
    void SetUp() override {
        ASSERT_FALSE(место.путь.empty());
        большая = место.путь + "/большая";
        наполнить(большая, 560, 40);
        // A file with a second name outside the folder listed.
        mkdir((место.путь + "/другая").c_str(), 0755);
        записать(место.путь + "/другая/общий", "12345");
        ASSERT_EQ(link((место.путь + "/другая/общий").c_str(), (большая + "/общий").c_str()), 0);
        наполнить(место.путь + "/новая", 300, 5);
        Открытый_корень к = открыть_корень(место.путь);
        ASSERT_TRUE(к.ошибка.empty()) << к.ошибка;
        корень = к.корень;
    }
    void TearDown() override {
        if (корень.fd >= 0) close(корень.fd);
    }
    void сверить(const std::string& когда) {
        for (int сорт = 0; сорт <= 5; ++сорт)
            EXPECT_EQ(все_страницы(корень, "большая", сорт), как_на_диске(большая, сорт))
                << когда << ", порядок " << сорт;
    }
};

TEST_F(Страницы, каждый_порядок_по_страницам_совпадает_с_порядком_по_определению) {
    сверить("прочитано впервые");
    // The later pages of the second pass come from the kept orders.
    EXPECT_GE(сводка_хранения().порядков, 5u);
    сверить("из сохранённых порядков");
}

TEST_F(Страницы, перемена_в_папке_или_в_записи_видна_на_следующем_же_запросе) {
    struct Случай {
        const char* что;
        std::function<void()> сделать;
    };
    const std::string б = большая + "/";
    std::vector<Случай> случаи = {
        {"файл дописан", [&] { записать(б + "Beta_файл_1.txt", std::string(5000, 'y'), true); }},
        {"файл обрезан", [&] { ASSERT_EQ(truncate((б + "Beta_файл_1.txt").c_str(), 0), 0); }},
        {"время файла", [&] { задать_время(б + "жук_файл_3.txt", 1900000000); }},
        {"новый файл", [&] { записать(б + "Ёжик.txt", "abc"); }},
        {"файл удалён", [&] { ASSERT_EQ(unlink((б + "альфа_файл_7.txt").c_str()), 0); }},
        {"файл переименован",
         [&] { ASSERT_EQ(rename((б + "Альфа_файл_2.txt").c_str(), (б + "AAA.txt").c_str()), 0); }},
        {"файл в подпапке", [&] { записать(б + "жук_папка_39/внутри", "1"); }},
        {"время подпапки", [&] { задать_время(б + "Ёж_папка_0", 1400000000); }},
        {"запись через ссылку в другой папке",
         [&] { записать(место.путь + "/другая/общий", std::string(9000, 'z'), true); }},
        {"загрузка легла на место",
         [&] {
             записать(б + ".undra-part-проба", std::string(700, 'q'));
             ASSERT_EQ(rename((б + ".undra-part-проба").c_str(), (б + "загружен.txt").c_str()), 0);
         }},
        {"папка заменена другой",
         [&] {
             ASSERT_EQ(rename(большая.c_str(), (место.путь + "/старая").c_str()), 0);
             ASSERT_EQ(rename((место.путь + "/новая").c_str(), большая.c_str()), 0);
         }},
    };
    for (const auto& с : случаи) {
        for (int сорт = 0; сорт <= 5; ++сорт) все_страницы(корень, "большая", сорт);
        с.сделать();
        сверить(с.что);
    }
}

// --- the order of names -----------------------------------------------------------------

// Every order of a folder of empty files, and a search matching them all,
// against names written out in the order a reader expects. The sizes and
// times are all equal, so orders 2..5 fall back on the names, ascending.
TEST(ПорядокИмён, как_читают_люди_в_каждом_порядке_и_в_поиске) {
    const std::vector<std::string> по_возрастанию = {
        "0", "00",             // the number 0; equal in value, so by bytes
        "001", "01", "1",      // then 1, leading zeros by bytes
        "2", "10",             // digits before letters, numbers by value
        "Alpha", "alpha",      // one letter case before the other, by bytes
        "F2", "f02", "f2",     // a tie by value and case, by bytes
        "f10",
        "f99999999",           // eight digits before nine
        "f123456789",
        "f18446744073709551615", "f18446744073709551616",  // past 64 bits
        "f" + std::string(149, '9'), "f" + std::string(150, '1'),
        "f_2",                 // "_" comes after the digits
        "zebra",               // Latin before Cyrillic
        "Е", "е", "еж",
        "Ё", "ё", "ёа",        // "ё" after every "е…", before "ж"
        "е\xCC\x88ж", "ёж",    // "ё" written decomposed is the same letter
        "ж",
        "отчет 3", "Отчёт 2", "Отчёт 10", "отчёт 10",
        "я",
    };
    Временная_папка место;
    const std::string папка = место.путь + "/имена";
    ASSERT_EQ(mkdir(папка.c_str(), 0755), 0);
    for (const auto& имя : по_возрастанию) записать(папка + "/" + имя, "");
    Открытый_корень к = открыть_корень(место.путь);
    ASSERT_TRUE(к.ошибка.empty()) << к.ошибка;
    std::vector<std::string> по_убыванию(по_возрастанию.rbegin(), по_возрастанию.rend());
    auto имена = [](const Ответ& о) {
        int64_t всего = -1;
        std::vector<std::string> итог;
        for (const auto& с : строки(о, всего)) итог.push_back(с.имя);
        return итог;
    };
    for (int сорт = 0; сорт <= 5; ++сорт) {
        const auto& ждём = сорт == 1 ? по_убыванию : по_возрастанию;
        for (bool компактный : {false, true})
            EXPECT_EQ(имена(страница_папки(к.корень, {"имена", 0, Сортировка{сорт}, компактный})), ждём)
                << "порядок " << сорт << ", компактный " << компактный;
        EXPECT_EQ(имена(поиск(к.корень, {"имена", 0, Сортировка{сорт}, false}, "")), ждём) << "поиск, порядок " << сорт;
    }
    // The hand-written order and the one the other tests work out agree.
    EXPECT_TRUE(std::is_sorted(по_возрастанию.begin(), по_возрастанию.end(), по_чтению));
    close(к.корень.fd);
}

// --- searches --------------------------------------------------------------------------

struct Дерево_поиска {
    Временная_папка место;
    std::set<std::string> находки;  // every path the search must give
};

// 80 folders, each with a subfolder of hits (more than the walk holds open
// at once), and a chain of 2 000 nested folders with one hit at its bottom
// and, half way down, a symlink to a folder of hits outside the root.
void вырастить(Дерево_поиска& д, const std::string& снаружи) {
    std::string корень = д.место.путь;
    for (int i = 0; i < 80; ++i) {
        std::string п = "п" + std::to_string(i);
        mkdir((корень + "/" + п).c_str(), 0755);
        mkdir((корень + "/" + п + "/в").c_str(), 0755);
        for (int j = 0; j < 4; ++j) {
            std::string имя = (j % 2 ? "Цель_" : "цель_") + std::to_string(i * 4 + j);
            записать(корень + "/" + п + "/в/" + имя, std::string(static_cast<size_t>(j * 3), 'x'));
            задать_время(корень + "/" + п + "/в/" + имя, 1600000000 + (i % 9) * 1000);
            д.находки.insert(п + "/в/" + имя);
        }
        записать(корень + "/" + п + "/прочее", "");
    }
    int fd = open(корень.c_str(), O_RDONLY | O_DIRECTORY);
    std::string путь;
    for (int уровень = 0; уровень < 2000; ++уровень) {
        if (уровень == 1000) {
            ASSERT_EQ(symlinkat(снаружи.c_str(), fd, "ц"), 0);
        }
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        int ниже = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = ниже;
        путь += (путь.empty() ? "" : "/") + std::string("d");
    }
    int ф = openat(fd, "цель.txt", O_WRONLY | O_CREAT, 0644);
    close(ф);
    close(fd);
    д.находки.insert(путь + "/цель.txt");
}

TEST(Поиск, находит_всё_и_на_дне_цепочки_из_2000_папок_без_выхода_по_ссылке) {
    Временная_папка снаружи;
    записать(снаружи.путь + "/цель_снаружи", "секрет");
    Дерево_поиска д;
    вырастить(д, снаружи.путь);
    Открытый_корень к = открыть_корень(д.место.путь);
    ASSERT_TRUE(к.ошибка.empty());
    for (bool по_частям : {false, true}) {
        обходить_по_частям(по_частям);
        for (int сорт : {0, 1, 2, 5}) {
            std::vector<Строка> все;
            int64_t всего = -1;
            for (int64_t стр = 0; стр < 3; ++стр) {
                Ответ о = поиск(к.корень, {"", стр, Сортировка{сорт}, false}, "цель");
                ASSERT_EQ(о.статус, 200) << о.тело;
                std::vector<Строка> с = строки(о, всего);
                все.insert(все.end(), с.begin(), с.end());
            }
            EXPECT_EQ(всего, static_cast<int64_t>(д.находки.size()));
            std::set<std::string> пути;
            for (const auto& с : все) пути.insert(с.имя);
            EXPECT_EQ(пути, д.находки) << "по частям " << по_частям << ", порядок " << сорт;
            EXPECT_TRUE(std::is_sorted(все.begin(), все.end(), [сорт](const Строка& а, const Строка& б) {
                return прежде(а, б, сорт);
            })) << "порядок " << сорт;
        }
    }
    обходить_по_частям(false);
    close(к.корень.fd);
}

TEST(Поиск, клиент_ушёл_и_поиск_остановлен) {
    Дерево_поиска д;
    Временная_папка снаружи;
    вырастить(д, снаружи.путь);
    Открытый_корень к = открыть_корень(д.место.путь);
    ASSERT_TRUE(к.ошибка.empty());
    std::atomic<bool> ушёл{true};
    Ответ о = поиск(к.корень, {"", 0, Сортировка::имя_вверх, false}, "цель", ушёл);
    EXPECT_EQ(о.статус, 503);
    ушёл = false;
    EXPECT_EQ(поиск(к.корень, {"", 0, Сортировка::имя_вверх, false}, "цель", ушёл).статус, 200);
    close(к.корень.fd);
}

// A folder big enough to be read in shares side by side, where the file
// system hands it out in hash order: the shares' names, keys and linked
// files joined into one order must give the same pages as one reader.
TEST(БольшаяПапка, прочитанная_долями_даёт_те_же_страницы) {
    Временная_папка место;
    const std::string папка = место.путь + "/большая";
    наполнить(папка, 25000, 30);
    записать(место.путь + "/общий", "12345");
    ASSERT_EQ(link((место.путь + "/общий").c_str(), (папка + "/общий").c_str()), 0);
    struct stat о;
    ASSERT_EQ(stat(папка.c_str(), &о), 0);
    int fd = open(папка.c_str(), O_RDONLY | O_DIRECTORY);
    std::vector<Чтец_папки> доли = читатели_долей(fd, 4);
    bool делится = !доли.empty();
    закрыть_доли(доли);
    close(fd);
    if (!делится) GTEST_SKIP() << "this file system hands out no hash order to split a folder by";
    ASSERT_GE(о.st_size, 512 << 10) << "too small a folder to be read in shares";
    Открытый_корень к = открыть_корень(место.путь);
    ASSERT_TRUE(к.ошибка.empty()) << к.ошибка;
    for (int сорт = 0; сорт <= 5; ++сорт)
        EXPECT_EQ(все_страницы(к.корень, "большая", сорт), как_на_диске(папка, сорт)) << "порядок " << сорт;
    close(к.корень.fd);
}

// Orders of one folder share its watch: two requests that built the same
// order side by side, and an order saved while another order of the same
// folder is pushed out of a full table, must stay usable, and the shared
// watch must still see a change.
TEST(Хранение, порядки_одной_папки_делят_наблюдение_и_остаются_годными) {
    Временная_папка место;
    записать(место.путь + "/файл", "1");
    int fd = open(место.путь.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    struct stat о;
    ASSERT_EQ(fstat(fd, &о), 0);
    auto порядок = std::make_shared<Порядок_папки>();
    auto ключ = [&](int класс) { return Ключ_порядка{о.st_dev, о.st_ino, класс}; };
    auto годен = [&](int класс) {
        bool устарел = false;
        return найти_порядок(ключ(класс), о, устарел) == порядок && !устарел;
    };

    Отметка_наблюдения первая = начать_наблюдение(fd);
    Отметка_наблюдения вторая = начать_наблюдение(fd);
    ASSERT_GE(первая.наблюдение, 0);
    сохранить_порядок(ключ(0), о, первая, порядок);
    сохранить_порядок(ключ(0), о, вторая, порядок);
    EXPECT_TRUE(годен(0)) << "the second save took the shared watch down";

    // Fill the table behind order 0 with orders of made-up folders, so that
    // order 0 is the least recently used when order 2 of its folder comes.
    Временная_папка другое;
    int д = open(другое.путь.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(д, 0);
    for (size_t i = 0; i + 1 < ХРАНИТЬ_ПОРЯДКОВ; ++i) {
        Ключ_порядка чужой{о.st_dev, о.st_ino + 1000000 + i, 0};
        сохранить_порядок(чужой, о, начать_наблюдение(д), std::make_shared<Порядок_папки>());
    }
    сохранить_порядок(ключ(2), о, начать_наблюдение(fd), порядок);
    EXPECT_TRUE(годен(2)) << "pushing order 0 out took order 2's watch down";
    bool устарел = false;
    EXPECT_EQ(найти_порядок(ключ(0), о, устарел), nullptr);

    // A write inside the folder changes none of its own times: only the watch sees it.
    записать(место.путь + "/файл", "22", true);
    EXPECT_EQ(найти_порядок(ключ(2), о, устарел), nullptr);
    EXPECT_TRUE(устарел);
    сохранить_порядок(ключ(2), о, начать_наблюдение(fd), nullptr);
    close(д);
    close(fd);
}

}  // namespace
