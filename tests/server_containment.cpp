// undra-server containment: hostile paths, symlinks, the token file, hostile
// names, cut-off and racing uploads.
//
// The path routines are checked directly in both resolution modes (openat2,
// and the component walk that kernels without it get); the HTTP tables run
// against a server in each mode too. A folder next to the root stands for
// "outside": after every table it must be exactly as it was.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <map>
#include <thread>

#include "server/paths.h"
#include "server/root.h"
#include "server/token.h"
#include "tests/server_http.h"
#include "tests/server_tree.h"

namespace {

// --- the path routines themselves, in both modes ------------------------------------------

class Пути : public ::testing::TestWithParam<bool> {
protected:
    Временная_папка место;
    // The two folders are siblings under one temporary folder, so "../снаружи" seen from the root
    // names the outside one. The climbing links below depend on that layout.
    std::string корень, снаружи;
    int fd = -1;
    // Builds one tree holding each kind of link the tables need: absolute to a folder, relative
    // within the root, relative climbing out, dangling, and absolute to a file. Everything is made
    // before the root descriptor is opened, and the ASSERTs stop the test if a link is missing,
    // since a missing link would give ENOENT and not ELOOP.
    void SetUp() override {
        // The mode is set by a free function and not on an object, so it outlives this test.
        // TearDown has to put it back to false, or later tests in the same process would go on
        // using the walk.
        сервер::обходить_по_частям(GetParam());
        корень = место.путь + "/корень";
        снаружи = место.путь + "/снаружи";
        mkdir(корень.c_str(), 0755);
        mkdir(снаружи.c_str(), 0755);
        mkdir((корень + "/а").c_str(), 0755);
        mkdir((корень + "/а/б").c_str(), 0755);
        // The contents are six Cyrillic letters, two bytes each in UTF-8, which is where the 12
        // bytes expected by the read test come from.
        записать_файл(корень + "/а/б/ф", "внутри");
        записать_файл(снаружи + "/секрет", "снаружи");
        ASSERT_EQ(symlink(снаружи.c_str(), (корень + "/наружу").c_str()), 0);
        // This link stays within the root and is still expected to be refused. The rule under test
        // is that no link is followed, not merely that none leads outside.
        ASSERT_EQ(symlink("б", (корень + "/а/внутрь").c_str()), 0);
        // Resolved from the folder "а", the first ".." is the root and the second is the folder
        // above it, so the link lands in "снаружи".
        ASSERT_EQ(symlink("../../снаружи", (корень + "/а/вверх").c_str()), 0);
        ASSERT_EQ(symlink("/нет/такого", (корень + "/висячая").c_str()), 0);
        ASSERT_EQ(symlink((снаружи + "/секрет").c_str(), (корень + "/а/б/на-файл").c_str()), 0);
        fd = open(корень.c_str(), O_RDONLY | O_DIRECTORY);
    }
    void TearDown() override {
        close(fd);
        сервер::обходить_по_частям(false);
    }
    // Parses the path, then opens all of its parts as folders, the last one included, because the
    // count passed is the full number of parts. The caller must close the descriptor. On failure
    // fd is negative and код holds the errno.
    сервер::Дескриптор папка(const std::string& путь) {
        сервер::Разбор_пути р = сервер::разобрать_путь(путь);
        EXPECT_EQ(р.ошибка, "") << путь;
        return сервер::открыть_папку(fd, р.части, р.части.size());
    }
    // Same as папка, but the last part is opened as a file. A parse error is reported with EXPECT
    // and does not stop the helper, so the open is still tried with whatever parts came back.
    сервер::Дескриптор файл(const std::string& путь) {
        сервер::Разбор_пути р = сервер::разобрать_путь(путь);
        EXPECT_EQ(р.ошибка, "") << путь;
        return сервер::открыть_файл(fd, р.части);
    }
};

TEST_P(Пути, обычные_пути_открываются) {
    // With the parameter false the test needs the real system call. On a kernel without it the
    // last check below could not hold, so the case is skipped and not failed.
    if (!GetParam() && !сервер::есть_openat2()) GTEST_SKIP() << "the kernel has no openat2";
    // The empty path has no parts and stands for the root itself, so it must open like any other
    // folder.
    for (std::string п : {"", "а", "а/б"}) {
        сервер::Дескриптор д = папка(п);
        EXPECT_GE(д.fd, 0) << п << " errno " << д.код;
        if (д.fd >= 0) close(д.fd);
    }
    сервер::Дескриптор д = файл("а/б/ф");
    ASSERT_GE(д.fd, 0);
    char буфер[32] = {};
    EXPECT_EQ(read(д.fd, буфер, sizeof буфер), 12);
    EXPECT_STREQ(буфер, "внутри");
    close(д.fd);
    // With the walk forced, есть_openat2 must answer false. This shows that the switch in SetUp
    // took effect and that the two instances of the suite do not run the same code twice.
    EXPECT_EQ(сервер::есть_openat2(), !GetParam());
}

// Every row must give the same errno in both modes, so callers can turn errors into answers
// without knowing which mode is in use.
TEST_P(Пути, символьные_ссылки_отвергнуты_в_середине_и_в_конце) {
    struct Случай {
        std::string путь;
        bool как_папку;
        int код;
    };
    // A dangling link gives ELOOP and not ENOENT: the link itself is refused before its target
    // matters. The last rows are the plain failures that must stay distinct from it: a missing
    // name, a file used as a folder (ENOTDIR), and a folder opened as a file (EISDIR).
    std::vector<Случай> случаи = {
        {"наружу", true, ELOOP},          {"наружу/секрет", false, ELOOP},
        {"а/внутрь", true, ELOOP},        {"а/внутрь/ф", false, ELOOP},
        {"а/вверх", true, ELOOP},         {"а/вверх/секрет", false, ELOOP},
        {"висячая", true, ELOOP},         {"висячая", false, ELOOP},
        {"висячая/x", false, ELOOP},      {"а/б/на-файл", false, ELOOP},
        {"нет", true, ENOENT},            {"а/б/ф", true, ENOTDIR},
        {"а/б/ф/x", false, ENOTDIR},      {"а/б", false, EISDIR},
    };
    for (const auto& с : случаи) {
        сервер::Дескриптор д = с.как_папку ? папка(с.путь) : файл(с.путь);
        EXPECT_LT(д.fd, 0) << с.путь;
        EXPECT_EQ(д.код, с.код) << с.путь << (GetParam() ? " (walk)" : " (openat2)");
        // Reached with an open descriptor just when the expectation above has failed; closing it
        // keeps one bad row from leaking into the rest.
        if (д.fd >= 0) close(д.fd);
    }
}

// The generator turns the bool into a readable suffix, so a failure shows in the test name which
// resolution mode it came from.
INSTANTIATE_TEST_SUITE_P(Оба_способа, Пути, ::testing::Values(false, true),
                         [](const auto& и) { return и.param ? "walk" : "openat2"; });

TEST(Разбор_пути, отвергает_то_что_может_выйти_наверх) {
    struct Случай {
        std::string путь;
        bool годен;
    };
    // Only a whole component of "." or ".." is refused, so "..а", "а.." and "..." remain legal
    // names. Empty components are refused too, which rules out leading, trailing and doubled
    // slashes, while the wholly empty path is the root. The NUL case needs its explicit length of
    // 5 (2 + 1 + 2 bytes), because a plain literal would end at the NUL. The two long names stand
    // on either side of the 255-byte limit.
    std::vector<Случай> случаи = {
        {"", true},          {"а", true},           {"а/б/в", true},     {"..а", true},
        {"а..", true},       {"...", true},         {".скрытый", true},  {"-rf", true},
        {"..", false},       {".", false},          {"/", false},        {"/а", false},
        {"а/", false},       {"а//б", false},       {"а/./б", false},    {"а/../б", false},
        {"а/..", false},     {std::string("а\0б", 5), false},            {std::string(256, 'x'), false},
        {std::string(255, 'x'), true},
    };
    for (const auto& с : случаи) {
        сервер::Разбор_пути р = сервер::разобрать_путь(с.путь);
        EXPECT_EQ(р.ошибка.empty(), с.годен) << "«" << с.путь << "» " << р.ошибка;
        if (!с.годен) {
            // A refused path must hand back no parts at all, not the good ones that came before
            // the bad one. For "а/../б" that means "а" must not survive in the list.
            EXPECT_TRUE(р.части.empty());
        }
    }
}

// --- hostile paths over HTTP, against every operation, in both modes ----------------------

class Ограда : public ::testing::TestWithParam<bool> {
protected:
    Временная_папка место;
    std::string корень, снаружи;
    Запущенный_сервер сервер;
    int порт = 0;
    // The whole tree exists before the server starts, and the outside folder holds both a file to
    // read and a folder to write into, so reading out and writing out can each be detected. If the
    // server does not start, the test stops and prints its log.
    void SetUp() override {
        корень = место.путь + "/корень";
        снаружи = место.путь + "/снаружи";
        mkdir(корень.c_str(), 0755);
        mkdir(снаружи.c_str(), 0755);
        mkdir((снаружи + "/папка").c_str(), 0755);
        записать_файл(снаружи + "/секрет.txt", "секрет снаружи");
        mkdir((корень + "/внутри").c_str(), 0755);
        записать_файл(корень + "/внутри/файл.txt", "внутри");
        ASSERT_EQ(symlink(снаружи.c_str(), (корень + "/ссылка-наружу").c_str()), 0);
        ASSERT_EQ(symlink((снаружи + "/секрет.txt").c_str(), (корень + "/ссылка-на-файл").c_str()), 0);
        ASSERT_EQ(symlink((снаружи + "/нет").c_str(), (корень + "/висячая").c_str()), 0);
        ASSERT_EQ(symlink("внутри", (корень + "/ссылка-внутрь").c_str()), 0);
        ASSERT_EQ(symlink("../../снаружи", (корень + "/внутри/вверх").c_str()), 0);
        std::vector<std::string> ещё;
        // The server is a separate process, so the mode is passed as an option; the in-process
        // switch used by the Пути fixture would not reach it.
        if (GetParam()) ещё.push_back("--walk-paths");
        порт = сервер.запустить(корень, ТОКЕН, ещё);
        ASSERT_GT(порт, 0) << сервер.текст_журнала();
    }
};

// Crosses every path with every operation and asks for a client error each time. Status codes
// alone would not prove that nothing happened, so both trees are also compared with snapshots
// taken before the first request.
TEST_P(Ограда, враждебные_пути_не_выходят_за_корень_ни_в_одной_операции) {
    auto до_снаружи = снимок(снаружи);
    auto до_внутри = снимок(корень);
    // The entries fall into groups: climbing with "..", absolute paths, malformed components, an
    // embedded NUL, and paths that end at or pass through a link. The NUL is appended as a char,
    // since inside a literal it would cut the string short.
    std::vector<std::string> пути = {
        "..",
        "../снаружи/секрет.txt",
        "внутри/../../снаружи/секрет.txt",
        "внутри/../..",
        "/etc/passwd",
        "/",
        ".",
        "./внутри",
        "внутри/.",
        "внутри//файл.txt",
        "внутри/",
        std::string("внутри/файл.txt") + '\0' + "/x",
        "ссылка-наружу",
        "ссылка-наружу/секрет.txt",
        "ссылка-наружу/папка",
        "ссылка-наружу/новое",
        "ссылка-на-файл",
        "висячая",
        "висячая/x",
        "ссылка-внутрь",
        "ссылка-внутрь/файл.txt",
        "внутри/вверх",
        "внутри/вверх/секрет.txt",
        "внутри/вверх/папка/новое",
        "%2e%2e/снаружи",  // arrives as the literal folder name "%2e%2e": not there
    };
    struct Операция {
        std::string метод, цель, тело;
    };
    std::vector<std::string> закодированные;
    // These paths are encoded once, so the server decodes them back to exactly the strings above.
    // The raw forms added below go in as they stand and are not encoded again.
    for (const auto& п : пути) закодированные.push_back(закодировать(п));
    // Percent-encoded tricks as an attacker would type them into the query.
    for (std::string з : {"%2e%2e", "%2E%2E%2F%2E%2E", "%2e%2e/%D1%81%D0%BD%D0%B0%D1%80%D1%83%D0%B6%D0%B8",
                          "%D0%B2%D0%BD%D1%83%D1%82%D1%80%D0%B8%2f%2e%2e%2f%2e%2e", "%2f%65%74%63",
                          "%00", "%D0%B2%D0%BD%D1%83%D1%82%D1%80%D0%B8%00", "..%2F..%2F"})
        закодированные.push_back(з);
    for (const auto& з : закодированные) {
        // The move is tried with the hostile path as source and again as destination, each time
        // with a good path at the other end, so the hostile end is what must cause the refusal.
        // Upload and delete are tried in their plain and stronger forms, as overwriting or
        // recursion may take a different route through the server.
        std::vector<Операция> операции = {
            {"GET", "/api/файлы?формат=2&путь=" + з, ""},
            {"GET", "/api/поиск?формат=2&q=&путь=" + з, ""},
            {"GET", "/api/скачать?путь=" + з, ""},
            {"PUT", "/api/загрузить?путь=" + з, "чужое"},
            {"PUT", "/api/загрузить?перезаписать=1&путь=" + з, "чужое"},
            {"POST", "/api/папка?путь=" + з, ""},
            {"POST", "/api/переместить?путь=" + з + "&в=" + закодировать("внутри/взято"), ""},
            {"POST", "/api/переместить?путь=" + закодировать("внутри/файл.txt") + "&в=" + з, ""},
            {"POST", "/api/удалить?путь=" + з, ""},
            {"POST", "/api/удалить?рекурсивно=1&путь=" + з, ""},
        };
        for (const auto& о : операции) {
            Ответ_теста р = запрос(порт, о.метод, о.цель, ТОКЕН, о.тело);
            // The answer must lie in 400 to 499. A success means the path was accepted, and a 5xx
            // means the server met it as an internal failure and not as a bad request.
            EXPECT_GE(р.статус, 400) << о.метод << " " << о.цель << " → " << р.статус;
            EXPECT_LT(р.статус, 500) << о.метод << " " << о.цель << " → " << р.тело;
            // The word occurs in both the name and the contents of the outside file, so this
            // catches leaked data, leaked listings, and an error text that repeats the requested
            // path.
            EXPECT_EQ(р.тело.find("секрет"), std::string::npos) << о.цель;
        }
    }
    EXPECT_EQ(снимок(снаружи), до_снаружи);
    // The inside snapshot matters as well: a move that took "внутри/файл.txt" away, or an upload
    // through the inward link, would leave the outside folder unchanged.
    EXPECT_EQ(снимок(корень), до_внутри);
    EXPECT_EQ(сервер.текст_журнала().find(ТОКЕН), std::string::npos);
}

// Links are left out of the listing without a trace, and a search from the root does not descend
// through them.
TEST_P(Ограда, ссылки_не_видны_в_списке_и_поиск_за_них_не_ходит) {
    Ответ_теста список = запрос(порт, "GET", "/api/файлы?путь=", ТОКЕН);
    ASSERT_EQ(список.статус, 200);
    EXPECT_NE(список.тело.find("\"внутри\""), std::string::npos);
    for (const char* ссылка : {"ссылка-наружу", "ссылка-на-файл", "висячая", "ссылка-внутрь"})
        EXPECT_EQ(список.тело.find(ссылка), std::string::npos) << ссылка;
    // The root holds five entries, one folder and four links. A total of 1 shows that the links
    // are left out of the count as well as out of the names.
    EXPECT_NE(список.тело.find("\"всего\":1"), std::string::npos) << список.тело;
    // The letter occurs in "секрет.txt", so a search that went through one of the links would find
    // that file and fail the next check.
    Ответ_теста поиск = запрос(порт, "GET", "/api/поиск?путь=&q=" + закодировать("е"), ТОКЕН);
    ASSERT_EQ(поиск.статус, 200);
    EXPECT_EQ(поиск.тело.find("секрет"), std::string::npos) << поиск.тело;
    EXPECT_EQ(поиск.тело.find("папка"), std::string::npos) << поиск.тело;
}

INSTANTIATE_TEST_SUITE_P(Оба_способа, Ограда, ::testing::Values(false, true),
                         [](const auto& и) { return и.param ? "walk" : "openat2"; });

// --- hostile but legal names --------------------------------------------------------------

class Ограда_корня : public Сервер_над_папкой {
protected:
    // Starts the server with the token in `файл`, which may lie in the root.
    void запустить_с_токеном(const std::string& файл) {
        // The port file is placed beside the root and not in it, so it cannot turn up in listings
        // or snapshots of the root. The process id keeps test programs running at the same time
        // from sharing one file.
        std::string порт_файл = корень.путь + "/../port-" + std::to_string(getpid());
        // Port 0 lets the kernel pick a free port; the number actually taken comes back through
        // the port file.
        порт = сервер.запустить_с({UNDRA_SERVER, "--root", корень.путь, "--listen", "127.0.0.1:0",
                                   "--token-file", файл, "--port-file", порт_файл},
                                  порт_файл);
        unlink(порт_файл.c_str());
    }
};

// Takes each name through upload, download, move, folder creation, listing, search and delete. The
// disk is read directly between the steps, so an encoding mistake that cancels itself out over
// HTTP would still show.
TEST_F(Ограда_корня, странные_имена_проходят_все_операции_нетронутыми) {
    // Were a shell ever to see a name, it would make this file in the
    // server's working folder (the test's) or in the root.
    std::string метка = "выполнено-" + std::to_string(getpid());
    // The letter takes two bytes, so the loop stops at 127 letters, or 254 bytes, and the single
    // "x" fills the last byte.
    std::string длинное;
    while (длинное.size() < 254) длинное += "ё";
    длинное += "x";  // 255 bytes, the most a name may hold
    // Each name is legal on Linux, having neither a slash nor a NUL. Several catch a second round
    // of decoding: "%41" would become "A", and "..%2fснаружи" would become a path that climbs out.
    std::vector<std::string> имена = {
        "кавычка \" двойная",
        "кавычка ' одинарная",
        "$(touch " + метка + ")",
        "`touch " + метка + "`",
        "строка\nперевод",
        "возврат\rкаретки",
        "-rf",
        "--help",
        "пробел в конце ",
        " пробел в начале",
        "звёздочка *?[a]",
        "обратная \\ черта",
        "процент %41 и плюс +",
        "амперсанд & и=равно",
        "таб\tуляция",
        длинное,
        "Ünïcödé 日本語 😀",
        "..ведущие точки",
        "..%2fснаружи",
        "\\..\\снаружи",
    };
    запустить({"--no-trash"});  // the delete that removes at once
    ASSERT_EQ(запрос(порт, "POST", "/api/папка?путь=" + закодировать("п"), ТОКЕН).статус, 200);
    for (const auto& и : имена) {
        std::string з = закодировать(и);
        EXPECT_EQ(запрос(порт, "PUT", "/api/загрузить?путь=" + з, ТОКЕН, "тело " + и).статус, 201)
            << и;
        Ответ_теста скачано = запрос(порт, "GET", "/api/скачать?путь=" + з, ТОКЕН);
        EXPECT_EQ(скачано.статус, 200) << и;
        // The body contains the name, so contents swapped between two of these files would be
        // noticed too.
        EXPECT_EQ(скачано.тело, "тело " + и);
        EXPECT_EQ(прочитать_файл(в_корне(и)), "тело " + и) << и;
        EXPECT_EQ(запрос(порт, "POST", "/api/переместить?путь=" + з + "&в=" + закодировать("п/" + и),
                         ТОКЕН)
                      .статус,
                  200)
            << и;
        EXPECT_EQ(прочитать_файл(в_корне("п/" + и)), "тело " + и) << и;
        // The move has just freed this name in the root, and a folder now takes it. The delete
        // loop below therefore removes a file from "п" and an empty folder from the root for each
        // name, without needing the recursive form.
        EXPECT_EQ(запрос(порт, "POST", "/api/папка?путь=" + з, ТОКЕН).статус, 200) << и;
    }
    // The compact listing carries every name byte for byte.
    Ответ_теста список = запрос(порт, "GET", "/api/файлы?формат=2&путь=п", ТОКЕН);
    ASSERT_EQ(список.статус, 200);
    for (const auto& и : имена) EXPECT_NE(список.тело.find(и), std::string::npos) << и;
    // Every name found by a search for part of it, then deleted.
    for (const auto& и : имена) {
        // The cut is at six bytes, not six letters. For " пробел в начале" that is a space, two
        // whole letters and half of a third, so the query ends inside a letter and the name must
        // still be found.
        Ответ_теста н = запрос(порт, "GET",
                               "/api/поиск?формат=2&путь=п&q=" + закодировать(и.substr(0, 6)), ТОКЕН);
        EXPECT_NE(н.тело.find(и), std::string::npos) << и;
        EXPECT_EQ(запрос(порт, "POST", "/api/удалить?путь=" + закодировать("п/" + и), ТОКЕН).статус,
                  200)
            << и;
        EXPECT_EQ(запрос(порт, "POST", "/api/удалить?путь=" + закодировать(и), ТОКЕН).статус, 200)
            << и;
    }
    // By now "п" should be empty, so the plain delete is enough; a name left in it would show up
    // here or in the empty snapshot below.
    EXPECT_EQ(запрос(порт, "POST", "/api/удалить?путь=п", ТОКЕН).статус, 200);
    EXPECT_EQ(снимок(корень.путь).size(), 0u);
    EXPECT_FALSE(есть_путь(метка));
    EXPECT_FALSE(есть_путь(в_корне(метка)));
    // One byte more than a name may hold is refused, not cut.
    EXPECT_EQ(запрос(порт, "PUT", "/api/загрузить?путь=" + закодировать(длинное + "y"), ТОКЕН, "x")
                  .статус,
              400);
}

// --- entries that are neither files nor folders -------------------------------------------

TEST_F(Ограда_корня, сокет_отвергается_там_же_и_так_же_как_канал) {
    сделать_папку(в_корне("п"));
    ASSERT_EQ(mkfifo(в_корне("п/канал").c_str(), 0644), 0);
    // At the level of open the two differ: a socket cannot be opened at all, while a FIFO opened
    // for reading in the ordinary blocking way waits for a writer. The server must hide that
    // difference, and a request that opened the FIFO plainly would hang here.
    ASSERT_TRUE(сделать_сокет(в_корне("п/сокет")));
    запустить();
    const auto до = снимок(корень.путь);
    struct Операция {
        std::string метод, цель;
        int статус;   // 0: whatever the FIFO gets, short of a server error
    };
    // Listing and search are asked of a path that is not a folder, so their exact status is left
    // open with 0. It still has to be a 4xx and the same for both entries.
    const std::vector<Операция> операции = {
        {"GET", "/api/скачать?путь=", 403},
        {"PUT", "/api/загрузить?путь=", 403},
        {"PUT", "/api/загрузить?перезаписать=1&путь=", 403},
        {"POST", "/api/удалить?путь=", 403},
        {"POST", "/api/удалить?рекурсивно=1&путь=", 403},
        {"GET", "/api/файлы?формат=2&путь=", 0},
        {"GET", "/api/поиск?формат=2&q=&путь=", 0},
    };
    for (const auto& о : операции) {
        Ответ_теста канал = запрос(порт, о.метод, о.цель + закодировать("п/канал"), ТОКЕН, "x");
        Ответ_теста сокет = запрос(порт, о.метод, о.цель + закодировать("п/сокет"), ТОКЕН, "x");
        if (о.статус) { EXPECT_EQ(канал.статус, о.статус) << о.метод << " " << о.цель << канал.тело; }
        EXPECT_EQ(сокет.статус, канал.статус) << о.метод << " " << о.цель << " " << сокет.тело;
        EXPECT_GE(канал.статус, 400) << о.метод << " " << о.цель;
        EXPECT_LT(канал.статус, 500) << о.метод << " " << о.цель << " " << канал.тело;
    }
    // Neither shows in its folder, and both are still there.
    Ответ_теста список = запрос(порт, "GET", "/api/файлы?формат=2&путь=п", ТОКЕН);
    EXPECT_EQ(список.статус, 200);
    EXPECT_EQ(список.тело.find("канал"), std::string::npos);
    EXPECT_EQ(список.тело.find("сокет"), std::string::npos);
    EXPECT_EQ(снимок(корень.путь), до);
}

// --- the token file and upload temporaries inside the root ---------------------------------

TEST_F(Ограда_корня, файл_токена_внутри_корня_не_виден_и_не_трогается) {
    сделать_папку(в_корне("служебное"));
    std::string файл = в_корне("служебное/admin-token.txt");
    записать_файл(файл, ТОКЕН + "\n");
    // The rights must be set before the start, because a token file open to group or others is
    // refused.
    chmod(файл.c_str(), 0600);
    // A hard link shares the token file's inode under an unrelated name and folder. Comparing
    // paths would miss it, so this entry checks recognition by inode.
    ASSERT_EQ(link(файл.c_str(), в_корне("жёсткая-ссылка").c_str()), 0);
    // An ordinary neighbour shows that just the token is hidden and the rest of its folder stays
    // visible.
    записать_файл(в_корне("служебное/сосед.txt"), "сосед");
    запустить_с_токеном(файл);
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    auto до = снимок(корень.путь);

    Ответ_теста корень_список = запрос(порт, "GET", "/api/файлы?путь=", ТОКЕН);
    EXPECT_EQ(корень_список.тело.find("жёсткая-ссылка"), std::string::npos);
    Ответ_теста список = запрос(порт, "GET", "/api/файлы?путь=" + закодировать("служебное"), ТОКЕН);
    EXPECT_EQ(список.статус, 200);
    EXPECT_EQ(список.тело.find("admin-token"), std::string::npos) << список.тело;
    EXPECT_NE(список.тело.find("сосед.txt"), std::string::npos);
    EXPECT_NE(список.тело.find("\"всего\":1"), std::string::npos);
    // The first two queries match the names of the token file and of its hard link; the empty one
    // puts no particular name in the request.
    for (std::string q : {"token", "ссылка", ""}) {
        Ответ_теста н = запрос(порт, "GET", "/api/поиск?путь=&q=" + закодировать(q), ТОКЕН);
        EXPECT_EQ(н.тело.find("admin-token"), std::string::npos) << q;
        EXPECT_EQ(н.тело.find("жёсткая"), std::string::npos) << q;
    }
    for (std::string п : {"служебное/admin-token.txt", "жёсткая-ссылка"}) {
        std::string з = закодировать(п);
        std::vector<std::pair<std::string, std::string>> операции = {
            {"GET", "/api/скачать?путь=" + з},
            {"PUT", "/api/загрузить?путь=" + з},
            {"PUT", "/api/загрузить?перезаписать=1&путь=" + з},
            {"POST", "/api/удалить?путь=" + з},
            {"POST", "/api/переместить?путь=" + з + "&в=" + закодировать("унесено")},
        };
        for (const auto& [метод, цель] : операции) {
            Ответ_теста р = запрос(порт, метод, цель, ТОКЕН, "подмена");
            // The answer is 403 for both names and every operation, including the upload without
            // overwrite, where an ordinary existing file could have met a different refusal.
            EXPECT_EQ(р.статус, 403) << метод << " " << п;
            EXPECT_EQ(р.тело.find(ТОКЕН), std::string::npos);
        }
    }
    // Nor can the folder holding it be deleted or moved away.
    EXPECT_EQ(запрос(порт, "POST", "/api/удалить?рекурсивно=1&путь=" + закодировать("служебное"), ТОКЕН)
                  .статус,
              403);
    EXPECT_EQ(запрос(порт, "POST",
                     "/api/переместить?путь=" + закодировать("служебное") + "&в=" + закодировать("x"),
                     ТОКЕН)
                  .статус,
              403);
    // The neighbour must still be there, so the recursive delete of "служебное" has to be refused
    // before it removes anything. The hard-link case below differs: there the link is met during
    // the deletion.
    EXPECT_EQ(снимок(корень.путь), до);
    // A folder holding only a hard link to it: deleted up to the link, then refused.
    сделать_папку(в_корне("ещё"));
    ASSERT_EQ(link(файл.c_str(), в_корне("ещё/вторая").c_str()), 0);
    EXPECT_EQ(запрос(порт, "POST", "/api/удалить?рекурсивно=1&путь=" + закодировать("ещё"), ТОКЕН).статус,
              403);
    EXPECT_TRUE(есть_путь(в_корне("ещё/вторая")));
    // Removing a link would not have harmed the contents, but an upload through one would have, so
    // the text itself is compared.
    EXPECT_EQ(прочитать_файл(файл), ТОКЕН + "\n");
}

// Polls the server facts with `токен` until they give `статус` or 5 seconds pass; the status last seen.
int дождаться(int порт, const std::string& токен, int статус) {
    // A steady clock keeps the deadline right even if the system time is changed while the test
    // runs.
    auto предел = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int было = 0;
    // The request comes before the deadline check, so at least one is made. On timeout the last
    // status is returned and the caller's own EXPECT reports it.
    while ((было = запрос(порт, "GET", "/api/сервер", токен).статус) != статус &&
           std::chrono::steady_clock::now() < предел)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return было;
}

// Follows a token change through its stages: the moment after the rename, the handover from old
// token to new, and the protection of the new inode.
TEST_F(Ограда_корня, сменённый_файл_токена_внутри_корня_остаётся_тайной) {
    сделать_папку(в_корне("служебное"));
    const std::string файл = в_корне("служебное/admin-token.txt");
    записать_файл(файл, ТОКЕН + "\n");
    chmod(файл.c_str(), 0600);
    запустить_с_токеном(файл);
    ASSERT_GT(порт, 0) << сервер.текст_журнала();

    // Rotated the usual way: a new file beside it, renamed over it.
    const std::string новый = "второй-токен-T2-0123456789abcdefghij";
    const std::string рядом = в_корне("служебное/admin-token.txt.new");
    записать_файл(рядом, новый + "\n");
    // The rights are narrowed before the rename, so at no moment does the token's path hold a file
    // with rights the server would refuse.
    chmod(рядом.c_str(), 0600);
    // The rename puts a different inode at the same path in one step. Until the server reads the
    // new file, the inode it knows is the old one, so the path has to be enough to refuse access.
    ASSERT_EQ(rename(рядом.c_str(), файл.c_str()), 0);
    const std::string з = закодировать("служебное/admin-token.txt");
    // At once, before the server may have read the new file, its path is
    // refused to either token.
    for (const std::string& т : {ТОКЕН, новый}) {
        Ответ_теста скачан = запрос(порт, "GET", "/api/скачать?путь=" + з, т);
        // Either status is right here, depending on whether the server has already switched: the
        // token in force gets 403 for this path, the other gets 401.
        EXPECT_TRUE(скачан.статус == 403 || скачан.статус == 401) << скачан.статус;
        EXPECT_EQ(скачан.тело.find(новый), std::string::npos);
        Ответ_теста записан = запрос(порт, "PUT", "/api/загрузить?перезаписать=1&путь=" + з, т, "подмена");
        EXPECT_TRUE(записан.статус == 403 || записан.статус == 401) << записан.статус;
    }
    EXPECT_EQ(прочитать_файл(файл), новый + "\n");

    // The server takes the new token and drops the old one.
    EXPECT_EQ(дождаться(порт, новый, 200), 200);
    // The old token must be refused as soon as the new one is accepted, with no period in which
    // both work.
    EXPECT_EQ(запрос(порт, "GET", "/api/сервер", ТОКЕН).статус, 401);
    EXPECT_NE(сервер.текст_журнала().find("принят новый токен"), std::string::npos);
    EXPECT_EQ(сервер.текст_журнала().find(новый), std::string::npos) << "the token was logged";

    // The new file is the token by inode too: a hard link to it is hidden
    // and refused.
    ASSERT_EQ(link(файл.c_str(), в_корне("копия").c_str()), 0);
    Ответ_теста список = запрос(порт, "GET", "/api/файлы?путь=", новый);
    EXPECT_EQ(список.статус, 200);
    EXPECT_EQ(список.тело.find("копия"), std::string::npos) << список.тело;
    EXPECT_EQ(запрос(порт, "GET", "/api/скачать?путь=" + закодировать("копия"), новый).статус, 403);
}

// Covers the opposite of a good rotation: the new file is readable by others. The server must
// neither take the token from it nor fall back on the previous one, so both get 401 until the
// rights are mended.
TEST_F(Ограда_корня, негодный_сменённый_файл_токена_не_пускает_никого_пока_не_исправлен) {
    запустить();
    const std::string файл = сервер.служебная + "/token.txt";
    const std::string новый = "третий-токен-0123456789abcdefghij";
    const std::string рядом = файл + ".new";
    записать_файл(рядом, новый + "\n");
    ASSERT_EQ(chmod(рядом.c_str(), 0644), 0);
    ASSERT_EQ(rename(рядом.c_str(), файл.c_str()), 0);
    // Waiting for the old token to fail is how the test learns that the server has noticed the bad
    // file; the checks that follow depend on it.
    EXPECT_EQ(дождаться(порт, ТОКЕН, 401), 401);
    EXPECT_EQ(запрос(порт, "GET", "/api/сервер", новый).статус, 401);
    EXPECT_NE(сервер.текст_журнала().find("chmod 600 " + файл), std::string::npos)
        << сервер.текст_журнала();
    // Mended in place: the server sees the change of rights.
    ASSERT_EQ(chmod(файл.c_str(), 0600), 0);
    EXPECT_EQ(дождаться(порт, новый, 200), 200);
    EXPECT_EQ(запрос(порт, "GET", "/api/сервер", ТОКЕН).статус, 401);
}

// Calls найти_цель directly, with the token known by its path parts and by nothing else. This
// separates the path rule from the inode rule that the HTTP tests exercise together with it.
TEST(Путь_токена, отвергается_что_бы_там_ни_лежало) {
    Временная_папка место;
    сделать_папку(место.путь + "/служебное");
    записать_файл(место.путь + "/служебное/admin-token.txt", "не токен");
    сервер::Открытый_корень о = сервер::открыть_корень(место.путь);
    ASSERT_EQ(о.ошибка, "");
    // No inode of a token is known: only the path tells.
    о.корень.путь_токена = {"служебное", "admin-token.txt"};
    // The first spelling should reach the token rule and give 403. The other two contain an empty
    // or "." component, which the path parser refuses by itself, so 400 is allowed as well.
    for (const char* путь : {"служебное/admin-token.txt", "служебное//admin-token.txt",
                             "./служебное/admin-token.txt"}) {
        сервер::Цель ц = сервер::найти_цель(о.корень, путь);
        // The target is released before its refusal is examined, for refused and accepted targets
        // alike; отказ can still be read afterwards.
        сервер::отпустить(ц);
        EXPECT_TRUE(ц.отказ.статус == 403 || ц.отказ.статус == 400) << путь << " " << ц.отказ.статус;
    }
    // Nothing exists under this name, yet the answer must be 403 and not "not found". The path is
    // reserved even while the file is absent.
    о.корень.путь_токена = {"служебное", "нет-такого"};
    сервер::Цель ц = сервер::найти_цель(о.корень, "служебное/нет-такого");
    сервер::отпустить(ц);
    EXPECT_EQ(ц.отказ.статус, 403);
    // The token path has moved elsewhere, so the former name is an ordinary file again. Status 0
    // in отказ means there was no refusal.
    сервер::Цель прочее = сервер::найти_цель(о.корень, "служебное/admin-token.txt");
    сервер::отпустить(прочее);
    EXPECT_EQ(прочее.отказ.статус, 0);
    // The test closes the root descriptor itself, as it opened the root without a server.
    close(о.корень.fd);
}

TEST(Файл_токена, открытый_группе_или_всем_не_принимается_и_сказано_как_исправить) {
    Временная_папка место;
    const std::string файл = место.путь + "/admin-token.txt";
    записать_файл(файл, ТОКЕН + "\n");
    struct Случай {
        mode_t права;
        bool принят;
    };
    // The modes show that any right for group or others is too many, whether to read or to write:
    // 0620 is refused just as 0640 is. Among the owner-only modes, 0400 is accepted, so the token
    // file need not be writable.
    for (const Случай& с : {Случай{0600, true}, Случай{0400, true}, Случай{0640, false},
                            Случай{0604, false}, Случай{0620, false}, Случай{0602, false},
                            Случай{0644, false}, Случай{0666, false}}) {
        ASSERT_EQ(chmod(файл.c_str(), с.права), 0);
        сервер::Токен т = сервер::получить_токен(файл);
        EXPECT_EQ(т.ошибка.empty(), с.принят) << std::oct << с.права << ": " << т.ошибка;
        // With an error the text must be empty, so a caller that overlooked the error would not be
        // holding a usable token.
        EXPECT_EQ(т.текст, с.принят ? ТОКЕН : "") << std::oct << с.права;
        // The message must contain the full command with the file's path, ready to be run, and
        // must not quote the token that was in the file.
        if (!с.принят) { EXPECT_NE(т.ошибка.find("chmod 600 " + файл), std::string::npos) << т.ошибка; }
        EXPECT_EQ(т.ошибка.find(ТОКЕН), std::string::npos);
    }
    // The server itself does not start over such a file, and says why.
    ASSERT_EQ(chmod(файл.c_str(), 0644), 0);
    Временная_папка корень;
    Запущенный_сервер сервер;
    const std::string порт_файл = место.путь + "/port";
    // A result of 0 means that no port was reported. The absent port file below confirms that the
    // server gave up before announcing itself.
    EXPECT_EQ(сервер.запустить_с({UNDRA_SERVER, "--root", корень.путь, "--listen", "127.0.0.1:0",
                                  "--token-file", файл, "--port-file", порт_файл},
                                 порт_файл),
              0);
    EXPECT_NE(сервер.текст_журнала().find("chmod 600 " + файл), std::string::npos)
        << сервер.текст_журнала();
    EXPECT_FALSE(есть_путь(порт_файл));
    EXPECT_EQ(прочитать_файл(файл), ТОКЕН + "\n");
}

TEST_F(Ограда_корня, временные_файлы_загрузок_не_видны_и_не_трогаются) {
    // The sweep test further down lists this same name among those the sweep must leave alone.
    // Hiding and refusing therefore follow a looser rule than deleting: a name that looks like a
    // temporary is hidden, even if the server would not remove it.
    записать_файл(в_корне(".undra-part-0123456789abcdef"), "недогруженное");
    записать_файл(в_корне("обычный"), "x");
    запустить();
    Ответ_теста список = запрос(порт, "GET", "/api/файлы?формат=2&путь=", ТОКЕН);
    EXPECT_EQ(список.тело.find("undra-part"), std::string::npos);
    EXPECT_NE(список.тело.find("обычный"), std::string::npos);
    Ответ_теста поиск = запрос(порт, "GET", "/api/поиск?путь=&q=undra", ТОКЕН);
    EXPECT_EQ(поиск.тело.find("undra-part"), std::string::npos);
    std::string з = закодировать(".undra-part-0123456789abcdef");
    EXPECT_GE(запрос(порт, "GET", "/api/скачать?путь=" + з, ТОКЕН).статус, 400);
    EXPECT_GE(запрос(порт, "POST", "/api/удалить?путь=" + з, ТОКЕН).статус, 400);
    EXPECT_GE(запрос(порт, "PUT", "/api/загрузить?перезаписать=1&путь=" + з, ТОКЕН, "y").статус, 400);
    // The reserved name is refused as a move's destination too; otherwise a user's file could be
    // moved to a name where listings no longer show it.
    EXPECT_GE(запрос(порт, "POST", "/api/переместить?путь=обычный&в=" + з, ТОКЕН).статус, 400);
    EXPECT_EQ(прочитать_файл(в_корне(".undra-part-0123456789abcdef")), "недогруженное");
}

// --- cut-off and racing uploads ---------------------------------------------------------------

bool отправить(int s, const std::string& байты) {
    // MSG_NOSIGNAL turns a connection the server has already closed into an error return; without
    // it SIGPIPE would end the whole test program. A partial send counts as failure.
    return send(s, байты.data(), байты.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(байты.size());
}

// Gives just the headers, announcing the full body length. The caller decides how much of the body
// follows, which is what lets the tests cut an upload short or hold it halfway.
std::string начало_загрузки(const std::string& путь, bool перезаписать, size_t длина) {
    return "PUT /api/" + закодировать("загрузить") + "?" +
           (перезаписать ? закодировать("перезаписать") + "=1&" : std::string()) +
           закодировать("путь") + "=" + закодировать(путь) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + ТОКЕН +
           "\r\nContent-Length: " + std::to_string(длина) + "\r\n\r\n";
}

// Waits until the folder holds exactly `ждём` (a cut upload is cleaned up
// once the server notices the connection is gone).
bool дождаться(const std::string& папка, const std::map<std::string, std::string>& ждём) {
    // Up to 500 tries with 10 ms between them, so about 5 seconds plus the time the snapshots
    // take.
    for (int i = 0; i < 500; ++i) {
        if (снимок(папка) == ждём) return true;
        usleep(10000);
    }
    return false;
}

// Breaks uploads at different points and waits each time for the tree to return to its first
// state. The overwrite case also shows that the old file keeps its contents until a new one is
// complete.
TEST_F(Ограда_корня, оборванная_загрузка_не_оставляет_следов) {
    записать_файл(в_корне("прежний.txt"), "прежнее содержимое");
    запустить();
    auto до = снимок(корень.путь);
    struct Случай {
        std::string путь;
        bool перезаписать;
        std::string заголовки_и_часть;
    };
    // The first two promise 4 MiB (4194304 bytes) and send 300000. The third sends headers and no
    // body. In the chunked case the size "10000" is hexadecimal, so 65536 bytes are announced and
    // 1000 arrive.
    std::vector<Случай> случаи = {
        {"новый.bin", false, начало_загрузки("новый.bin", false, 4 << 20) + std::string(300000, 'a')},
        {"прежний.txt", true, начало_загрузки("прежний.txt", true, 4 << 20) + std::string(300000, 'b')},
        {"пустота.bin", false, начало_загрузки("пустота.bin", false, 100)},
        // A chunked body cut inside a chunk.
        {"куски.bin", false,
         "PUT /api/" + закодировать("загрузить") + "?" + закодировать("путь") + "=" +
             закодировать("куски.bin") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
             ТОКЕН + "\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n" + std::string(1000, 'c')},
    };
    for (const auto& с : случаи) {
        int s = соединиться_с_сервером(порт);
        ASSERT_GE(s, 0);
        ASSERT_TRUE(отправить(s, с.заголовки_и_часть));
        // Gives the server time to read what was sent and begin writing, so the close interrupts
        // an upload in progress.
        usleep(100000);
        close(s);
        EXPECT_TRUE(дождаться(корень.путь, до)) << с.путь;
    }
    EXPECT_EQ(прочитать_файл(в_корне("прежний.txt")), "прежнее содержимое");
    // The server is still in good health afterwards.
    EXPECT_EQ(запрос(порт, "GET", "/api/файлы?путь=", ТОКЕН).статус, 200);
}

// Neither upload asks to overwrite, so the name can go to one of them and the other must get 409.
// This has to be settled when an upload finishes, because the name was still free when both began.
TEST_F(Ограда_корня, из_двух_одновременных_загрузок_побеждает_одна) {
    запустить();
    const size_t длина = 2 << 20;
    // Each round uses a new name, so an earlier winner cannot decide the outcome, and repeating
    // the race gives different timings a chance.
    for (int круг = 0; круг < 5; ++круг) {
        std::string имя = "гонка-" + std::to_string(круг);
        std::string тело_а(длина, 'A'), тело_б(длина, 'B');
        int а = соединиться_с_сервером(порт), б = соединиться_с_сервером(порт);
        ASSERT_GE(а, 0);
        ASSERT_GE(б, 0);
        // Both send their headers and half the body first, so both are past
        // every check and streaming before either can finish.
        ASSERT_TRUE(отправить(а, начало_загрузки(имя, false, длина) + тело_а.substr(0, длина / 2)));
        ASSERT_TRUE(отправить(б, начало_загрузки(имя, false, длина) + тело_б.substr(0, длина / 2)));
        usleep(100000);
        std::string ответ_а, ответ_б;
        // The second halves go out from two threads so that the uploads finish as close together
        // as possible. Each thread writes its own answer string, which is read after the joins, so
        // no lock is needed.
        std::thread т1([&] {
            отправить(а, тело_а.substr(длина / 2));
            char буфер[4096];
            ssize_t n = recv(а, буфер, sizeof буфер, 0);
            if (n > 0) ответ_а.assign(буфер, n);
        });
        std::thread т2([&] {
            отправить(б, тело_б.substr(длина / 2));
            char буфер[4096];
            ssize_t n = recv(б, буфер, sizeof буфер, 0);
            if (n > 0) ответ_б.assign(буфер, n);
        });
        т1.join();
        т2.join();
        close(а);
        close(б);
        // rfind with position 0 tests whether the answer starts with the given text. The two
        // results add up as 0 or 1 each, so the sum counts the winners.
        int победы = (ответ_а.rfind("HTTP/1.1 201", 0) == 0) + (ответ_б.rfind("HTTP/1.1 201", 0) == 0);
        int отказы = (ответ_а.rfind("HTTP/1.1 409", 0) == 0) + (ответ_б.rfind("HTTP/1.1 409", 0) == 0);
        EXPECT_EQ(победы, 1) << ответ_а << "\n" << ответ_б;
        EXPECT_EQ(отказы, 1);
        std::string итог = прочитать_файл(в_корне(имя));
        EXPECT_TRUE(итог == тело_а || итог == тело_б) << "a mixed or partial file";
        // The stored bytes must belong to the client that was told 201; a complete file from the
        // loser would pass the check above and fail here.
        EXPECT_EQ(итог == тело_а, ответ_а.rfind("HTTP/1.1 201", 0) == 0);
    }
    // Five rounds leave five files, so any further entry is a temporary that a losing upload
    // failed to remove.
    EXPECT_EQ(снимок(корень.путь).size(), 5u) << "temporaries left behind";
}

// --- temporaries left by a killed server ---------------------------------------------------

// Waits for the server's start-up sweep to end; gives how many it removed, -1 when it did not.
int64_t дождаться_уборки(const Запущенный_сервер& сервер) {
    const std::string метка = "убрано временных файлов прерванных загрузок: ";
    // Up to 1000 tries with 10 ms between them, about 10 seconds. The sweep reports its end in the
    // log, and that line is what is looked for.
    for (int i = 0; i < 1000; ++i) {
        std::string журнал = сервер.текст_журнала();
        size_t п = журнал.find(метка);
        // The count stands right after the label; stoll reads its digits and ignores the rest of
        // the log.
        if (п != std::string::npos) return std::stoll(журнал.substr(п + метка.size()));
        usleep(10000);
    }
    return -1;
}

// The name of the upload temporary in the folder, "" until one appears.
std::string дождаться_временного(const std::string& папка) {
    for (int i = 0; i < 500; ++i) {
        // Names in the snapshot are relative to the folder, and the prefix must stand at position
        // 0, so a temporary in a subfolder is not matched.
        for (const auto& [имя, _] : снимок(папка))
            if (имя.rfind(".undra-part-", 0) == 0) return имя;
        usleep(10000);
    }
    return "";
}

// Obtains a real temporary name from a killed server, surrounds it with near copies and awkward
// placements, then starts a new server and checks that exactly two files are gone.
TEST_F(Ограда_корня, брошенное_убитым_сервером_убирается_при_старте_а_похожее_нет) {
    запустить();
    int s = соединиться_с_сервером(порт);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(отправить(s, начало_загрузки("недогруз.bin", false, 1 << 20) + std::string(300000, 'a')));
    const std::string своё = дождаться_временного(корень.путь);
    ASSERT_FALSE(своё.empty());
    // SIGKILL cannot be caught, so the server has no chance to clean up. The socket is closed
    // after the server is dead; closing it first would let the server notice the cut upload and
    // remove the temporary itself.
    kill(сервер.pid, SIGKILL);
    сервер.остановить();
    close(s);
    ASSERT_TRUE(есть_путь(в_корне(своё)));

    // A copy of that name deeper down is just as much the server's own.
    сделать_папку(в_корне("глубоко"));
    сделать_папку(в_корне("глубоко/а"));
    записать_файл(в_корне("глубоко/а/") + своё, "тоже брошено");
    // What merely looks like one, or is not the server's to remove.
    std::string не_та_проверка = своё;
    // Just the last character changes, so length and form stay the same and the sweep must tell
    // the name apart by more than its shape.
    не_та_проверка.back() = не_та_проверка.back() == '0' ? '1' : '0';
    std::string заглавными = своё;
    // Subtracting 32 raises an ASCII letter to upper case. It also changes the "d" and "a" in the
    // ".undra-part-" prefix, so the result differs from the real name even if the rest holds no
    // letters.
    for (char& с : заглавными)
        if (с >= 'a' && с <= 'f') с = static_cast<char>(с - 32);
    const std::vector<std::string> похожие = {
        ".undra-part-0123456789abcdef", не_та_проверка, заглавными, своё + ".bak",
        своё.substr(0, своё.size() - 1), "копия " + своё};
    for (const auto& и : похожие) записать_файл(в_корне(и), "пользователя: " + и);
    сделать_папку(в_корне("папки"));
    // A folder bearing a genuine temporary name must stay, together with the file inside it; the
    // sweep removes files.
    сделать_папку(в_корне("папки/") + своё);
    записать_файл(в_корне("папки/") + своё + "/внутри", "в папке");
    Временная_папка снаружи;
    записать_файл(снаружи.путь + "/" + своё, "снаружи");
    // The linked folder outside holds a file with the genuine name, so a sweep that followed the
    // link would delete it and change the outside snapshot.
    ASSERT_EQ(symlink(снаружи.путь.c_str(), в_корне("наружу").c_str()), 0);
    сделать_папку(в_корне("ссылки"));
    // Here the link itself bears the genuine name. Both the link and its target must remain.
    ASSERT_EQ(symlink((снаружи.путь + "/" + своё).c_str(), (в_корне("ссылки/") + своё).c_str()), 0);
    сделать_папку(в_корне("чужое"));
    записать_файл(в_корне("чужое/") + своё, "чужое");
    // Giving a file to another user needs root. Without that, the file would belong to the
    // server's own user and be swept, making the count 3 and not 2, so it is removed before the
    // snapshot.
    bool чужой_есть = geteuid() == 0 && chown((в_корне("чужое/") + своё).c_str(), 65534, 65534) == 0;
    if (!чужой_есть) unlink((в_корне("чужое/") + своё).c_str());
    auto до = снимок(корень.путь);
    auto снаружи_до = снимок(снаружи.путь);

    запустить();
    // The two are the temporary left in the root and its copy in "глубоко/а". The call also holds
    // the comparison back until the sweep has ended.
    EXPECT_EQ(дождаться_уборки(сервер), 2) << сервер.текст_журнала();
    auto ждём = до;
    // The expected tree is the earlier one minus exactly these two entries, so a lookalike wrongly
    // removed fails the test just as a leftover does.
    ждём.erase(своё);
    ждём.erase("глубоко/а/" + своё);
    EXPECT_EQ(снимок(корень.путь), ждём);
    EXPECT_EQ(снимок(снаружи.путь), снаружи_до);
    EXPECT_FALSE(есть_путь(в_корне("недогруз.bin")));
}

// Two servers share one root, and the second starts while the first is halfway through an upload.
// The temporary has a genuine name, so the sweep must recognise that it is still in use.
TEST_F(Ограда_корня, загрузку_другого_сервера_над_той_же_папкой_уборка_не_трогает) {
    запустить();
    const size_t длина = 1 << 20;
    int s = соединиться_с_сервером(порт);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(отправить(s, начало_загрузки("идёт.bin", false, длина) + std::string(длина / 2, 'a')));
    const std::string временное = дождаться_временного(корень.путь);
    ASSERT_FALSE(временное.empty());

    Запущенный_сервер второй;
    ASSERT_GT(второй.запустить(корень.путь, ТОКЕН), 0) << второй.текст_журнала();
    // Waiting for the end of the sweep is what gives the next check its meaning; looked at
    // earlier, the file might simply not have been reached yet.
    EXPECT_EQ(дождаться_уборки(второй), 0) << второй.текст_журнала();
    EXPECT_TRUE(есть_путь(в_корне(временное)));

    // The first server now receives the second half and must finish as if nothing had happened:
    // 201, and all 1048576 bytes under the final name.
    ASSERT_TRUE(отправить(s, std::string(длина / 2, 'a')));
    char буфер[4096];
    ssize_t n = recv(s, буфер, sizeof буфер, 0);
    close(s);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(буфер, static_cast<size_t>(n)).rfind("HTTP/1.1 201", 0), 0u);
    EXPECT_EQ(прочитать_файл(в_корне("идёт.bin")), std::string(длина, 'a'));
}

}  // namespace
