// undra-server over loopback: token, folder pages, search, facts, downloads.
//
// Each test starts the built server over a fresh folder (tests/server_fixture.h)
// and speaks real HTTP to it. Expected values come from the folder the test
// made and from the system itself (uname, /proc, statvfs), never from the
// server's own output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include "replies/listing.h"
#include "tests/server_http.h"

namespace {

// A compact reply read back by the rules the client follows: fixed byte
// offsets, each number read from its own field only.
struct Компактная_запись {
    // Holds 1 for a folder and 0 for a file, straight from the record's one-byte field.
    int папка;
    int64_t размер;
    // Modification time in seconds since the epoch; it can be negative, which is why the number
    // reader takes a sign.
    int64_t время;
    std::string имя;
};

// Reads a number from the bytes [начало, начало + ширина) and nothing beyond them, so neighbouring
// fields that touch cannot run together. Blanks on the left are skipped, one sign is allowed, and
// reading stops at the first byte that is not a digit: "   100000+" gives 100000. A blank field
// gives 0. It hides the client's function of the same name inside this namespace, so that one has
// to be called with a leading ::.
int64_t число_поля(const std::string& т, size_t начало, size_t ширина) {
    // A field that would run past the end of the text counts as 0; without this check a start
    // beyond the end would make substr throw.
    if (начало + ширина > т.size()) return 0;
    std::string поле = т.substr(начало, ширина);
    size_t i = 0;
    while (i < поле.size() && поле[i] == ' ') ++i;
    bool минус = i < поле.size() && поле[i] == '-';
    if (минус || (i < поле.size() && поле[i] == '+')) ++i;
    int64_t n = 0;
    while (i < поле.size() && поле[i] >= '0' && поле[i] <= '9') n = n * 10 + (поле[i++] - '0');
    return минус ? -n : n;
}

// A decoded page, filled from either form of reply so that tests can compare both in the same way.
// The total covers the whole listing, while в_ответе is the count the reply gives for this page;
// it is kept apart from записи.size(), which is what was really decoded.
struct Компактный {
    bool годен = false;
    int64_t всего = 0;
    int64_t в_ответе = 0;
    std::vector<Компактная_запись> записи;
};

// Layout in bytes: a 13-byte label, the total in 10, the page's count in 10, then records from
// offset 33. A record is 1 for the folder flag, 12 for size, 12 for time, 3 for the name's length,
// then the name. With a first name of 12 bytes, such as "пустой", the second record starts at 33 +
// 28 + 12 = 73.
Компактный разобрать(const std::string& т) {
    Компактный к;
    const std::string метка = "СПИСОК1";
    // Six Cyrillic letters at two bytes each plus one digit make 13 bytes. The size check ties the
    // fixed offsets 13, 23 and 33 to this source being compiled as UTF-8; in another encoding
    // nothing would be accepted. A JSON reply fails the comparison and comes back with годен
    // false.
    if (т.compare(0, метка.size(), метка) != 0 || метка.size() != 13) return к;
    к.годен = true;
    к.всего = число_поля(т, 13, 10);
    к.в_ответе = число_поля(т, 23, 10);
    size_t п = 33;
    // Stops at the announced count or when fewer than 28 bytes remain for a record's fixed part. A
    // reply cut short therefore still has годен true but holds fewer records than в_ответе, so
    // tests check the number of records too.
    while (static_cast<int64_t>(к.записи.size()) < к.в_ответе && п + 28 <= т.size()) {
        Компактная_запись з;
        з.папка = static_cast<int>(число_поля(т, п, 1));
        з.размер = число_поля(т, п + 1, 12);
        з.время = число_поля(т, п + 13, 12);
        int64_t длина = число_поля(т, п + 25, 3);
        // The length counts bytes, not letters. substr shortens the name if the text ends early.
        з.имя = т.substr(п + 28, static_cast<size_t>(длина));
        к.записи.push_back(з);
        п += 28 + static_cast<size_t>(длина);
    }
    return к;
}

// A JSON reply read by the client's own reader; `годен` only for a JSON object
// whose every element of "записи" was read.
Компактный разобрать_json(const std::string& т) {
    // Converts the client's records to the same structure the compact reader fills, so the order,
    // names, sizes and times of a JSON page can be checked with the same code.
    Компактный к;
    Записи записи;
    к.в_ответе = ::разобрать_список(т, записи);
    // Both conditions matter: the reply has to begin as an object, and the client's reader has to
    // report at least one entry. A page with no entries is therefore not годен here, unlike an
    // empty compact page.
    к.годен = т.rfind("{", 0) == 0 && к.в_ответе > 0;
    // The leading :: picks the client's reader, which finds a number by its key; the function
    // above with this name works by byte offsets.
    к.всего = ::число_поля(т, "всего");
    for (const Запись& з : записи)
        к.записи.push_back({static_cast<int>(з.папка), з.размер, з.время, з.имя});
    return к;
}

// Keeps the order of the reply, so comparing with an expected list checks sorting as well as
// membership.
std::vector<std::string> имена(const Компактный& к) {
    std::vector<std::string> и;
    for (const auto& з : к.записи) и.push_back(з.имя);
    return и;
}

// Minimal JSON field reading for the tests: the value after "key": in a text.
std::string значение_json(const std::string& т, const std::string& ключ, size_t от = 0) {
    // Returns the first match at or after от, without the quotes for a string, and an empty string
    // when the key is absent. Passing the position of an entry's name as от reaches the fields
    // that follow that name, skipping those of earlier entries. The quotes and colon in the label
    // keep a value that equals the key from matching.
    std::string метка = "\"" + ключ + "\":";
    size_t п = т.find(метка, от);
    if (п == std::string::npos) return "";
    п += метка.size();
    // A string is taken up to the next quote and escapes are not interpreted, so this suits only
    // values that contain no quote.
    if (т[п] == '"') {
        size_t к = т.find('"', п + 1);
        return т.substr(п + 1, к - п - 1);
    }
    // A number or boolean ends at a comma or a closing bracket. If none follows, the rest of the
    // text is returned.
    size_t к = т.find_first_of(",}]", п);
    return т.substr(п, к - п);
}

// A request for the server facts over a client's own scheme; its status, 0 when none.
int запрос_к_тому_же(httplib::Client& к) {
    // Takes an existing client, so the same check works over plain HTTP and TLS. A request that
    // got no reply converts to false and gives 0, which cannot be mistaken for an HTTP status.
    auto р = к.Get("/api/" + закодировать("сервер"), {{"Authorization", "Bearer " + ТОКЕН}});
    return р ? р->status : 0;
}

// Adds the two requests most tests repeat to the fixture that owns the folder and the server. A
// test fills the folder, calls запустить(), and only then sends requests, since порт belongs to
// the running server.
class Сервер : public Сервер_над_папкой {
protected:
    Ответ_теста get(const std::string& цель, const std::string& токен = ТОКЕН) {
        return запрос(порт, "GET", цель, токен);
    }
    // Asks for one page in the compact form; pages count from 0 and сорт is the order's number.
    Компактный страница(const std::string& путь, int сорт = 0, int стр = 0) {
        Ответ_теста о = get("/api/файлы?путь=" + закодировать(путь) +
                            "&формат=2&стр=" + std::to_string(стр) +
                            "&сорт=" + std::to_string(сорт));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a bad status the body is still decoded, and an error text yields a result
        // with годен false.
        EXPECT_EQ(о.статус, 200) << о.тело;
        return разобрать(о.тело);
    }
};

// --- the token --------------------------------------------------------------------

TEST_F(Сервер, без_верного_токена_любой_запрос_получает_401_и_ничего_больше) {
    запустить();
    записать_файл(в_корне("секрет.txt"), "содержимое");
    struct Случай {
        const char* что;
        bool с_заголовком;
        std::string значение;
    };
    // Each row spoils one thing: the header's presence, its scheme, or the token. The shortened
    // and lengthened tokens catch a comparison that stops at the shorter string, and the row of
    // 'a' has the right length but other contents.
    std::vector<Случай> случаи = {
        {"без заголовка", false, ""},
        {"пустой", true, ""},
        {"только схема", true, "Bearer "},
        {"другая схема", true, "Basic " + ТОКЕН},
        {"токен без схемы", true, ТОКЕН},
        {"начало токена", true, "Bearer " + ТОКЕН.substr(0, ТОКЕН.size() - 1)},
        {"токен и лишнее", true, "Bearer " + ТОКЕН + "x"},
        {"чужой токен", true, "Bearer " + std::string(ТОКЕН.size(), 'a')},
    };
    // The last address has no handler. It must answer 401 like the others, so that a caller
    // without the token cannot learn which addresses exist.
    std::vector<std::string> цели = {"/api/файлы?путь=&формат=2", "/api/поиск?путь=&q=с",
                                     "/api/сервер", "/api/скачать?путь=" + закодировать("секрет.txt"),
                                     "/api/нет-такого"};
    for (const auto& с : случаи) {
        for (const auto& ц : цели) {
            httplib::Client к("127.0.0.1", порт);
            httplib::Headers з;
            if (с.с_заголовком) з.emplace("Authorization", с.значение);
            auto р = к.Get(ц.c_str(), з);
            ASSERT_TRUE(р) << с.что;
            EXPECT_EQ(р->status, 401) << с.что << " " << ц;
            // The body is compared whole and is the same for each case and address, so the reply
            // does not reveal what was wrong or whether the file is there.
            EXPECT_EQ(р->body, "{\"ошибка\":\"Токен не принят\"}") << с.что << " " << ц;
        }
    }
    // Writes are refused the same way and change nothing.
    EXPECT_EQ(запрос(порт, "POST", "/api/папка?путь=x", "чужой").статус, 401);
    EXPECT_EQ(запрос(порт, "POST", "/api/удалить?путь=" + закодировать("секрет.txt"), "").статус,
              401);
    EXPECT_EQ(запрос(порт, "PUT", "/api/загрузить?путь=y", "чужой", "данные").статус, 401);
    // A 401 alone would not prove that the handler had not run, so the folder itself is checked
    // for the effects of the three writes.
    EXPECT_FALSE(есть_путь(в_корне("x")));
    EXPECT_FALSE(есть_путь(в_корне("y")));
    EXPECT_TRUE(есть_путь(в_корне("секрет.txt")));
    // The scheme is case-insensitive, as HTTP has it; the token is not.
    httplib::Client к("127.0.0.1", порт);
    EXPECT_EQ(к.Get("/api/сервер", {{"Authorization", "bearer " + ТОКЕН}})->status, 200);
    EXPECT_EQ(запрос(порт, "GET", "/api/сервер", ТОКЕН).статус, 200);
    // This check needs at least one lower-case letter in ТОКЕН; otherwise the upper-case copy
    // would equal the token and be accepted.
    std::string верхний = ТОКЕН;
    std::transform(верхний.begin(), верхний.end(), верхний.begin(), ::toupper);
    EXPECT_EQ(к.Get("/api/сервер", {{"Authorization", "Bearer " + верхний}})->status, 401);

    // Done last so that the log already covers the accepted requests as well as the refused ones.
    EXPECT_EQ(сервер.текст_журнала().find(ТОКЕН), std::string::npos)
        << "the token reached the log";
}

// Before its token is checked a request is only its head: a head that
// never ends, in size or in time, is cut off rather than kept.
TEST_F(Сервер, бесконечная_голова_запроса_обрывается_до_проверки_токена) {
    запустить();
    std::string начало = "GET /api/" + закодировать("сервер") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // One line is a little over 8000 bytes, so about a thousand of them reach 8 MiB, while the two
    // used further down make an ordinary head of some 16 KB.
    std::string строка = "X-Заполнитель: " + std::string(8000, 'a') + "\r\n";
    std::string огромная = начало;
    while (огромная.size() < (8u << 20)) огромная += строка;
    std::string ответ = сырой_обмен(порт, огромная + "\r\n");
    // Not even an error status is expected: the connection has to end without any HTTP reply.
    EXPECT_EQ(ответ.find("HTTP/1.1"), std::string::npos)
        << "8 MiB of header lines were read to the end";
    // A head that fits is still answered.
    std::string обычная = начало + строка + строка + "\r\n";
    // No Authorization header is sent, so 401 shows that the whole head was read and the request
    // got as far as the token check.
    EXPECT_EQ(сырой_обмен(порт, обычная).rfind("HTTP/1.1 401", 0), 0u);
    EXPECT_EQ(get("/api/сервер").статус, 200);
}

TEST_F(Сервер, голова_запроса_по_байту_обрывается_по_времени) {
    запустить();
    int s = соединиться_с_сервером(порт);
    ASSERT_GE(s, 0);
    auto начало = std::chrono::steady_clock::now();
    std::string первая = "GET /api/x HTTP/1.1\r\n";
    // MSG_NOSIGNAL makes a send on a closed connection return an error; without it SIGPIPE would
    // end the test program.
    send(s, первая.data(), первая.size(), MSG_NOSIGNAL);
    // One short header line a second, each well within the read time-out,
    // for longer than a head may take: the server must hang up meanwhile.
    bool закрыто = false;
    // Each pass sends one line and then waits up to a second, so the loop lasts about 40 seconds
    // if the server never hangs up. No empty line is sent, so the head stays unfinished
    // throughout.
    for (int i = 0; i < 40 && !закрыто; ++i) {
        // Eight is the length of the header line; any other result means the connection no longer
        // takes data.
        if (send(s, "X-A: b\r\n", 8, MSG_NOSIGNAL) != 8) закрыто = true;
        pollfd п{s, POLLIN, 0};
        // poll serves as both the one-second pause and the detector: a hang-up, or a reply sent
        // before it, makes the socket ready and ends the loop at once.
        if (poll(&п, 1, 1000) > 0) закрыто = true;
    }
    close(s);
    auto прошло = std::chrono::steady_clock::now() - начало;
    EXPECT_TRUE(закрыто) << "a head trickled for 40 seconds was still read";
    // The limit lies below the loop's 40 seconds, so a hang-up that comes only near the end fails
    // too.
    EXPECT_LT(прошло, std::chrono::seconds(35));
    EXPECT_EQ(get("/api/сервер").статус, 200);
}

TEST_F(Сервер, тело_запроса_на_чужой_адрес_не_читается_в_память) {
    // A body sent to an address with no handler of that method would be
    // gathered whole in memory, up to the upload limit, before the 404.
    запустить();
    // The second address does exist, but not for these methods, so both an unknown address and a
    // known one with the wrong method are covered.
    for (std::string метод : {"POST", "PUT", "PATCH", "DELETE"}) {
        for (std::string адрес : {std::string("/api/нет-такого"), "/api/" + закодировать("файлы")}) {
            // The token is valid, so the request passes the 401 check and reaches the choice of
            // handler. The head announces 1 GiB but only 65536 bytes follow; a server that
            // gathered the body first would still be waiting and could not answer 404.
            std::string начало = метод + " " + адрес +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + ТОКЕН +
                                 "\r\nContent-Length: 1073741824\r\n\r\n";
            std::string ответ = сырой_обмен(порт, начало + std::string(65536, 'x'), 3);
            EXPECT_EQ(ответ.rfind("HTTP/1.1 404", 0), 0u)
                << метод << " " << адрес << ": the server waited for a gigabyte of body";
        }
    }
    EXPECT_EQ(get("/api/сервер").статус, 200);
}

// --- folder pages ----------------------------------------------------------------

TEST_F(Сервер, страница_в_компактной_форме_и_в_json_несёт_имена_размеры_и_время) {
    сделать_папку(в_корне("Папка"));
    записать_файл(в_корне("пустой"), "", 1600000000);
    записать_файл(в_корне("данные.bin"), std::string(1536, 'x'), 1700000000);
    // Gives the folder a known time, which the listing has to report for it just as for files.
    сделать_папку(в_корне("Папка"), 1650000000);
    запустить();

    Компактный к = страница("");
    ASSERT_TRUE(к.годен);
    EXPECT_EQ(к.всего, 3);
    EXPECT_EQ(к.в_ответе, 3);
    ASSERT_EQ(к.записи.size(), 3u);
    // The folder comes first, then the files by name: "д" before "п", although "пустой" was
    // created earlier.
    EXPECT_EQ(к.записи[0].имя, "Папка");
    EXPECT_EQ(к.записи[0].папка, 1);
    EXPECT_EQ(к.записи[0].время, 1650000000);
    EXPECT_EQ(к.записи[1].имя, "данные.bin");
    EXPECT_EQ(к.записи[1].папка, 0);
    EXPECT_EQ(к.записи[1].размер, 1536);
    EXPECT_EQ(к.записи[1].время, 1700000000);
    EXPECT_EQ(к.записи[2].имя, "пустой");
    EXPECT_EQ(к.записи[2].размер, 0);
    EXPECT_EQ(к.записи[2].время, 1600000000);

    // Without формат=2 (or with any other value) the reply is JSON.
    for (std::string формат : {"", "&формат=1", "&формат=json"}) {
        Ответ_теста о = get("/api/файлы?путь=" + формат);
        ASSERT_EQ(о.статус, 200);
        EXPECT_EQ(значение_json(о.тело, "всего"), "3") << формат;
        // The position of the second entry's name. Searches from here read that entry's fields,
        // while those without an offset read the first entry, the folder.
        size_t вторая = о.тело.find("данные.bin");
        ASSERT_NE(вторая, std::string::npos) << о.тело;
        EXPECT_EQ(значение_json(о.тело, "имя"), "Папка");
        EXPECT_EQ(значение_json(о.тело, "папка"), "true");
        EXPECT_EQ(значение_json(о.тело, "папка", вторая), "false");
        EXPECT_EQ(значение_json(о.тело, "размер", вторая), "1536");
        EXPECT_EQ(значение_json(о.тело, "изменён", вторая), "1700000000");
    }
}

TEST_F(Сервер, шесть_порядков_и_папки_всегда_впереди) {
    // Sizes and times chosen so that every order differs from the others.
    записать_файл(в_корне("бета"), std::string(30, 'x'), 1000);
    записать_файл(в_корне("Альфа"), std::string(10, 'x'), 3000);
    записать_файл(в_корне("гамма"), std::string(20, 'x'), 2000);
    сделать_папку(в_корне("яма"), 500);
    сделать_папку(в_корне("арка"), 4000);
    запустить();
    struct Случай {
        int сорт;
        std::vector<std::string> ждём;
    };
    // Folders precede files in each row, but the chosen order also applies among them. By name
    // downwards "яма" leads; by size they stay in name order; by date upwards "яма" (500) comes
    // before "арка" (4000). "Альфа" ahead of "бета" and "гамма" follows the alphabet, and the
    // letter's case plays no part.
    std::vector<Случай> случаи = {
        {0, {"арка", "яма", "Альфа", "бета", "гамма"}},      // name ↑, any case
        {1, {"яма", "арка", "гамма", "бета", "Альфа"}},      // name ↓
        {2, {"арка", "яма", "бета", "гамма", "Альфа"}},      // size ↓
        {3, {"арка", "яма", "Альфа", "гамма", "бета"}},      // size ↑
        {4, {"арка", "яма", "Альфа", "гамма", "бета"}},      // date ↓
        {5, {"яма", "арка", "бета", "гамма", "Альфа"}},      // date ↑
        {9, {"арка", "яма", "Альфа", "бета", "гамма"}},      // unknown: as 0
    };
    for (const auto& с : случаи) EXPECT_EQ(имена(страница("", с.сорт)), с.ждём) << с.сорт;
}

// 600 entries make pages of 250, 250 and 100, so page 2 starts at number 500 and page 3 is empty.
TEST_F(Сервер, страницы_по_250_и_общее_число) {
    сделать_папку(в_корне("много"));
    for (int i = 0; i < 600; ++i) {
        char имя[32];
        // The zero padding makes name order equal to number order, so the expected first and last
        // names follow from the page number.
        std::snprintf(имя, sizeof имя, "ф%04d", i);
        записать_файл(в_корне("много/") + имя, "");
    }
    запустить();
    Компактный п0 = страница("много", 0, 0);
    Компактный п2 = страница("много", 0, 2);
    Компактный п3 = страница("много", 0, 3);
    EXPECT_EQ(п0.всего, 600);
    ASSERT_EQ(п0.записи.size(), 250u);
    EXPECT_EQ(п0.записи.front().имя, "ф0000");
    EXPECT_EQ(п0.записи.back().имя, "ф0249");
    EXPECT_EQ(п2.всего, 600);
    ASSERT_EQ(п2.записи.size(), 100u);
    EXPECT_EQ(п2.записи.front().имя, "ф0500");
    EXPECT_EQ(п2.записи.back().имя, "ф0599");
    // A page past the end is a normal 200 reply: no records, but the full total.
    EXPECT_EQ(п3.всего, 600);
    EXPECT_EQ(п3.записи.size(), 0u);
    // Descending pages continue where the previous one stopped.
    Компактный н1 = страница("много", 1, 1);
    ASSERT_EQ(н1.записи.size(), 250u);
    // Page 0 in descending order holds 0599 down to 0350, which is 250 names, so page 1 has to
    // begin at 0349.
    EXPECT_EQ(н1.записи.front().имя, "ф0349");
}

TEST_F(Сервер, нет_такой_папки_или_путь_негоден) {
    записать_файл(в_корне("файл"), "x");
    запустить();
    struct Случай {
        std::string путь;
        int статус;
    };
    // 404 is for a well-formed path that leads to no folder, including one that names a file or
    // goes through it. 400 is for a path that is refused by its form: a step up, an absolute path
    // or an empty component.
    std::vector<Случай> случаи = {
        {"нет", 404}, {"нет/глубже", 404}, {"файл", 404}, {"файл/x", 404},
        {"..", 400},  {"/", 400},          {"/etc", 400}, {"a//b", 400},
    };
    for (const auto& с : случаи) {
        Ответ_теста о = get("/api/файлы?формат=2&путь=" + закодировать(с.путь));
        EXPECT_EQ(о.статус, с.статус) << с.путь;
        EXPECT_NE(значение_json(о.тело, "ошибка"), "") << с.путь << " " << о.тело;
    }
}

TEST_F(Сервер, путь_адреса_приходит_сырым_или_закодированным) {
    сделать_папку(в_корне("Документы"));
    записать_файл(в_корне("Документы/отчёт.txt"), "12345");
    запустить();
    std::string запрос_папки = "?путь=" + закодировать("Документы") + "&формат=2";
    // Raw UTF-8 bytes in the path, as a browser may send them.
    Ответ_теста сырой = запрос(порт, "GET", "/api/файлы" + запрос_папки, ТОКЕН, "", false);
    // Upper- and lower-case percent-encoding, as curl sends it.
    Ответ_теста верх = запрос(порт, "GET", "/api/%D1%84%D0%B0%D0%B9%D0%BB%D1%8B" + запрос_папки,
                              ТОКЕН, "", false);
    Ответ_теста низ = запрос(порт, "GET", "/api/%d1%84%d0%b0%d0%b9%d0%bb%d1%8b" + запрос_папки,
                             ТОКЕН, "", false);
    // All three spellings of the address have to reach the same handler and list the same single
    // file.
    for (const auto* о : {&сырой, &верх, &низ}) {
        ASSERT_EQ(о->статус, 200);
        Компактный к = разобрать(о->тело);
        ASSERT_EQ(к.записи.size(), 1u);
        EXPECT_EQ(к.записи[0].имя, "отчёт.txt");
    }
    // The query's value raw as well: curl sends non-ASCII query bytes unencoded.
    Ответ_теста сырой_запрос = запрос(
        порт, "GET", "/api/%D1%81%D0%BA%D0%B0%D1%87%D0%B0%D1%82%D1%8C?путь=Документы/отчёт.txt",
        ТОКЕН, "", false);
    EXPECT_EQ(сырой_запрос.статус, 200);
    EXPECT_EQ(сырой_запрос.тело, "12345");
}

// --- search ------------------------------------------------------------------------

TEST_F(Сервер, поиск_без_учёта_регистра_и_с_путями_ниже_папки) {
    сделать_папку(в_корне("отдел"));
    сделать_папку(в_корне("отдел/ПРИВЕТЫ"));
    сделать_папку(в_корне("отдел/глубже"));
    записать_файл(в_корне("отдел/глубже/Привет мир.txt"), "abc");
    записать_файл(в_корне("отдел/привет.md"), "");
    записать_файл(в_корне("отдел/пока.md"), "");
    // Matches the query but lies outside "отдел", so it must be missing from the search below that
    // folder.
    записать_файл(в_корне("привет-снаружи.txt"), "");
    записать_файл(в_корне("отдел/HeLLo.TXT"), "");
    запустить();

    Ответ_теста о = get("/api/поиск?формат=2&путь=" + закодировать("отдел") + "&q=" +
                        закодировать("пРиВеТ"));
    ASSERT_EQ(о.статус, 200);
    Компактный к = разобрать(о.тело);
    // The folder found comes first, then the files by their path relative to the searched folder,
    // which is why "глубже/..." stands before "привет.md". A folder whose own name matches is a
    // hit as well.
    std::vector<std::string> ждём = {"ПРИВЕТЫ", "глубже/Привет мир.txt", "привет.md"};
    EXPECT_EQ(имена(к), ждём);
    EXPECT_EQ(к.всего, 3);
    EXPECT_EQ(к.записи[0].папка, 1);
    EXPECT_EQ(к.записи[1].размер, 3);

    // Without "формат" hits come compact; any other format asks for JSON.
    Компактный без_формата =
        разобрать(get("/api/поиск?путь=" + закодировать("отдел") + "&q=hello").тело);
    EXPECT_EQ(имена(без_формата), std::vector<std::string>{"HeLLo.TXT"});
    Ответ_теста латиница = get("/api/поиск?формат=1&путь=" + закодировать("отдел") + "&q=hello");
    ASSERT_EQ(латиница.статус, 200);
    EXPECT_EQ(значение_json(латиница.тело, "всего"), "1");
    EXPECT_EQ(значение_json(латиница.тело, "имя"), "HeLLo.TXT");

    // From the root the hits carry the whole path below it.
    Компактный от_корня =
        разобрать(get("/api/поиск?формат=2&путь=&q=" + закодировать("мир")).тело);
    EXPECT_EQ(имена(от_корня), std::vector<std::string>{"отдел/глубже/Привет мир.txt"});

    EXPECT_EQ(get("/api/поиск?путь=" + закодировать("нет") + "&q=x").статус, 404);
}

TEST_F(Сервер, поиск_не_различает_е_и_ё_ни_в_какой_букве) {
    // "лёд" once written decomposed: "е" and a combining diaeresis.
    const std::string разложенный = "ле\xCC\x88д.txt";
    // Each pair has one name with "ё" and one with "е" in the same place; the "-2" keeps the two
    // apart as files. "эх.txt" checks that the folding goes no further: it has to turn up for "э"
    // and for none of the other queries.
    for (const std::string& имя : std::vector<std::string>{"ёлка.txt", "Елка-2.txt", "ЁЖ.txt",
                                                           "еж-2.txt", разложенный, "ЛЕД-2.txt",
                                                           "эх.txt"})
        записать_файл(в_корне(имя), "");
    запустить();
    struct Случай {
        std::string q;
        std::vector<std::string> ждём;
    };
    // Hits go as names are read: "ё", whole or decomposed, after "е".
    std::vector<Случай> случаи = {
        {"ёлка", {"Елка-2.txt", "ёлка.txt"}}, {"ЕЛКА", {"Елка-2.txt", "ёлка.txt"}},
        {"Ёлк", {"Елка-2.txt", "ёлка.txt"}},  {"ёж", {"еж-2.txt", "ЁЖ.txt"}},
        {"ЕЖ", {"еж-2.txt", "ЁЖ.txt"}},       {"Ёж", {"еж-2.txt", "ЁЖ.txt"}},
        {"лёд", {"ЛЕД-2.txt", разложенный}},  {"лед", {"ЛЕД-2.txt", разложенный}},
        {"ЛЁД", {"ЛЕД-2.txt", разложенный}},  {"ле\xCC\x88д", {"ЛЕД-2.txt", разложенный}},
        {"э", {"эх.txt"}},
    };
    for (const auto& с : случаи) {
        Ответ_теста о = get("/api/поиск?путь=&q=" + закодировать(с.q));
        ASSERT_EQ(о.статус, 200);
        // Hits come back under their own bytes, whatever letter found them.
        EXPECT_EQ(имена(разобрать(о.тело)), с.ждём) << с.q;
    }
}

// A sparse file: its size costs no disk.
void разреженный(const std::string& путь, off_t размер) {
    записать_файл(путь, "");
    // truncate needs an existing file, hence the write before it. ASSERT here leaves only this
    // helper: the failure is recorded, but the calling test goes on.
    ASSERT_EQ(truncate(путь.c_str(), размер), 0) << путь;
}

TEST_F(Сервер, страница_с_записью_не_по_меркам_компактной_формы_уходит_в_json_целиком) {
    // Twelve digits hold a size up to 999 999 999 999 bytes.
    сделать_папку(в_корне("влезает"));
    разреженный(в_корне("влезает/на_пределе.img"), 999999999999);
    сделать_папку(в_корне("велико"));
    // Thirteen digits, one more than the field holds. A single such entry is enough to switch the
    // whole page to JSON, so "мелкий.txt", which would fit, has to arrive that way too.
    разреженный(в_корне("велико/терабайт.img"), 1000000000000);
    разреженный(в_корне("велико/пять.img"), 5000000000000);
    записать_файл(в_корне("велико/мелкий.txt"), "abc", 1700000000);
    запустить();

    Ответ_теста влезает = get("/api/файлы?формат=2&путь=" + закодировать("влезает"));
    Компактный к = разобрать(влезает.тело);
    ASSERT_TRUE(к.годен) << влезает.тело;
    ASSERT_EQ(к.записи.size(), 1u);
    EXPECT_EQ(к.записи[0].размер, 999999999999);

    Ответ_теста велико = get("/api/файлы?формат=2&путь=" + закодировать("велико"));
    ASSERT_EQ(велико.статус, 200);
    EXPECT_NE(велико.заголовки.find("Content-Type")->second.find("json"), std::string::npos);
    Компактный j = разобрать_json(велико.тело);
    ASSERT_TRUE(j.годен) << велико.тело;
    EXPECT_EQ(j.всего, 3);
    ASSERT_EQ(j.записи.size(), 3u);
    EXPECT_EQ(j.записи[0].имя, "мелкий.txt");
    EXPECT_EQ(j.записи[0].размер, 3);
    EXPECT_EQ(j.записи[0].время, 1700000000);
    EXPECT_EQ(j.записи[1].имя, "пять.img");
    EXPECT_EQ(j.записи[1].размер, 5000000000000);
    EXPECT_EQ(j.записи[2].имя, "терабайт.img");
    EXPECT_EQ(j.записи[2].размер, 1000000000000);

    // A search hit of that size goes the same way.
    Компактный н = разобрать_json(get("/api/поиск?путь=&q=" + закодировать("терабайт")).тело);
    ASSERT_TRUE(н.годен);
    ASSERT_EQ(н.записи.size(), 1u);
    EXPECT_EQ(н.записи[0].имя, "велико/терабайт.img");
    EXPECT_EQ(н.записи[0].размер, 1000000000000);
}

TEST(Сервер_на_tmpfs, время_вне_двенадцати_знаков_уходит_в_json) {
    // ext4 keeps no time past 2446; tmpfs keeps any.
    Временная_папка корень("/dev/shm");
    if (корень.путь.empty()) GTEST_SKIP() << "no /dev/shm";
    // Both values need 13 characters: the first has 13 digits, the second has 12 digits and a
    // minus sign. Each goes into its own folder, so each has to force JSON by itself.
    for (auto [имя, время] : {std::pair{"далеко", int64_t{1000000000000}},
                              std::pair{"давно", int64_t{-100000000000}}}) {
        std::string папка = корень.путь + "/" + имя;
        сделать_папку(папка);
        записать_файл(папка + "/ф", "", время);
        struct stat о;
        ASSERT_EQ(stat((папка + "/ф").c_str(), &о), 0);
        // Reads the time back, since a file system may store something other than what was set.
        // The test is then skipped, because the server would never see a time too wide for the
        // field.
        if (о.st_mtim.tv_sec != время) GTEST_SKIP() << "the file system cut the time";
    }
    Запущенный_сервер сервер;
    int порт = сервер.запустить(корень.путь, ТОКЕН);
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    for (auto [имя, время] : {std::pair{"далеко", int64_t{1000000000000}},
                              std::pair{"давно", int64_t{-100000000000}}}) {
        Ответ_теста о = запрос(порт, "GET", "/api/файлы?формат=2&путь=" + закодировать(имя), ТОКЕН);
        Компактный j = разобрать_json(о.тело);
        ASSERT_TRUE(j.годен) << о.тело;
        ASSERT_EQ(j.записи.size(), 1u);
        EXPECT_EQ(j.записи[0].время, время) << имя;
    }
}

TEST_F(Сервер, страница_поиска_с_путём_длиннее_999_байт_уходит_в_json_а_прочие_нет) {
    // 251 short hits fill the first page and open the second; the long one
    // sorts last (folders "я…"), so it is alone with one short hit on page 1.
    for (int i = 0; i < 251; ++i) {
        char имя[32];
        std::snprintf(имя, sizeof имя, "цель%03d.txt", i);
        записать_файл(в_корне(имя), "");
    }
    std::string путь;
    // Each pass adds a component of 102 bytes, two for "я" and 100 for the rest, plus a slash
    // after the first. The lengths go 102, 205, 308 and so on, and ten levels give 1029. Creating
    // the folder at each pass ensures its parent exists, and each component stays below the usual
    // limit of 255 bytes for one name.
    while (путь.size() < 1000) {
        путь += (путь.empty() ? "" : "/") + std::string("я") + std::string(100, 'z');
        сделать_папку(в_корне(путь));
    }
    // Brings the path to 1057 bytes, more than the three-digit length field can express.
    путь += "/цель-глубоко.txt";
    записать_файл(в_корне(путь), "глубоко");
    ASSERT_GT(путь.size(), 999u);
    запустить();

    Ответ_теста п0 = get("/api/поиск?путь=&стр=0&q=" + закодировать("цель"));
    Компактный к = разобрать(п0.тело);
    // The first page stays compact although the same search has an oversized path: the form is
    // chosen by what is on the page, not by the whole result.
    ASSERT_TRUE(к.годен) << п0.тело.substr(0, 100);
    EXPECT_EQ(к.всего, 252);
    EXPECT_EQ(к.записи.size(), 250u);

    Ответ_теста п1 = get("/api/поиск?путь=&стр=1&q=" + закодировать("цель"));
    Компактный j = разобрать_json(п1.тело);
    ASSERT_TRUE(j.годен) << п1.тело.substr(0, 100);
    EXPECT_EQ(j.всего, 252);
    ASSERT_EQ(j.записи.size(), 2u);
    EXPECT_EQ(j.записи[0].имя, "цель250.txt");
    EXPECT_EQ(j.записи[1].имя, путь);
    // Seven Cyrillic letters at two bytes each.
    EXPECT_EQ(j.записи[1].размер, 14);
}

TEST_F(Сервер, поиск_на_пределе_находок_говорит_что_показаны_первые) {
    // The cap is 100 000 hits: that many come whole, one more marks the reply.
    сделать_папку(в_корне("много"));
    // Closes each descriptor straight away; a hundred thousand left open would exceed the
    // process's limit. The index is padded to six digits, so the names stay distinct up to the
    // extra one, number 100000.
    auto создать = [&](int i) {
        char имя[32];
        std::snprintf(имя, sizeof имя, "/нашлось%06d", i);
        int fd = open((в_корне("много") + имя).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    };
    for (int i = 0; i < 100000; ++i) создать(i);
    запустить();
    const std::string цель = "/api/поиск?путь=" + закодировать("много") + "&q=" + закодировать("нашлось");

    Ответ_теста все = get(цель);
    ASSERT_EQ(все.статус, 200);
    // Bytes 13 to 22 are the total's field. Six digits leave four blanks on the left, and no mark
    // may appear when the hits exactly equal the cap.
    EXPECT_EQ(все.тело.substr(13, 10), "    100000");
    Ответ_теста все_json = get(цель + "&формат=1");
    EXPECT_EQ(::число_поля(все_json.тело, "всего"), 100000);
    EXPECT_EQ(все_json.тело.find("\"предел\""), std::string::npos);

    // Added while the server is running, so the next search has to look at the folder again to
    // notice it.
    создать(100000);
    Ответ_теста обрезано = get(цель);
    ASSERT_EQ(обрезано.статус, 200);
    // "+" after the digits of the total; a reader of the field still gets the number.
    EXPECT_EQ(обрезано.тело.substr(13, 10), "   100000+");
    Компактный к = разобрать(обрезано.тело);
    // The number reader stops at "+", so the total stays at the cap and does not count the hit
    // beyond it.
    EXPECT_EQ(к.всего, 100000);
    EXPECT_EQ(к.записи.size(), 250u);
    Ответ_теста обрезано_json = get(цель + "&формат=1");
    EXPECT_EQ(::число_поля(обрезано_json.тело, "всего"), 100000);
    EXPECT_EQ(::число_поля(обрезано_json.тело, "предел"), 100000);
}

// --- server facts ---------------------------------------------------------------------

int64_t из_meminfo(const std::string& ключ) {
    std::ifstream ф("/proc/meminfo");
    std::string строка;
    while (std::getline(ф, строка)) {
        // Including the colon makes the key match as a whole, not as the beginning of a longer
        // one.
        if (строка.rfind(ключ + ":", 0) == 0) return std::stoll(строка.substr(ключ.size() + 1));
    }
    return -1;
}

TEST_F(Сервер, сведения_о_сервере_взяты_из_системы) {
    запустить();
    Ответ_теста о = get("/api/сервер");
    ASSERT_EQ(о.статус, 200);
    for (const char* ключ : {"хост", "ос", "ядро", "процессор", "ядер", "нагрузка",
                             "память_всего_кб", "память_доступно_кб", "диск_всего",
                             "диск_свободно", "своп_всего_кб", "своп_свободно_кб",
                             "время_работы_сек"})
        EXPECT_NE(о.тело.find(std::string("\"") + ключ + "\":"), std::string::npos) << ключ;

    struct utsname у;
    uname(&у);
    EXPECT_EQ(значение_json(о.тело, "ядро"), у.release);
    // The zeroed buffer and the length reduced by one keep the name terminated even if gethostname
    // has to cut it.
    char хост[256] = {};
    gethostname(хост, sizeof хост - 1);
    EXPECT_EQ(значение_json(о.тело, "хост"), хост);
    EXPECT_EQ(значение_json(о.тело, "ядер"), std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(значение_json(о.тело, "память_всего_кб"), std::to_string(из_meminfo("MemTotal")));
    EXPECT_EQ(значение_json(о.тело, "своп_всего_кб"), std::to_string(из_meminfo("SwapTotal")));
    struct statvfs д;
    // Asked of the served folder, since the disk reported has to be the one holding it, which need
    // not be the system's root.
    ASSERT_EQ(statvfs(корень.путь.c_str(), &д), 0);
    // f_blocks is counted in units of f_frsize, not f_bsize. Both are widened before multiplying
    // so that a large disk does not overflow.
    EXPECT_EQ(значение_json(о.тело, "диск_всего"),
              std::to_string(static_cast<int64_t>(д.f_blocks) * static_cast<int64_t>(д.f_frsize)));
    // These two are only checked for being present: the load changes between two readings, so no
    // exact value could be expected.
    EXPECT_FALSE(значение_json(о.тело, "ос").empty());
    EXPECT_FALSE(значение_json(о.тело, "нагрузка").empty());
    std::ifstream uptime("/proc/uptime");
    double сек = 0;
    uptime >> сек;
    int64_t у_сервера = std::stoll(значение_json(о.тело, "время_работы_сек"));
    // The system's uptime is read after the reply and has a fraction, so a few seconds of
    // difference are allowed.
    EXPECT_NEAR(static_cast<double>(у_сервера), сек, 5.0);
}

// --- downloads ---------------------------------------------------------------------

TEST_F(Сервер, скачивание_отдаёт_байты_с_длиной) {
    // Small files go out from memory, larger ones straight from the file:
    // sizes on both sides of the line, and HEAD for each.
    const std::vector<size_t> размеры = {0, 1, 4096, 32 << 10, (32 << 10) + 1, 3 * 1024 * 1024 + 17};
    сделать_папку(в_корне("в"));
    for (size_t р : размеры) {
        std::string двоичные;
        // The bytes depend on the file's size as well as the position, so contents taken from a
        // different file or offset would normally show up. As 131 is odd, 256 consecutive bytes
        // take all 256 values, including zero and line breaks, which a transfer treating the data
        // as text would spoil.
        for (size_t i = 0; i < р; ++i) двоичные += static_cast<char>((i + р) * 131 % 256);
        записать_файл(в_корне("в/" + std::to_string(р) + ".bin"), двоичные);
    }
    запустить();
    for (size_t р : размеры) {
        std::string двоичные;
        for (size_t i = 0; i < р; ++i) двоичные += static_cast<char>((i + р) * 131 % 256);
        std::string цель = "/api/скачать?путь=" + закодировать("в/" + std::to_string(р) + ".bin");
        for (const char* метод : {"GET", "HEAD"}) {
            Ответ_теста о = запрос(порт, метод, цель, ТОКЕН);
            ASSERT_EQ(о.статус, 200) << метод << " " << р;
            // Compared inside EXPECT_TRUE so that a failure prints only the size, not megabytes of
            // binary data. HEAD has to bring no body, yet the length checked below is still the
            // file's own.
            EXPECT_TRUE(о.тело == (std::string(метод) == "GET" ? двоичные : ""))
                << метод << " " << р << ": " << о.тело.size() << " bytes";
            auto длина = о.заголовки.find("Content-Length");
            ASSERT_NE(длина, о.заголовки.end()) << метод << " " << р;
            EXPECT_EQ(длина->second, std::to_string(р)) << метод;
            auto тип = о.заголовки.find("Content-Type");
            ASSERT_NE(тип, о.заголовки.end()) << метод << " " << р;
            EXPECT_EQ(тип->second, "application/octet-stream");
        }
    }

    EXPECT_EQ(get("/api/скачать?путь=нет").статус, 404);
    // A folder exists but cannot be downloaded, so it gets 400 rather than 404; the empty path,
    // which is the root folder, is treated alike.
    EXPECT_EQ(get("/api/скачать?путь=" + закодировать("в")).статус, 400);
    EXPECT_EQ(get("/api/скачать?путь=").статус, 400);
}

TEST_F(Сервер, файл_укороченный_во_время_отдачи_не_роняет_сервер) {
    // Plain HTTP sends straight from a mapping of the file, TLS through a
    // buffer. Pages past a new end of file must never be touched by the
    // server itself (that is SIGBUS), only by the kernel inside send(),
    // which reports them as an error and ends the transfer.
    std::string сертификат = корень.путь + "/../cert-" + std::to_string(getpid()) + ".pem";
    std::string ключ = корень.путь + "/../key-" + std::to_string(getpid()) + ".pem";
    ASSERT_TRUE(сделать_сертификат(сертификат, ключ)) << "openssl is needed to make a certificate";
    // Far more than the socket buffers normally hold, so most of the file is still unsent when the
    // first piece reaches the client.
    const size_t размер = 64u << 20;
    for (bool tls : {false, true}) {
        // Zero leaves no page of the file valid, while 5000 ends inside a 4096-byte page, so part
        // of the file remains readable.
        for (off_t новый_конец : {off_t(0), off_t(5000)}) {
            // Written afresh for each combination, because the previous pass left the file cut.
            записать_файл(в_корне("большой.bin"), std::string(размер, 'z'));
            std::vector<std::string> ещё;
            if (tls) ещё = {"--tls-cert", сертификат, "--tls-key", ключ};
            запустить(ещё);
            std::unique_ptr<httplib::Client> к = клиент_сервера(порт, tls);
            к->set_read_timeout(20);
            size_t получено = 0;
            bool укорочен = false;
            auto р = к->Get("/api/" + закодировать("скачать") + "?" + закодировать("путь") + "=" +
                                закодировать("большой.bin"),
                            {{"Authorization", "Bearer " + ТОКЕН}},
                            [&](const char*, size_t длина) {
                                // The file is cut only once, on the first piece received. That
                                // proves the transfer has begun, and holding up the callback keeps
                                // the client from reading meanwhile.
                                if (!укорочен) {
                                    // The server is blocked in send() by now.
                                    usleep(200000);
                                    // truncate shortens the same file in place, so the server's
                                    // open descriptor or mapping sees the change; replacing the
                                    // file would leave the old contents intact for it.
                                    EXPECT_EQ(truncate(в_корне("большой.bin").c_str(), новый_конец), 0);
                                    укорочен = true;
                                }
                                получено += длина;
                                return true;
                            });
            EXPECT_TRUE(укорочен);
            // Receiving the full size would mean the cut came too late to test anything.
            EXPECT_LT(получено, размер) << "tls " << tls << ", cut to " << новый_конец;
            // The same client asks again, and a 200 shows that the server outlived the broken
            // transfer and still serves requests.
            EXPECT_EQ(запрос_к_тому_же(*к), 200) << "the server died: tls " << tls << ", cut to "
                                                 << новый_конец << "\n" << сервер.текст_журнала();
            EXPECT_EQ(сервер.остановить(), 0);
        }
    }
    unlink(сертификат.c_str());
    unlink(ключ.c_str());
}

}  // namespace
