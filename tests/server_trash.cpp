// undra-server's trash: deletes that can be taken back, over loopback.
//
// A delete moves the entry into the trash; the trash lists it, gives it
// back or purges it, stays out of every other route, and keeps within its
// age and size at start. The kill tests stop the server with SIGKILL while
// many deletes, restores or purges run, start it again and check that each
// file is whole in exactly one place: at its path, or in the trash.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "tests/server_http.h"
#include "tests/server_tree.h"

namespace {

// Name of the trash folder the server makes under the root when no --trash is given. на_диске
// reads this folder, so a test that puts the trash elsewhere has to build its paths by hand.
const std::string КОРЗИНА = ".undra-trash";

// путь holds the text between the JSON quotes as it stands, with escapes left in, so it compares
// equal to a plain path just when nothing in it was escaped. удалено is in whole seconds here,
// while the meta file on disk keeps nanoseconds.
struct Запись_корзины {
    std::string ид, путь;
    int64_t размер = 0, удалено = 0;
};

// The items of a trash page, in the reply's order: each must have exactly
// the fields "ид", "путь", "размер", "удалено" in that order, or reading
// stops there. (Read by hand: std::regex trips a false warning of g++ 12
// under the sanitizers.)
std::vector<Запись_корзины> записи(const std::string& тело) {
    std::vector<Запись_корзины> итог;
    // Moves п past the expected text on a match and leaves it alone otherwise, so calls chained
    // with || walk the item field by field and stop at the first that differs.
    const auto после = [&](size_t& п, const std::string& что) {
        if (тело.compare(п, что.size(), что) != 0) return false;
        п += что.size();
        return true;
    };
    // Takes bare decimal digits: a minus sign, a quote or a space gives false, and the item is
    // then rejected.
    const auto число = [&](size_t& п, int64_t& куда) {
        const size_t начало = п;
        while (п < тело.size() && тело[п] >= '0' && тело[п] <= '9') ++п;
        if (п == начало) return false;
        куда = std::stoll(тело.substr(начало, п - начало));
        return true;
    };
    const std::string открытие = "{\"ид\":\"";
    // After a good item п stands behind its closing brace, and the next search starts there. A
    // break drops the bad item and those after it, so a malformed reply shows up in the tests as a
    // list that is too short.
    for (size_t п = тело.find(открытие); п != std::string::npos; п = тело.find(открытие, п)) {
        п += открытие.size();
        Запись_корзины з;
        const size_t конец_ид = тело.find('"', п);
        if (конец_ид == std::string::npos) break;
        з.ид = тело.substr(п, конец_ид - п);
        // An ид must be non-empty lowercase hex.
        if (з.ид.empty() || з.ид.find_first_not_of("0123456789abcdef") != std::string::npos) break;
        п = конец_ид;
        if (!после(п, "\",\"путь\":\"")) break;
        // A backslash takes the next character with it, so in а\"б the quote is stepped over and
        // the path runs on to the real closing quote. A backslash as the last byte carries the
        // index one past the end, which is why the check below is >= and not ==.
        size_t конец_пути = п;
        while (конец_пути < тело.size() && тело[конец_пути] != '"')
            конец_пути += тело[конец_пути] == '\\' ? 2 : 1;
        if (конец_пути >= тело.size()) break;
        з.путь = тело.substr(п, конец_пути - п);
        п = конец_пути;
        if (!после(п, "\",\"размер\":") || !число(п, з.размер) || !после(п, ",\"удалено\":") ||
            !число(п, з.удалено) || !после(п, "}"))
            break;
        итог.push_back(std::move(з));
    }
    return итог;
}

// Gives -1 when the key is missing or no digit follows it. An error reply therefore can't pass for
// an empty list where a test expects 0.
int64_t всего(const std::string& тело) {
    const std::string ключ = "\"всего\":";
    const size_t п = тело.find(ключ);
    if (п == std::string::npos) return -1;
    size_t к = п + ключ.size();
    while (к < тело.size() && тело[к] >= '0' && тело[к] <= '9') ++к;
    return к == п + ключ.size() ? -1 : std::stoll(тело.substr(п + ключ.size(), к - п - ключ.size()));
}

// Helpers that send one request each and hand back the raw reply. They don't check the status,
// apart from предметы, because many tests expect a refusal.
class Корзина : public Сервер_над_папкой {
protected:
    Ответ_теста удалить(const std::string& путь, bool рекурсивно = false) {
        return запрос(порт, "POST",
                      std::string("/api/удалить?") + (рекурсивно ? "рекурсивно=1&" : "") +
                          "путь=" + закодировать(путь),
                      ТОКЕН);
    }
    Ответ_теста список(int стр = 0) {
        return запрос(порт, "GET", "/api/корзина?стр=" + std::to_string(стр), ТОКЕН);
    }
    // Reads page 0 alone, which holds at most 250 items; a test with more has to page through
    // список itself. The status is checked with EXPECT because ASSERT can't be used in a function
    // that returns a value.
    std::vector<Запись_корзины> предметы() {
        Ответ_теста о = список();
        EXPECT_EQ(о.статус, 200) << о.тело;
        return записи(о.тело);
    }
    // With в null the parameter is left out and the item goes back to its original path. A pointer
    // to an empty string would still send "&в=", which is a different request.
    Ответ_теста восстановить(const std::string& ид, const std::string* в = nullptr) {
        return запрос(порт, "POST",
                      "/api/восстановить?ид=" + закодировать(ид) +
                          (в ? "&в=" + закодировать(*в) : std::string()),
                      ТОКЕН);
    }
    // Null purges the whole trash, while a pointer to an empty string sends "?ид=" and must purge
    // nothing. Keep the two apart: the 404 test passes an empty ид and expects its item to
    // survive.
    Ответ_теста очистить(const std::string* ид = nullptr) {
        return запрос(порт, "POST", "/api/очистить" + (ид ? "?ид=" + закодировать(*ид) : std::string()),
                      ТОКЕН);
    }
    // The trash folder's names on disk.
    std::set<std::string> на_диске() {
        // A trash folder that doesn't exist gives the same empty set as one with nothing in it, so
        // empty() holds both before the first delete and after the last restore.
        std::set<std::string> итог;
        if (DIR* д = opendir(в_корне(КОРЗИНА).c_str())) {
            while (dirent* з = readdir(д))
                if (std::string(з->d_name) != "." && std::string(з->d_name) != "..")
                    итог.insert(з->d_name);
            closedir(д);
        }
        return итог;
    }
};

// --- delete, list, restore, purge -----------------------------------------------------------

TEST_F(Корзина, удалённое_лежит_в_корзине_целиком_и_возвращается_на_место) {
    сделать_папку(в_корне("папка"));
    сделать_папку(в_корне("папка/дерево"));
    сделать_папку(в_корне("папка/дерево/ниже"));
    записать_файл(в_корне("папка/дерево/а.txt"), "12345");
    записать_файл(в_корне("папка/дерево/ниже/б.txt"), "1234567");
    записать_файл(в_корне("папка/файл.txt"), "содержимое");
    // Taken before the delete, to compare with the tree once it is restored.
    const auto дерево = снимок(в_корне("папка/дерево"));
    запустить();
    EXPECT_EQ(предметы().size(), 0u);

    // Whole seconds on both sides of the deletes, compared inclusively below, since a delete may
    // fall in the same second as either reading.
    int64_t до = std::time(nullptr);
    ASSERT_EQ(удалить("папка/файл.txt").статус, 200);
    ASSERT_EQ(удалить("папка/дерево", true).статус, 200);
    int64_t после = std::time(nullptr);
    EXPECT_FALSE(есть_путь(в_корне("папка/файл.txt")));
    EXPECT_FALSE(есть_путь(в_корне("папка/дерево")));

    auto п = предметы();
    // Both deletes can share one second, so the order expected here can't come from удалено as the
    // list shows it.
    ASSERT_EQ(п.size(), 2u);
    // Newest first, with the path, the bytes of every file and the time.
    EXPECT_EQ(п[0].путь, "папка/дерево");
    // 5 bytes of а.txt and 7 of ниже/б.txt; the folders themselves add nothing.
    EXPECT_EQ(п[0].размер, 12);
    EXPECT_EQ(п[1].путь, "папка/файл.txt");
    // The size counts bytes, not letters: the ten Cyrillic letters take 20 bytes in UTF-8.
    EXPECT_EQ(п[1].размер, static_cast<int64_t>(std::string("содержимое").size()));
    for (const auto& з : п) {
        EXPECT_GE(з.удалено, до);
        EXPECT_LE(з.удалено, после);
    }
    EXPECT_EQ(всего(список().тело), 2);

    ASSERT_EQ(восстановить(п[0].ид).статус, 200);
    EXPECT_EQ(снимок(в_корне("папка/дерево")), дерево);
    ASSERT_EQ(восстановить(п[1].ид).статус, 200);
    EXPECT_EQ(прочитать_файл(в_корне("папка/файл.txt")), "содержимое");
    EXPECT_EQ(предметы().size(), 0u);
    EXPECT_TRUE(на_диске().empty());
    // Restored once: the ид names nothing now.
    EXPECT_EQ(восстановить(п[1].ид).статус, 404);
}

TEST_F(Корзина, восстановление_не_занимает_чужое_имя) {
    сделать_папку(в_корне("папка"));
    записать_файл(в_корне("папка/ф.txt"), "прежний");
    запустить();
    ASSERT_EQ(удалить("папка/ф.txt").статус, 200);
    // Written straight to disk, behind the server's back, so the original path is occupied when
    // the restore comes.
    записать_файл(в_корне("папка/ф.txt"), "новый");
    std::string ид = предметы().at(0).ид;

    // The original path taken: refused, both files as they were.
    EXPECT_EQ(восстановить(ид).статус, 409);
    EXPECT_EQ(прочитать_файл(в_корне("папка/ф.txt")), "новый");
    // Another path taken, or in a folder that is gone: refused the same.
    std::string занято = "папка/ф.txt", без_папки = "нет/ф.txt", в_корзину = КОРЗИНА + "/ф.txt";
    EXPECT_EQ(восстановить(ид, &занято).статус, 409);
    EXPECT_EQ(восстановить(ид, &без_папки).статус, 409);
    // A target inside the trash gets 404, not the 409 of the other refusals: the server answers as
    // if there were no such place.
    EXPECT_EQ(восстановить(ид, &в_корзину).статус, 404);
    // Four refused restores must leave the item in the trash with its ид still good, because the
    // next step uses that same ид.
    ASSERT_EQ(предметы().size(), 1u);

    std::string другое = "папка/ф (прежний).txt";
    Ответ_теста о = восстановить(ид, &другое);
    ASSERT_EQ(о.статус, 200) << о.тело;
    EXPECT_EQ(прочитать_файл(в_корне(другое)), "прежний");
    EXPECT_EQ(прочитать_файл(в_корне("папка/ф.txt")), "новый");
    EXPECT_TRUE(на_диске().empty());
}

TEST_F(Корзина, очистка_одной_записи_и_всех) {
    for (const char* и : {"а", "б", "в"}) записать_файл(в_корне(и), и);
    сделать_папку(в_корне("д"));
    записать_файл(в_корне("д/внутри"), "x");
    запустить();
    for (const char* и : {"а", "б", "в"}) ASSERT_EQ(удалить(и).статус, 200);
    ASSERT_EQ(удалить("д", true).статус, 200);
    auto п = предметы();
    ASSERT_EQ(п.size(), 4u);

    // Newest first, п[0] is the folder "д" and п[1] is "в", so this purges an item from the middle
    // of the list, not from an end.
    ASSERT_EQ(очистить(&п[1].ид).статус, 200);
    auto осталось = предметы();
    ASSERT_EQ(осталось.size(), 3u);
    for (const auto& з : осталось) EXPECT_NE(з.ид, п[1].ид);
    // Three items are left with a .data and a .meta each. There is no waiting here, so both names
    // of the purged item must be gone by the time the reply arrives.
    EXPECT_EQ(на_диске().size(), 6u);

    // Without an ид everything goes, including the folder "д" with the file inside it.
    ASSERT_EQ(очистить().статус, 200);
    EXPECT_EQ(предметы().size(), 0u);
    EXPECT_TRUE(на_диске().empty());
}

TEST_F(Корзина, ид_который_ничего_не_называет_это_404) {
    записать_файл(в_корне("ф"), "x");
    запустить();
    ASSERT_EQ(удалить("ф").статус, 200);
    std::string есть = предметы().at(0).ид;
    std::string чужой = есть;
    // '0' becomes '1' and any other digit becomes '0', so the result is still well-formed hex but
    // differs from the one ид in the trash.
    чужой[0] = чужой[0] == '0' ? '1' : '0';
    // In turn: well formed but unknown, not hex, one character too long, a path that climbs out of
    // the folder, cut to 15 characters, and empty.
    for (const std::string& ид :
         {чужой, std::string("zzzzzzzzzzzzzzzz"), есть + "0", std::string("../") + есть,
          есть.substr(0, 15), std::string("")}) {
        EXPECT_EQ(восстановить(ид).статус, 404) << ид;
        EXPECT_EQ(очистить(&ид).статус, 404) << ид;
    }
    // With the parameter missing altogether the reply is 400; present but empty, as in the loop
    // above, it is 404.
    EXPECT_EQ(запрос(порт, "POST", "/api/восстановить", ТОКЕН).статус, 400);
    // Also proves that the purge with an empty ид wasn't taken for a purge of everything.
    ASSERT_EQ(предметы().size(), 1u);
}

TEST_F(Корзина, страницы_по_250_новые_первыми) {
    // Ten more than a page holds: page 0 gets 250, page 1 the remaining 10 and page 2 nothing.
    const int сколько = 260;
    for (int i = 0; i < сколько; ++i) записать_файл(в_корне("ф" + std::to_string(i)), "x");
    запустить();
    for (int i = 0; i < сколько; ++i) ASSERT_EQ(удалить("ф" + std::to_string(i)).статус, 200);
    Ответ_теста первая = список(0), вторая = список(1), третья = список(2);
    EXPECT_EQ(всего(первая.тело), сколько);
    auto а = записи(первая.тело), б = записи(вторая.тело);
    ASSERT_EQ(а.size(), 250u);
    ASSERT_EQ(б.size(), 10u);
    // Deleted one after another from ф0 to ф259, so ф259 heads the first page and ф0 closes the
    // second.
    EXPECT_EQ(а.front().путь, "ф" + std::to_string(сколько - 1));
    EXPECT_EQ(б.back().путь, "ф0");
    EXPECT_EQ(записи(третья.тело).size(), 0u);
    // всего counts the whole trash, not the page, and stays 260 even on a page past the end.
    EXPECT_EQ(всего(третья.тело), сколько);
}

TEST_F(Корзина, имя_не_в_utf8_уходит_экранированным_и_возвращается_теми_же_байтами) {
    // Neither byte is valid here: 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence
    // that the '.' after it can't finish.
    const std::string имя = "имя-\xff-\xc3.txt";
    записать_файл(в_корне(имя), "байты");
    запустить();
    ASSERT_EQ(удалить(имя).статус, 200);
    Ответ_теста о = список();
    // U+F7FF and U+F7C3, as in every other reply.
    EXPECT_NE(о.тело.find("имя-\xef\x9f\xbf-\xef\x9f\x83.txt"), std::string::npos) << о.тело;
    // The restore names the item by ид alone, so the original bytes have to come from what the
    // server stored, not from the escaped text in the list.
    ASSERT_EQ(восстановить(записи(о.тело).at(0).ид).статус, 200);
    EXPECT_EQ(прочитать_файл(в_корне(имя)), "байты");
}

// --- out of sight and out of reach --------------------------------------------------------------

TEST_F(Корзина, корзину_не_видно_и_ни_один_запрос_до_неё_не_доходит) {
    записать_файл(в_корне("удалённое-meta.txt"), "в корзине");
    записать_файл(в_корне("живое.txt"), "на месте");
    запустить();
    ASSERT_EQ(удалить("удалённое-meta.txt").статус, 200);
    std::string ид = предметы().at(0).ид;
    const std::string данные = КОРЗИНА + "/" + ид + ".data";
    const std::string метка = КОРЗИНА + "/" + ид + ".meta";
    // Makes sure the names built above are the real ones; otherwise the refusals below could be
    // plain "not found" replies for paths that never existed.
    ASSERT_TRUE(есть_путь(в_корне(данные)));
    const auto до = снимок(корень.путь);

    Ответ_теста корень_списка = запрос(порт, "GET", "/api/файлы?формат=2&путь=", ТОКЕН);
    EXPECT_EQ(корень_списка.тело.find(КОРЗИНА), std::string::npos) << корень_списка.тело;
    // The live file must be listed, or an empty or failed reply would pass the check above it.
    EXPECT_NE(корень_списка.тело.find("живое.txt"), std::string::npos);
    // The first three words occur in the names the trash uses on disk, the last in the deleted
    // file's own name. None occurs in живое.txt, so a total of 0 is right for all four.
    for (const char* что : {"meta", "data", "undra", "удалённое"}) {
        Ответ_теста н = запрос(порт, "GET", "/api/поиск?формат=1&путь=&q=" + закодировать(что), ТОКЕН);
        EXPECT_EQ(н.статус, 200);
        EXPECT_EQ(всего(н.тело), 0) << что << ": " << н.тело;
    }
    struct Случай {
        const char* метод;
        std::string цель;
    };
    const std::string к = закодировать(КОРЗИНА), д = закодировать(данные), м = закодировать(метка);
    // Reads, writes, moves out of and into the trash, and deletes, aimed at the folder itself, at
    // a new name inside it and at the two files of a real item.
    const Случай случаи[] = {
        {"GET", "/api/файлы?путь=" + к},
        {"GET", "/api/файлы?путь=" + д},
        {"GET", "/api/поиск?q=a&путь=" + к},
        {"GET", "/api/скачать?путь=" + д},
        {"GET", "/api/скачать?путь=" + м},
        {"PUT", "/api/загрузить?путь=" + закодировать(КОРЗИНА + "/новое")},
        {"PUT", "/api/загрузить?перезаписать=1&путь=" + м},
        {"POST", "/api/папка?путь=" + к},
        {"POST", "/api/папка?путь=" + закодировать(КОРЗИНА + "/п")},
        {"POST", "/api/переместить?путь=" + к + "&в=другое"},
        {"POST", "/api/переместить?путь=" + д + "&в=вынуто"},
        {"POST", "/api/переместить?путь=" + закодировать("живое.txt") + "&в=" +
                     закодировать(КОРЗИНА + "/живое.txt")},
        {"POST", "/api/удалить?рекурсивно=1&путь=" + к},
        {"POST", "/api/удалить?путь=" + д},
        {"POST", "/api/удалить?путь=" + м},
    };
    for (const Случай& с : случаи) {
        Ответ_теста о = запрос(порт, с.метод, с.цель, ТОКЕН, "тело");
        // Both codes are accepted, but a 403, or a 409 for a name already taken, fails the test.
        EXPECT_TRUE(о.статус == 400 || о.статус == 404) << с.метод << " " << с.цель << ": " << о.статус;
    }
    EXPECT_EQ(снимок(корень.путь), до);
}

TEST_F(Корзина, корзина_в_другом_месте_под_корнем_скрыта_и_по_имени) {
    сделать_папку(в_корне("служебное"));
    записать_файл(в_корне("служебное/видно.txt"), "x");
    записать_файл(в_корне("ф.txt"), "x");
    запустить({"--trash", в_корне("служебное/мусор")});
    ASSERT_EQ(удалить("ф.txt").статус, 200);
    // Spelled out in full because на_диске looks in the default folder, which must not appear here
    // at all.
    EXPECT_TRUE(есть_путь(в_корне("служебное/мусор/" + предметы().at(0).ид + ".data")));
    EXPECT_FALSE(есть_путь(в_корне(КОРЗИНА)));
    Ответ_теста о = запрос(порт, "GET", "/api/файлы?путь=" + закодировать("служебное"), ТОКЕН);
    // Just видно.txt: the trash is left out of the total as well as out of the names.
    EXPECT_EQ(всего(о.тело), 1) << о.тело;
    EXPECT_EQ(о.тело.find("мусор"), std::string::npos);
    EXPECT_EQ(запрос(порт, "GET", "/api/файлы?путь=" + закодировать("служебное/мусор"), ТОКЕН).статус,
              404);
    // The trash itself gets 400, while the folder above it, a visible one, gets 403 below.
    EXPECT_EQ(удалить("служебное/мусор", true).статус, 400);
    // The folders that hold it are refused whole: the trash would go with them.
    EXPECT_EQ(удалить("служебное", true).статус, 403);
    EXPECT_EQ(запрос(порт, "POST", "/api/переместить?путь=" + закодировать("служебное") + "&в=" +
                                       закодировать("прочь"),
                     ТОКЕН)
                  .статус,
              403);
    EXPECT_TRUE(есть_путь(в_корне("служебное/видно.txt")));
    EXPECT_TRUE(есть_путь(в_корне("служебное/мусор/" + предметы().at(0).ид + ".meta")));
}

// --- refusals: nothing moves ----------------------------------------------------------------------

TEST_F(Корзина, что_удаление_не_берёт_не_уходит_и_в_корзину) {
    // A target for the symbolic link that lies outside the served root.
    Временная_папка снаружи;
    запустить();
    // поставить is a plain function pointer, so the lambdas below can't capture anything and get
    // the paths they need as arguments. It returns false if the obstacle could not be made, and
    // the test stops there.
    struct Помеха {
        const char* имя;
        bool (*поставить)(const std::string& где, const std::string& токен, const std::string& снаружи);
    };
    const Помеха помехи[] = {
        {"ссылка на токен",
         [](const std::string& где, const std::string& т, const std::string&) {
             // A hard link needs both names on one file system, so the root and the server's own
             // folder must share a disk for this case to run.
             return link(т.c_str(), где.c_str()) == 0;
         }},
        {"символьная ссылка",
         [](const std::string& где, const std::string&, const std::string& с) {
             return symlink(с.c_str(), где.c_str()) == 0;
         }},
        {"канал",
         [](const std::string& где, const std::string&, const std::string&) {
             return mkfifo(где.c_str(), 0644) == 0;
         }},
    };
    for (const Помеха& п : помехи) {
        const std::string папка = в_корне(std::string("дерево ") + п.имя);
        сделать_папку(папка);
        сделать_папку(папка + "/ниже");
        записать_файл(папка + "/файл", "данные");
        ASSERT_TRUE(п.поставить(папка + "/ниже/помеха", сервер.служебная + "/token.txt", снаружи.путь))
            << п.имя;
        // Taken anew each round, because the trees of earlier rounds stay in the root.
        const auto до = снимок(корень.путь);
        // Cuts the root and the slash after it, leaving a path relative to the root such as
        // "дерево канал".
        Ответ_теста о = удалить(папка.substr(корень.путь.size() + 1), true);
        EXPECT_EQ(о.статус, 403) << п.имя << ": " << о.тело;
        EXPECT_EQ(снимок(корень.путь), до) << п.имя;
        EXPECT_EQ(предметы().size(), 0u);
    }
    // A folder that is not empty needs рекурсивно, as without the trash.
    EXPECT_EQ(удалить("дерево канал").статус, 409);
}

TEST_F(Корзина, файл_токена_в_корне_в_корзину_не_уходит) {
    записать_файл(в_корне("admin-token.txt"), ТОКЕН + "\n");
    chmod(в_корне("admin-token.txt").c_str(), 0600);
    сделать_папку(в_корне("п"));
    // A second name for the same file: the server has to know the token file by more than its
    // path.
    ASSERT_EQ(link(в_корне("admin-token.txt").c_str(), в_корне("п/вторая-ссылка").c_str()), 0);
    // The port file lies next to the root, not in it, and the process id keeps parallel runs from
    // sharing one. The server is started by hand here because its token file must be inside the
    // root.
    std::string порт_файл = корень.путь + "/../port-trash-" + std::to_string(getpid());
    порт = сервер.запустить_с({UNDRA_SERVER, "--root", корень.путь, "--listen", "127.0.0.1:0",
                               "--token-file", в_корне("admin-token.txt"), "--port-file", порт_файл},
                              порт_файл);
    unlink(порт_файл.c_str());
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    EXPECT_EQ(удалить("admin-token.txt").статус, 403);
    EXPECT_EQ(удалить("п/вторая-ссылка").статус, 403);
    EXPECT_EQ(удалить("п", true).статус, 403);
    EXPECT_EQ(прочитать_файл(в_корне("admin-token.txt")), ТОКЕН + "\n");
    EXPECT_TRUE(есть_путь(в_корне("п/вторая-ссылка")));
    EXPECT_EQ(предметы().size(), 0u);
}

// Mounts, in a mount namespace of the test's own; undone at the end.
class Корзина_и_диски : public Корзина {
protected:
    std::vector<std::string> подключено;
    void SetUp() override {
        // The new namespace alone isn't enough: where mounts are shared, they would still spread
        // to the host. Making everything under "/" private stops that. Both calls need privileges,
        // and without them the test is skipped.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no right to mount here";
    }
    void TearDown() override {
        // The server goes first so that it isn't working in the folders as they are unmounted.
        // Unmounting runs in reverse order, so a mount made inside another goes before it, and
        // MNT_DETACH works even if something still holds a file open.
        сервер.остановить();
        for (auto п = подключено.rbegin(); п != подключено.rend(); ++п)
            umount2(п->c_str(), MNT_DETACH);
    }
    bool подключить(const std::string& где, const char* параметры) {
        if (mount("undra-test", где.c_str(), "tmpfs", 0, параметры) != 0) return false;
        // Recorded after success alone, so TearDown never unmounts what this test didn't mount.
        подключено.push_back(где);
        return true;
    }
};

TEST_F(Корзина_и_диски, с_другого_диска_в_корзину_не_перекладывается) {
    сделать_папку(в_корне("дерево"));
    сделать_папку(в_корне("дерево/диск"));
    сделать_папку(в_корне("диск"));
    if (!подключить(в_корне("дерево/диск"), nullptr) || !подключить(в_корне("диск"), nullptr))
        GTEST_SKIP() << "no right to mount here";
    // Written after the mounts: files put there earlier would be hidden beneath them. Each tmpfs
    // is a file system of its own, and a rename can't cross from one to another.
    записать_файл(в_корне("дерево/диск/ф"), "на другом диске");
    записать_файл(в_корне("диск/ф"), "на другом диске");
    запустить();
    const auto до = снимок(корень.путь);
    // A folder with a mount deep inside it, a file on another disk, and a mount point itself. Any
    // error status will do, but the reply must say that nothing was deleted.
    for (const char* путь : {"дерево", "диск/ф", "диск"}) {
        Ответ_теста о = удалить(путь, true);
        EXPECT_GE(о.статус, 400) << путь;
        EXPECT_NE(о.тело.find("ничего не удалено"), std::string::npos) << путь << ": " << о.тело;
    }
    EXPECT_EQ(снимок(корень.путь), до);
    EXPECT_EQ(предметы().size(), 0u);
}

TEST_F(Корзина_и_диски, без_места_для_записи_удаление_отказывает) {
    // The root itself becomes the small disk, so the trash would be on the same one as the file.
    // What is missing is room for the item's record, not a way to move the data.
    if (!подключить(корень.путь, "size=64k")) GTEST_SKIP() << "no right to mount here";
    записать_файл(в_корне("ф"), "данные");
    запустить();
    // Fill the disk to its last byte.
    {
        std::ofstream ф(в_корне("всё место"), std::ios::binary);
        // Each chunk is flushed at once, so a full disk shows as a failed stream at the next write
        // and ends the loop.
        std::string кусок(4096, 'x');
        while (ф.write(кусок.data(), кусок.size())) ф.flush();
    }
    Ответ_теста о = удалить("ф");
    EXPECT_EQ(о.статус, 507) << о.тело;
    EXPECT_NE(о.тело.find("ничего не удалено"), std::string::npos) << о.тело;
    EXPECT_EQ(прочитать_файл(в_корне("ф")), "данные");
    EXPECT_EQ(предметы().size(), 0u);
    // The failed attempt must not leave a half-written record behind.
    EXPECT_TRUE(на_диске().empty());
}

// --- capability and --no-trash ----------------------------------------------------------------

TEST_F(Корзина, сведения_называют_корзину_а_без_неё_удаление_прежнее) {
    записать_файл(в_корне("ф"), "x");
    запустить();
    EXPECT_NE(запрос(порт, "GET", "/api/сервер", ТОКЕН).тело.find("\"корзина\":true"),
              std::string::npos);
    // A root nobody deleted from is left as it was.
    EXPECT_FALSE(есть_путь(в_корне(КОРЗИНА)));

    запустить({"--no-trash"});
    EXPECT_NE(запрос(порт, "GET", "/api/сервер", ТОКЕН).тело.find("\"корзина\":false"),
              std::string::npos);
    // With the trash on, the list and the purge of everything answer 200, so 404 here shows that
    // the routes are off.
    for (const auto& [метод, цель] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/api/корзина"}, {"POST", "/api/восстановить?ид=0123456789abcdef"},
             {"POST", "/api/очистить"}})
        EXPECT_EQ(запрос(порт, метод, цель, ТОКЕН).статус, 404) << цель;
    ASSERT_EQ(удалить("ф").статус, 200);
    // The file is gone for good, and no trash folder was made along the way.
    EXPECT_TRUE(снимок(корень.путь).empty());
}

// --- age and size -------------------------------------------------------------------------------

TEST_F(Корзина, при_запуске_уходит_старше_срока_и_старейшее_сверх_предела) {
    for (const char* и : {"1", "2", "3", "4"}) записать_файл(в_корне(и), std::string(100, 'x'));
    запустить();
    for (const char* и : {"1", "2", "3", "4"}) ASSERT_EQ(удалить(и).статус, 200);
    auto п = предметы();
    ASSERT_EQ(п.size(), 4u);
    // Stopped before the meta is edited, so that the change is read at the next start.
    сервер.остановить();
    // "4", the newest, deleted 31 days ago: the time is the meta's second line.
    const std::string метка = в_корне(КОРЗИНА + "/" + п[0].ид + ".meta");
    std::string т = прочитать_файл(метка);
    // а is the first character of the second line and б the newline that ends it; the other lines
    // stay as the server wrote them.
    size_t а = т.find('\n') + 1, б = т.find('\n', а);
    // The meta keeps nanoseconds, hence the factor of 10^9. No age is passed at the start below,
    // so the test rests on the server's default limit being under 31 days.
    т.replace(а, б - а, std::to_string((std::time(nullptr) - 31 * 86400) * int64_t(1000000000)));
    записать_файл(метка, т);

    // 200 bytes may stay: "4" goes by its age, then "1", the oldest, by the size.
    запустить({"--trash-max", "200"});
    std::vector<std::string> осталось;
    // The server may answer before it has finished purging, so this polls, with up to 5 seconds of
    // pauses in all.
    for (int i = 0; i < 500; ++i) {
        осталось.clear();
        for (const auto& з : предметы()) осталось.push_back(з.путь);
        // A purged item's data goes after its meta.
        if (осталось.size() <= 2 && на_диске().size() <= 4) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Newest first, so "3" stands before "2".
    EXPECT_EQ(осталось, (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(на_диске().size(), 4u);
}

// --- killed at any moment ---------------------------------------------------------------------

// Files of the kill tests: big enough that the steps take a while, each
// with contents of its own.
std::string содержимое(int i) { return "файл " + std::to_string(i) + std::string(20000, 'a' + i % 26); }

class Корзина_под_ножом : public Корзина {
protected:
    static constexpr int ФАЙЛОВ = 60;
    std::string путь(int i) { return "п/ф" + std::to_string(i); }

    // Runs `шаг` for every file from 8 threads and kills the server once
    // `готово` of them have been done on disk.
    void убить_посреди(const std::function<void(int)>& шаг, const std::function<int()>& готово) {
        // Shared by the threads: each index is handed out once, so no file gets its step twice.
        // The counter runs a little past ФАЙЛОВ as the threads finish, which does no harm.
        std::atomic<int> следующий{0};
        std::vector<std::thread> потоки;
        for (int т = 0; т < 8; ++т)
            потоки.emplace_back([&] {
                for (int i; (i = следующий++) < ФАЙЛОВ;) шаг(i);
            });
        // Waits for 20 of the 60 to show on disk, or about 5 seconds. Looking at the disk and not
        // at replies lets the kill land while other steps are halfway through.
        for (int i = 0; i < 5000 && готово() < ФАЙЛОВ / 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(сервер.pid, SIGKILL);
        // Steps still left run against the dead server and simply fail. They must all be over
        // before the restart, since they send to порт and would otherwise mix with the new
        // server's state.
        for (auto& п : потоки) п.join();
        сервер.остановить();
        запустить();
    }

    // Every file whole in exactly one place; gives the ид of those in the trash.
    std::map<std::string, std::string> проверить_каждый() {
        std::map<std::string, std::string> в_корзине;
        for (const auto& з : предметы()) в_корзине[з.путь] = з.ид;
        for (int i = 0; i < ФАЙЛОВ; ++i) {
            bool на_месте = есть_путь(в_корне(путь(i)));
            // Two booleans that must differ: a file both at its path and in the trash fails, and
            // so does one that is in neither.
            EXPECT_NE(на_месте, в_корзине.count(путь(i)) == 1) << путь(i);
            if (на_месте) {
                // Only files at their path are read here; the contents of those in the trash are
                // checked after they are restored.
                EXPECT_EQ(прочитать_файл(в_корне(путь(i))), содержимое(i)) << путь(i);
            }
        }
        // Whatever a step left half-done is gone: two entries an item.
        std::set<std::string> ждём;
        for (const auto& [п, ид] : в_корзине) ждём.insert({ид + ".data", ид + ".meta"});
        // Compared at once, without polling, so the leftovers of deletes and restores must be
        // cleared by the time the restarted server has answered the list above.
        EXPECT_EQ(на_диске(), ждём);
        return в_корзине;
    }

    // Prepares the files but doesn't start the server; the tests do that once their own extra
    // files are in place.
    void SetUp() override {
        сделать_папку(в_корне("п"));
        for (int i = 0; i < ФАЙЛОВ; ++i) записать_файл(в_корне(путь(i)), содержимое(i));
    }
};

TEST_F(Корзина_под_ножом, убитый_посреди_удалений_и_восстановлений_не_теряет_ни_байта) {
    запустить();
    auto в_корзине_на_диске = [&] {
        int n = 0;
        for (const auto& и : на_диске()) n += и.ends_with(".data");
        return n;
    };
    // The reply is ignored on purpose: a request cut off by the kill has none worth checking, and
    // проверить_каждый judges by the disk and the list.
    убить_посреди([&](int i) { удалить(путь(i)); }, в_корзине_на_диске);
    auto в_корзине = проверить_каждый();
    EXPECT_GT(в_корзине.size(), 0u);

    // Everything into the trash, then back while the server is killed.
    for (int i = 0; i < ФАЙЛОВ; ++i)
        if (!в_корзине.count(путь(i))) {
            ASSERT_EQ(удалить(путь(i)).статус, 200);
        }
    в_корзине = проверить_каждый();
    // The step below needs this. It reads the map with operator[] from 8 threads, which is
    // harmless while every key exists, but a missing key would be inserted and the threads would
    // race.
    ASSERT_EQ(в_корзине.size(), static_cast<size_t>(ФАЙЛОВ));
    auto на_месте = [&] {
        int n = 0;
        for (int i = 0; i < ФАЙЛОВ; ++i) n += есть_путь(в_корне(путь(i)));
        return n;
    };
    убить_посреди([&](int i) { восстановить(в_корзине[путь(i)]); }, на_месте);
    в_корзине = проверить_каждый();
    // At least one file came back before the kill, so the restores really were interrupted and not
    // merely prevented.
    EXPECT_LT(в_корзине.size(), static_cast<size_t>(ФАЙЛОВ));
    // What stayed comes back whole.
    for (const auto& [п, ид] : в_корзине) ASSERT_EQ(восстановить(ид).статус, 200) << п;
    for (int i = 0; i < ФАЙЛОВ; ++i) EXPECT_EQ(прочитать_файл(в_корне(путь(i))), содержимое(i));
    EXPECT_TRUE(на_диске().empty());
}

TEST_F(Корзина_под_ножом, убитый_посреди_очистки_оставляет_каждую_запись_целой_или_никакой) {
    // Folders of many files, so that most kills catch the purge inside a tree.
    for (int i = 0; i < ФАЙЛОВ; ++i) {
        сделать_папку(в_корне("д" + std::to_string(i)));
        for (int ф = 0; ф < 200; ++ф)
            записать_файл(в_корне("д" + std::to_string(i) + "/" + std::to_string(ф)), std::to_string(ф));
    }
    // The trees are all alike, as a file's contents depend on ф and not on i, so this one snapshot
    // serves for every folder restored at the end.
    const auto дерево = снимок(в_корне("д0"));
    запустить();
    for (int i = 0; i < ФАЙЛОВ; ++i) ASSERT_EQ(удалить("д" + std::to_string(i), true).статус, 200);
    auto метки = [&] {
        int n = 0;
        for (const auto& и : на_диске()) n += и.ends_with(".meta");
        // Counts the items already purged: 60 less the metas left. A meta goes before its data, so
        // an item counts as soon as its purge has begun, while its 200 files may still be there.
        return ФАЙЛОВ - n;
    };
    // One request purges everything, so a single step sends it and the other 59 do nothing. The
    // kill comes once about 20 metas have gone.
    убить_посреди([&](int i) { if (i == 0) очистить(); }, метки);

    auto п = предметы();
    // Some items left and some gone: together the two checks prove that the kill fell inside the
    // purge.
    EXPECT_GT(п.size(), 0u);
    EXPECT_LT(п.size(), static_cast<size_t>(ФАЙЛОВ));
    // What is listed is whole; what is not left no trace once the start has tidied.
    std::set<std::string> ждём;
    for (const auto& з : п) ждём.insert({з.ид + ".data", з.ид + ".meta"});
    // Unlike проверить_каждый this waits, with up to 10 seconds of pauses, because removing the
    // remains of large trees may go on after the server has begun to answer.
    for (int i = 0; i < 1000 && на_диске() != ждём; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(на_диске(), ждём);
    for (const auto& з : п) {
        // A listed item must still have its whole tree, so each is brought back and compared file
        // by file, not just counted.
        ASSERT_EQ(восстановить(з.ид).статус, 200) << з.путь;
        EXPECT_EQ(снимок(в_корне(з.путь)), дерево) << з.путь;
    }
}

}  // namespace
