// undra-server over loopback: uploads, overwrites, new folders, moves, deletes.
//
// Each write is checked on the folder itself after the reply: what must have
// changed did, what must not did not, and no temporary file is left behind.
// The last test sends the requests the way the client's job scripts do, with
// curl's -T, -X POST -G and --data-urlencode.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>

#include "tests/server_http.h"

namespace {

// Names in a folder, temporaries included (they start with a dot).
std::vector<std::string> всё_в_папке(const std::string& путь) {
    std::vector<std::string> и;
    DIR* д = opendir(путь.c_str());
    if (!д) return и;
    while (dirent* з = readdir(д)) {
        std::string имя = з->d_name;
        if (имя != "." && имя != "..") и.push_back(имя);
    }
    closedir(д);
    std::sort(и.begin(), и.end());
    return и;
}

class Запись_на_сервер : public Сервер_над_папкой {
protected:
    Ответ_теста загрузить(const std::string& путь, const std::string& тело,
                          bool перезаписать = false) {
        return запрос(порт, "PUT",
                      std::string("/api/загрузить?") + (перезаписать ? "перезаписать=1&" : "") +
                          "путь=" + закодировать(путь),
                      ТОКЕН, тело);
    }
    Ответ_теста действие(const std::string& что, const std::string& путь,
                         const std::string& ещё = "") {
        return запрос(порт, "POST", "/api/" + что + "?путь=" + закодировать(путь) + ещё, ТОКЕН);
    }
};

// --- uploads ---------------------------------------------------------------------------

TEST_F(Запись_на_сервер, загрузка_создаёт_файл_и_не_перезаписывает_без_просьбы) {
    сделать_папку(в_корне("входящие"));
    запустить();
    Ответ_теста о = загрузить("входящие/отчёт.txt", "первая версия");
    EXPECT_EQ(о.статус, 201) << о.тело;
    EXPECT_EQ(прочитать_файл(в_корне("входящие/отчёт.txt")), "первая версия");

    Ответ_теста повтор = загрузить("входящие/отчёт.txt", "вторая");
    EXPECT_EQ(повтор.статус, 409);
    EXPECT_NE(повтор.тело.find("\"ошибка\":"), std::string::npos);
    EXPECT_EQ(прочитать_файл(в_корне("входящие/отчёт.txt")), "первая версия");

    EXPECT_EQ(загрузить("пустой", "").статус, 201);
    EXPECT_TRUE(есть_путь(в_корне("пустой")));
    EXPECT_EQ(прочитать_файл(в_корне("пустой")), "");

    EXPECT_EQ(всё_в_папке(в_корне("входящие")), std::vector<std::string>{"отчёт.txt"});
}

TEST_F(Запись_на_сервер, перезапись_заменяет_файл_и_сохраняет_права) {
    записать_файл(в_корне("скрипт.sh"), "echo старый\n");
    chmod(в_корне("скрипт.sh").c_str(), 0750);
    запустить();
    Ответ_теста о = загрузить("скрипт.sh", "echo новый\n", true);
    EXPECT_EQ(о.статус, 201) << о.тело;
    EXPECT_EQ(прочитать_файл(в_корне("скрипт.sh")), "echo новый\n");
    struct stat с;
    ASSERT_EQ(stat(в_корне("скрипт.sh").c_str(), &с), 0);
    EXPECT_EQ(с.st_mode & 07777, 0750u);
    // Overwriting a name that is not there yet simply creates it.
    EXPECT_EQ(загрузить("новый.txt", "x", true).статус, 201);
    EXPECT_EQ(всё_в_папке(корень.путь), (std::vector<std::string>{"новый.txt", "скрипт.sh"}));
}

TEST_F(Запись_на_сервер, загрузка_отказывает_без_папки_на_папку_и_в_корень) {
    сделать_папку(в_корне("папка"));
    запустить();
    struct Случай {
        std::string путь;
        bool перезаписать;
        int статус;
    };
    std::vector<Случай> случаи = {
        {"нет/файл", false, 404},
        {"папка", false, 409},
        {"папка", true, 409},
        {"", false, 400},
        {"папка/", false, 400},
    };
    for (const auto& с : случаи) {
        Ответ_теста о = загрузить(с.путь, "данные", с.перезаписать);
        EXPECT_EQ(о.статус, с.статус) << с.путь;
        EXPECT_NE(о.тело.find("\"ошибка\":"), std::string::npos) << с.путь;
    }
    EXPECT_EQ(всё_в_папке(корень.путь), std::vector<std::string>{"папка"});
    EXPECT_TRUE(всё_в_папке(в_корне("папка")).empty());
}

TEST_F(Запись_на_сервер, больше_предела_это_413_и_ничего_не_остаётся) {
    запустить({"--max-upload", "1000"});
    EXPECT_EQ(загрузить("ровно", std::string(1000, 'a')).статус, 201);
    EXPECT_EQ(загрузить("больше", std::string(1001, 'a')).статус, 413);

    // A chunked body has no length up front: it is counted as it comes.
    httplib::Client к("127.0.0.1", порт);
    size_t отдано = 0;
    auto р = к.Put(("/api/загрузить?путь=" + закодировать("по-частям")).c_str(),
                   {{"Authorization", "Bearer " + ТОКЕН}},
                   [&](size_t, httplib::DataSink& приёмник) {
                       if (отдано >= 4000) {
                           приёмник.done();
                           return true;
                       }
                       std::string кусок(500, 'b');
                       отдано += кусок.size();
                       return приёмник.write(кусок.data(), кусок.size());
                   },
                   "application/octet-stream");
    // The server may answer 413 or drop the connection while the client
    // still sends; either way nothing may be kept.
    if (р) {
        EXPECT_EQ(р->status, 413);
    }
    EXPECT_EQ(всё_в_папке(корень.путь), std::vector<std::string>{"ровно"});
}

TEST_F(Запись_на_сервер, заявленная_длина_больше_2_гб_отвергнута_до_тела) {
    запустить();
    std::string начало = "PUT /api/" + закодировать("загрузить") + "?" + закодировать("путь") +
                         "=" + закодировать("огромный") +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + ТОКЕН +
                         "\r\nContent-Length: 2147483649\r\n";
    // curl's way for a large body: Expect: 100-continue, and the body only
    // after "100 Continue". The 413 must come instead of it.
    std::string с_ожиданием = сырой_обмен(порт, начало + "Expect: 100-continue\r\n\r\n");
    EXPECT_EQ(с_ожиданием.rfind("HTTP/1.1 413", 0), 0u) << с_ожиданием;
    EXPECT_NE(с_ожиданием.find("\"ошибка\":"), std::string::npos);
    // Without Expect the first bytes of the body follow at once; the server
    // answers without waiting for the rest.
    std::string сразу = сырой_обмен(порт, начало + "\r\n" + std::string(65536, 'x'));
    EXPECT_EQ(сразу.rfind("HTTP/1.1 413", 0), 0u) << сразу;
    // Exactly 2 GiB is still allowed: the answer to the announcement is 100.
    std::string ровно = "PUT /api/" + закодировать("загрузить") + "?" + закодировать("путь") +
                        "=" + закодировать("ровно") +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + ТОКЕН +
                        "\r\nContent-Length: 2147483648\r\nExpect: 100-continue\r\n\r\n";
    EXPECT_EQ(сырой_обмен(порт, ровно, 2).rfind("HTTP/1.1 100", 0), 0u);
    // Once the connection went away, the cut upload leaves nothing behind.
    for (int i = 0; i < 200 && !всё_в_папке(корень.путь).empty(); ++i) usleep(10000);
    EXPECT_TRUE(всё_в_папке(корень.путь).empty());
}

// --- actions ------------------------------------------------------------------------------

TEST_F(Запись_на_сервер, новая_папка) {
    запустить();
    EXPECT_EQ(действие("папка", "Проекты").статус, 200);
    EXPECT_EQ(действие("папка", "Проекты/2025").статус, 200);
    struct stat с;
    ASSERT_EQ(stat(в_корне("Проекты/2025").c_str(), &с), 0);
    EXPECT_TRUE(S_ISDIR(с.st_mode));
    EXPECT_EQ(действие("папка", "Проекты").статус, 409);
    EXPECT_EQ(действие("папка", "нет/глубже").статус, 404);
    EXPECT_EQ(действие("папка", "").статус, 400);
    Ответ_теста о = действие("папка", "Проекты/2025");
    EXPECT_EQ(о.статус, 409);
    EXPECT_NE(о.тело.find("\"ошибка\":\""), std::string::npos) << о.тело;
}

TEST_F(Запись_на_сервер, переименование_и_перенос_не_заменяют_и_не_уходят_в_себя) {
    сделать_папку(в_корне("а"));
    сделать_папку(в_корне("а/б"));
    сделать_папку(в_корне("в"));
    записать_файл(в_корне("а/старое.txt"), "1");
    записать_файл(в_корне("занято.txt"), "2");
    запустить();
    auto перенести = [&](const std::string& из, const std::string& в) {
        return действие("переместить", из, "&в=" + закодировать(в)).статус;
    };
    EXPECT_EQ(перенести("а/старое.txt", "а/новое.txt"), 200);
    EXPECT_EQ(прочитать_файл(в_корне("а/новое.txt")), "1");
    EXPECT_FALSE(есть_путь(в_корне("а/старое.txt")));

    EXPECT_EQ(перенести("а/новое.txt", "занято.txt"), 409);
    EXPECT_EQ(прочитать_файл(в_корне("занято.txt")), "2");
    EXPECT_EQ(прочитать_файл(в_корне("а/новое.txt")), "1");

    EXPECT_EQ(перенести("а", "а/б/а"), 400);
    EXPECT_EQ(перенести("а", "а/а"), 400);
    EXPECT_EQ(перенести("а", "в/а"), 200);
    EXPECT_TRUE(есть_путь(в_корне("в/а/б")));
    EXPECT_EQ(перенести("в/а/новое.txt", "файл-в-корне"), 200);
    EXPECT_EQ(прочитать_файл(в_корне("файл-в-корне")), "1");

    struct Случай {
        std::string из, в;
        int статус;
    };
    std::vector<Случай> отказы = {
        {"", "куда", 400},          // the root
        {"нет", "куда", 404},       // no such entry
        {"в", "", 400},             // onto the root
        {"в", "нет/в", 404},        // no such folder to move into
        {"в", "в", 409},            // onto itself
    };
    for (const auto& с : отказы) EXPECT_EQ(перенести(с.из, с.в), с.статус) << с.из << " → " << с.в;
    EXPECT_TRUE(есть_путь(в_корне("в/а/б")));
}

TEST_F(Запись_на_сервер, удаление_файла_пустой_и_полной_папки) {
    сделать_папку(в_корне("пустая"));
    сделать_папку(в_корне("полная"));
    сделать_папку(в_корне("полная/внутри"));
    записать_файл(в_корне("полная/внутри/ф"), "x");
    записать_файл(в_корне("файл"), "x");
    запустить({"--no-trash"});  // the delete that removes at once
    EXPECT_EQ(действие("удалить", "файл").статус, 200);
    EXPECT_FALSE(есть_путь(в_корне("файл")));
    EXPECT_EQ(действие("удалить", "пустая").статус, 200);
    EXPECT_FALSE(есть_путь(в_корне("пустая")));

    Ответ_теста о = действие("удалить", "полная");
    EXPECT_EQ(о.статус, 409);
    EXPECT_NE(о.тело.find("\"ошибка\":\""), std::string::npos);
    EXPECT_TRUE(есть_путь(в_корне("полная/внутри/ф")));
    EXPECT_EQ(действие("удалить", "полная", "&рекурсивно=1").статус, 200);
    EXPECT_FALSE(есть_путь(в_корне("полная")));

    EXPECT_EQ(действие("удалить", "нет").статус, 404);
    EXPECT_EQ(действие("удалить", "", "&рекурсивно=1").статус, 400);
    EXPECT_TRUE(есть_путь(корень.путь));
    EXPECT_TRUE(всё_в_папке(корень.путь).empty());
}

// A chain of folders far deeper than any path may be long: built and taken
// apart through descriptors, one level at a time, as nothing by path reaches it.
void построить_цепочку(const std::string& верх, int глубина) {
    int fd = open(верх.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < глубина && fd >= 0; ++i) {
        if (i % 1000 == 0) close(openat(fd, "файл", O_WRONLY | O_CREAT, 0644));
        mkdirat(fd, "d", 0755);
        int ниже = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = ниже;
    }
    if (fd >= 0) close(openat(fd, "на-дне", O_WRONLY | O_CREAT, 0644));
    if (fd >= 0) close(fd);
}

// Removes a tree of any depth: files go, each folder's subfolders are lifted
// up beside `место`, then the emptied folder goes; a few descriptors at a time.
void разобрать_цепочку(const std::string& место, const std::string& верх) {
    int корень = open(место.c_str(), O_RDONLY | O_DIRECTORY);
    std::vector<std::string> очередь{верх};
    for (size_t номер = 0; корень >= 0 && !очередь.empty(); ++номер) {
        std::string имя = очередь.back();
        очередь.pop_back();
        int fd = openat(корень, имя.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) continue;
        std::vector<std::string> внутри;
        if (DIR* д = fdopendir(dup(fd))) {
            while (dirent* з = readdir(д))
                if (std::string(з->d_name) != "." && std::string(з->d_name) != "..")
                    внутри.push_back(з->d_name);
            closedir(д);
        }
        for (const auto& и : внутри) {
            if (unlinkat(fd, и.c_str(), 0) == 0) continue;
            std::string поднятое = ".разбор-" + std::to_string(номер) + "-" + и;
            if (renameat(fd, и.c_str(), корень, поднятое.c_str()) == 0) очередь.push_back(поднятое);
        }
        close(fd);
        unlinkat(корень, имя.c_str(), AT_REMOVEDIR);
    }
    if (корень >= 0) close(корень);
}

TEST_F(Запись_на_сервер, рекурсивное_удаление_сколь_угодно_глубокой_папки) {
    // Deep enough that one stack frame a level would overflow a worker's stack.
    const int глубина = 30000;
    сделать_папку(в_корне("глубокая"));
    построить_цепочку(в_корне("глубокая"), глубина);
    записать_файл(в_корне("соседний.txt"), "остаётся");
    запустить({"--no-trash"});  // the delete that removes at once
    Ответ_теста о = действие("удалить", "глубокая", "&рекурсивно=1");
    EXPECT_EQ(о.статус, 200) << о.тело;
    EXPECT_FALSE(есть_путь(в_корне("глубокая")));
    EXPECT_EQ(всё_в_папке(корень.путь), std::vector<std::string>{"соседний.txt"});
    EXPECT_EQ(действие("папка", "после").статус, 200) << "the server must still be up";
    разобрать_цепочку(корень.путь, "глубокая");
}

// --- the client's own requests ------------------------------------------------------------

TEST_F(Запись_на_сервер, запросы_в_том_виде_в_каком_их_шлёт_клиент) {
    Временная_папка локальная;
    std::string файл = локальная.путь + "/имя с пробелом и 'кавычкой'.txt";
    записать_файл(файл, "содержимое\n");
    std::string заголовок = локальная.путь + "/заголовок.txt";
    записать_файл(заголовок, "Authorization: Bearer " + ТОКЕН + "\n");
    запустить({"--no-trash"});  // the delete that removes at once
    std::string основа = "http://127.0.0.1:" + std::to_string(порт);
    auto в_кавычках = [](const std::string& т) {
        std::string и;
        for (char с : т) и += с == '\'' ? std::string("'\\''") : std::string(1, с);
        return "'" + и + "'";
    };
    auto curl = [&](const std::string& доводы) {
        std::string к = "curl -sS -m 30 -H @" + в_кавычках(заголовок) + " " + доводы +
                        " -o /dev/null -w '%{http_code}' > " + в_кавычках(локальная.путь + "/код");
        EXPECT_EQ(std::system(к.c_str()), 0) << к;
        return прочитать_файл(локальная.путь + "/код");
    };
    // The upload of a dropped file: its name percent-encoded by the client
    // (every byte but 0-9 A-Z a-z - . _ /), the body sent with -T.
    std::string путь = "имя с пробелом и 'кавычкой'.txt";
    EXPECT_EQ(curl("-X PUT -T " + в_кавычках(файл) + " " +
                   в_кавычках(основа + "/api/загрузить?путь=" + закодировать(путь))),
              "201");
    EXPECT_EQ(прочитать_файл(в_корне(путь)), "содержимое\n");
    EXPECT_EQ(curl("-X PUT -T " + в_кавычках(файл) + " " +
                   в_кавычках(основа + "/api/загрузить?путь=" + закодировать(путь))),
              "409");
    // The save of an edit.
    записать_файл(файл, "правка\r\n");
    EXPECT_EQ(curl("-X PUT -T " + в_кавычках(файл) + " " +
                   в_кавычках(основа + "/api/загрузить?перезаписать=1&путь=" + закодировать(путь))),
              "201");
    EXPECT_EQ(прочитать_файл(в_корне(путь)), "правка\r\n");
    // Actions: POST with the parameters in the query (-G) and no body.
    EXPECT_EQ(curl("-X POST -G --data-urlencode " + в_кавычках("путь=Новая папка") + " " +
                   в_кавычках(основа + "/api/папка")),
              "200");
    EXPECT_EQ(curl("-X POST -G --data-urlencode " + в_кавычках("путь=" + путь) +
                   " --data-urlencode " + в_кавычках("в=Новая папка/" + путь) + " " +
                   в_кавычках(основа + "/api/переместить")),
              "200");
    EXPECT_EQ(прочитать_файл(в_корне("Новая папка/" + путь)), "правка\r\n");
    EXPECT_EQ(curl("-X POST -G --data-urlencode " + в_кавычках("путь=Новая папка") +
                   " --data-urlencode 'рекурсивно=1' " + в_кавычках(основа + "/api/удалить")),
              "200");
    EXPECT_TRUE(всё_в_папке(корень.путь).empty());
}

}  // namespace
