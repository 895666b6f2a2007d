// undra-server over loopback: ranges, validators and conditional writes.
//
// Downloads are asked for parts of a small file (sent from memory) and of a
// large one (sent from the file), over plain HTTP and TLS; their ETag and
// Last-Modified are checked against changes made on the folder itself; the
// overwrite form of an upload is sent with If-Match values fresh and stale,
// also with the file changed while the body is still on its way.
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>

#include "tests/server_http.h"

namespace {

const std::string СКАЧАТЬ = "/api/" + закодировать("скачать") + "?" + закодировать("путь") + "=";

std::string загрузить_цель(const std::string& путь) {
    return "/api/" + закодировать("загрузить") + "?" + закодировать("перезаписать") + "=1&" +
           закодировать("путь") + "=" + закодировать(путь);
}

// Distinct bytes at each position, so a part from the wrong offset shows.
std::string образец(size_t размер) {
    std::string т(размер, 0);
    for (size_t i = 0; i < размер; ++i) т[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return т;
}

std::string поле(const Ответ_теста& о, const std::string& имя) {
    auto п = о.заголовки.find(имя);
    return п == о.заголовки.end() ? "<none>" : п->second;
}

void поставить_время(const std::string& путь, time_t сек, long нсек) {
    struct timespec т[2] = {{сек, нсек}, {сек, нсек}};
    ASSERT_EQ(utimensat(AT_FDCWD, путь.c_str(), т, 0), 0);
}

std::vector<std::string> всё_в_папке(const std::string& путь) {
    std::vector<std::string> и;
    DIR* д = opendir(путь.c_str());
    while (dirent* з = д ? readdir(д) : nullptr) {
        std::string имя = з->d_name;
        if (имя != "." && имя != "..") и.push_back(имя);
    }
    if (д) closedir(д);
    std::sort(и.begin(), и.end());
    return и;
}

class Части_и_метки : public Сервер_над_папкой {
public:
    bool tls = false;
    std::string сертификат, ключ;

    void TearDown() override {
        if (!сертификат.empty()) unlink(сертификат.c_str());
        if (!ключ.empty()) unlink(ключ.c_str());
    }
    void запустить_tls() {
        сертификат = корень.путь + "/../cert-r-" + std::to_string(getpid()) + ".pem";
        ключ = корень.путь + "/../key-r-" + std::to_string(getpid()) + ".pem";
        ASSERT_TRUE(сделать_сертификат(сертификат, ключ)) << "openssl is needed to make a certificate";
        tls = true;
        запустить({"--tls-cert", сертификат, "--tls-key", ключ});
    }
    // One request with extra head lines, over TLS when the server has it.
    Ответ_теста с_заголовками(const std::string& метод, const std::string& цель,
                              httplib::Headers з, const std::string& тело = "") {
        return запрос(порт, метод, цель, ТОКЕН, тело, true, std::move(з), tls);
    }
    Ответ_теста скачать(const std::string& имя, httplib::Headers з = {}) {
        return с_заголовками("GET", СКАЧАТЬ + закодировать(имя), std::move(з));
    }
    Ответ_теста перезаписать(const std::string& имя, const std::string& тело,
                             httplib::Headers з = {}) {
        return с_заголовками("PUT", загрузить_цель(имя), std::move(з), тело);
    }
};

// --- ranges ------------------------------------------------------------------------------

// Checks every case against a file of `размер` bytes named `имя`.
void проверить_диапазоны(Части_и_метки& т, const std::string& имя, const std::string& файл) {
    const int64_t S = static_cast<int64_t>(файл.size());
    const std::string s = std::to_string(S);
    struct Случай {
        std::string диапазон;  // "" sends no Range
        int статус;
        int64_t начало, длина;  // of the part expected (206), ignored otherwise
    };
    const std::vector<Случай> случаи = {
        {"", 200, 0, S},
        {"bytes=0-", 206, 0, S},
        {"bytes=10-", 206, 10, S - 10},
        {"bytes=" + std::to_string(S - 1) + "-", 206, S - 1, 1},
        {"bytes=10-19", 206, 10, 10},
        {"bytes=10-10", 206, 10, 1},
        {"bytes=10-99999999999999999999", 206, 10, S - 10},
        {"bytes=-5", 206, S - 5, 5},
        {"bytes=-99999999999", 206, 0, S},
        {"BYTES = 3-4", 206, 3, 2},
        {"bytes=" + s + "-", 416, 0, 0},
        {"bytes=99999999999999999999999-", 416, 0, 0},
        {"bytes=-0", 416, 0, 0},
        // A list of ranges, a reversed or malformed range, another unit:
        // the whole file.
        {"bytes=0-0,5-9", 200, 0, S},
        {"bytes=0-1, " + s + "-", 200, 0, S},
        {"bytes=5-2", 200, 0, S},
        {"bytes=a-", 200, 0, S},
        {"bytes=1-2x", 200, 0, S},
        {"bytes=--1", 200, 0, S},
        {"bytes=", 200, 0, S},
        {"items=0-5", 200, 0, S},
        {"0-5", 200, 0, S},
    };
    for (const auto& с : случаи) {
        httplib::Headers з;
        if (!с.диапазон.empty()) з.emplace("Range", с.диапазон);
        Ответ_теста о = т.скачать(имя, з);
        ASSERT_EQ(о.статус, с.статус) << имя << " " << с.диапазон << ": " << о.тело;
        if (с.статус == 416) {
            EXPECT_EQ(поле(о, "Content-Range"), "bytes */" + s) << с.диапазон;
            continue;
        }
        EXPECT_EQ(поле(о, "Accept-Ranges"), "bytes") << с.диапазон;
        EXPECT_TRUE(о.тело == файл.substr(static_cast<size_t>(с.начало), static_cast<size_t>(с.длина)))
            << имя << " " << с.диапазон << ": " << о.тело.size() << " bytes";
        EXPECT_EQ(поле(о, "Content-Length"), std::to_string(с.длина)) << с.диапазон;
        EXPECT_EQ(поле(о, "Content-Range"),
                  с.статус == 206 ? "bytes " + std::to_string(с.начало) + "-" +
                                        std::to_string(с.начало + с.длина - 1) + "/" + s
                                  : "<none>")
            << имя << " " << с.диапазон;
    }
}

TEST_F(Части_и_метки, один_диапазон_даёт_206_прочее_весь_файл_или_416) {
    const std::string малый = образец(1000), большой = образец(300000);
    записать_файл(в_корне("малый.bin"), малый);
    записать_файл(в_корне("большой.bin"), большой);
    запустить();
    проверить_диапазоны(*this, "малый.bin", малый);
    проверить_диапазоны(*this, "большой.bin", большой);

    // Ranges are for GET alone: a HEAD tells of the whole file.
    Ответ_теста голова = с_заголовками("HEAD", СКАЧАТЬ + закодировать("большой.bin"),
                                       {{"Range", "bytes=10-"}});
    EXPECT_EQ(голова.статус, 200);
    EXPECT_EQ(поле(голова, "Content-Length"), "300000");
    // Nothing is a part of an empty file.
    записать_файл(в_корне("пустой"), "");
    EXPECT_EQ(скачать("пустой", {{"Range", "bytes=0-"}}).статус, 416);
    EXPECT_EQ(скачать("пустой").статус, 200);
}

TEST_F(Части_и_метки, диапазон_по_tls) {
    const std::string малый = образец(1000), большой = образец(300000);
    записать_файл(в_корне("малый.bin"), малый);
    записать_файл(в_корне("большой.bin"), большой);
    запустить_tls();
    for (const auto& [имя, файл] : {std::pair{"малый.bin", малый}, std::pair{"большой.bin", большой}}) {
        Ответ_теста о = скачать(имя, {{"Range", "bytes=777-"}});
        ASSERT_EQ(о.статус, 206) << имя;
        EXPECT_TRUE(о.тело == файл.substr(777)) << имя << ": " << о.тело.size() << " bytes";
        EXPECT_EQ(поле(о, "Content-Range"),
                  "bytes 777-" + std::to_string(файл.size() - 1) + "/" + std::to_string(файл.size()));
    }
}

TEST_F(Части_и_метки, if_range_пускает_диапазон_только_к_тому_же_файлу) {
    const std::string файл = образец(100000);
    записать_файл(в_корне("ф.bin"), файл);
    // A time well past: its date is a strong validator.
    поставить_время(в_корне("ф.bin"), 784111777, 0);
    запустить();
    Ответ_теста весь = скачать("ф.bin");
    const std::string метка = поле(весь, "ETag");
    ASSERT_NE(метка, "<none>");
    // The example date of RFC 9110 for this very second.
    ASSERT_EQ(поле(весь, "Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");

    struct Случай {
        std::string если;
        int статус;
    };
    const std::vector<Случай> случаи = {
        {метка, 206},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 206},
        {"W/" + метка, 200},
        {"\"другая\"", 200},
        {"Sun, 06 Nov 1994 08:49:38 GMT", 200},
        {"вчера", 200},
    };
    for (const auto& с : случаи) {
        Ответ_теста о = скачать("ф.bin", {{"Range", "bytes=50000-"}, {"If-Range", с.если}});
        EXPECT_EQ(о.статус, с.статус) << с.если;
        EXPECT_EQ(о.тело.size(), с.статус == 206 ? 50000u : 100000u) << с.если;
    }
    // A date within or after the present second may hide a later change
    // under the same date: the whole file.
    time_t позже = time(nullptr) + 3600;
    поставить_время(в_корне("ф.bin"), позже, 0);
    std::string дата = поле(скачать("ф.bin"), "Last-Modified");
    EXPECT_EQ(скачать("ф.bin", {{"Range", "bytes=50000-"}, {"If-Range", дата}}).статус, 200);
}

// --- validators ----------------------------------------------------------------------------

TEST_F(Части_и_метки, etag_меняется_с_содержимым_и_только_с_ним) {
    for (size_t размер : {size_t(100), size_t(100000)}) {
        SCOPED_TRACE(размер);
        const std::string путь = в_корне("ф");
        записать_файл(путь, std::string(размер, 'a'));
        поставить_время(путь, 1700000000, 1000);
        if (порт == 0) запустить();
        const std::string первая = поле(скачать("ф"), "ETag");
        ASSERT_EQ(первая.front(), '"');
        ASSERT_EQ(первая.back(), '"');
        // Asked again, and by HEAD: the same tag.
        EXPECT_EQ(поле(скачать("ф"), "ETag"), первая);
        EXPECT_EQ(поле(с_заголовками("HEAD", СКАЧАТЬ + закодировать("ф"), {}), "ETag"), первая);

        // Same size, same second, only the nanoseconds differ.
        записать_файл(путь, std::string(размер, 'b'));
        поставить_время(путь, 1700000000, 2000);
        const std::string вторая = поле(скачать("ф"), "ETag");
        EXPECT_NE(вторая, первая);

        // Renamed over by a file of the same size and the same mtime: a new inode.
        записать_файл(в_корне("новый"), std::string(размер, 'b'));
        поставить_время(в_корне("новый"), 1700000000, 2000);
        ASSERT_EQ(rename(в_корне("новый").c_str(), путь.c_str()), 0);
        const std::string третья = поле(скачать("ф"), "ETag");
        EXPECT_NE(третья, вторая);
        EXPECT_NE(третья, первая);
    }
}

TEST_F(Части_и_метки, загрузка_сообщает_метку_новой_версии) {
    запустить();
    Ответ_теста о = перезаписать("новый.txt", "содержимое");
    ASSERT_EQ(о.статус, 201) << о.тело;
    EXPECT_NE(поле(о, "ETag"), "<none>");
    EXPECT_EQ(поле(о, "ETag"), поле(скачать("новый.txt"), "ETag"));
}

// --- If-Match --------------------------------------------------------------------------------

TEST_F(Части_и_метки, if_match_отвергает_запись_поверх_изменённого_файла) {
    запустить();
    struct Случай {
        std::string что;
        bool файл_есть;
        std::string если;  // "@" stands for the file's current tag; "" sends none
        int статус;
    };
    const std::vector<Случай> случаи = {
        {"свежая метка", true, "@", 201},
        {"метка в списке", true, "\"x\", @", 201},
        {"старая метка", true, "\"1-2-3.4\"", 412},
        {"слабая метка", true, "W/@", 412},
        {"звезда", true, "*", 201},
        {"без условия", true, "", 201},
        {"файла нет, метка", false, "\"1-2-3.4\"", 412},
        {"файла нет, звезда", false, "*", 412},
        {"файла нет, без условия", false, "", 201},
    };
    for (const auto& с : случаи) {
        SCOPED_TRACE(с.что);
        const std::string путь = в_корне("правка.txt");
        unlink(путь.c_str());
        if (с.файл_есть) записать_файл(путь, "было");
        std::string если = с.если;
        if (size_t at = если.find('@'); at != std::string::npos)
            если.replace(at, 1, поле(скачать("правка.txt"), "ETag"));
        httplib::Headers з;
        if (!если.empty()) з.emplace("If-Match", если);
        Ответ_теста о = перезаписать("правка.txt", "стало", з);
        EXPECT_EQ(о.статус, с.статус) << о.тело;
        if (с.статус == 201) {
            EXPECT_EQ(прочитать_файл(путь), "стало");
        } else {
            EXPECT_NE(о.тело.find("\"ошибка\":"), std::string::npos) << о.тело;
            EXPECT_EQ(есть_путь(путь), с.файл_есть);
            if (с.файл_есть) {
                EXPECT_EQ(прочитать_файл(путь), "было");
            }
        }
        EXPECT_EQ(всё_в_папке(корень.путь).size(), есть_путь(путь) ? 1u : 0u) << "a temporary left";
    }
}

TEST_F(Части_и_метки, if_match_видит_изменение_пока_идёт_тело) {
    const std::string путь = в_корне("правка.txt");
    записать_файл(путь, "версия открытая");
    запустить();
    const std::string метка = поле(скачать("правка.txt"), "ETag");
    const std::string тело(200000, 'n');
    int s = соединиться_с_сервером(порт);
    ASSERT_GE(s, 0);
    std::string голова = "PUT " + загрузить_цель("правка.txt") +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + ТОКЕН +
                         "\r\nIf-Match: " + метка + "\r\nContent-Length: " +
                         std::to_string(тело.size()) + "\r\n\r\n";
    std::string первое = голова + тело.substr(0, 1000);
    ASSERT_EQ(send(s, первое.data(), первое.size(), MSG_NOSIGNAL), static_cast<ssize_t>(первое.size()));
    // The head has passed its checks once the temporary is there.
    for (int i = 0; i < 500 && всё_в_папке(корень.путь).size() < 2; ++i) usleep(10000);
    ASSERT_EQ(всё_в_папке(корень.путь).size(), 2u);
    // Someone else saves meanwhile.
    записать_файл(путь, "версия чужая, длиннее");
    std::string остаток = тело.substr(1000);
    ASSERT_EQ(send(s, остаток.data(), остаток.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(остаток.size()));
    std::string ответ;
    pollfd п{s, POLLIN, 0};
    while (poll(&п, 1, 10000) > 0) {
        char б[4096];
        ssize_t n = recv(s, б, sizeof б, 0);
        if (n <= 0) break;
        ответ.append(б, static_cast<size_t>(n));
        if (ответ.find("}") != std::string::npos) break;
    }
    close(s);
    EXPECT_EQ(ответ.rfind("HTTP/1.1 412", 0), 0u) << ответ;
    EXPECT_EQ(прочитать_файл(путь), "версия чужая, длиннее");
    EXPECT_EQ(всё_в_папке(корень.путь), std::vector<std::string>{"правка.txt"});
}

}  // namespace
