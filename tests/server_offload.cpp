// undra-server with requests that cannot finish yet: the others on the same
// engine thread are answered meanwhile, and a stop still ends cleanly.
//
// A request is held inside the kernel, not by a hook of the server: a
// fanotify permission mark on one folder makes every open (or every read)
// of it wait until the test answers, so the server's search or delete walk,
// or its reading of a huge folder, stops exactly there, for as long as the
// test likes. The server runs one engine thread,
// so every connection lands on the thread the held request came in on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>

#include <atomic>
#include <future>
#include <thread>

#include "tests/server_http.h"

namespace {

// Holds every open (FAN_OPEN_PERM) or read (FAN_ACCESS_PERM) of one folder
// until отпустить; from then on a thread of its own lets every later one
// through at once, until the guard ends.
struct Задержка {
    int fd = -1;
    std::vector<int> ждут;  // descriptors of the held events
    std::atomic<bool> хватит{false};
    std::thread пропускает;

    explicit Задержка(const std::string& папка, uint64_t что = FAN_OPEN_PERM) {
        fd = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && fanotify_mark(fd, FAN_MARK_ADD, что | FAN_ONDIR, AT_FDCWD,
                                     папка.c_str()) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~Задержка() {
        отпустить();
        хватит = true;
        if (пропускает.joinable()) пропускает.join();
        if (fd >= 0) close(fd);
    }
    // Reads the events that came within `мс`.
    void прочитать(int мс) {
        pollfd п{fd, POLLIN, 0};
        if (poll(&п, 1, мс) <= 0) return;
        fanotify_event_metadata буфер[16];
        ssize_t n = read(fd, буфер, sizeof буфер);
        for (auto* с = буфер; n > 0 && FAN_EVENT_OK(с, n); с = FAN_EVENT_NEXT(с, n))
            if (с->fd >= 0) ждут.push_back(с->fd);
    }
    // Waits up to 10 s until `сколько` are held in all.
    bool дождаться(size_t сколько) {
        auto предел = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ждут.size() < сколько && std::chrono::steady_clock::now() < предел) прочитать(100);
        return ждут.size() >= сколько;
    }
    void пропустить_ждущих() {
        for (int с : ждут) {
            fanotify_response о{с, FAN_ALLOW};
            if (write(fd, &о, sizeof о) != sizeof о) ADD_FAILURE() << "fanotify answer";
            close(с);
        }
        ждут.clear();
    }
    void отпустить() {
        if (fd < 0 || пропускает.joinable()) return;
        пропустить_ждущих();
        пропускает = std::thread([this] {
            while (!хватит) {
                прочитать(20);
                пропустить_ждущих();
            }
        });
    }
};

struct Долгий_запрос {
    const char* что;  // ASCII: the case's name for gtest
    const char* метод;
    std::string цель;
    const char* держать;  // the folder held, and how
    uint64_t как;
    const char* в_ответе;  // what its reply holds; nullptr: "дерево" is gone
};

class Долгие_запросы : public Сервер_над_папкой,
                       public ::testing::WithParamInterface<Долгий_запрос> {
protected:
    void SetUp() override {
        сделать_папку(в_корне("дерево"));
        сделать_папку(в_корне("дерево/внизу"));
        записать_файл(в_корне("дерево/внизу/иголка.txt"), "и");
        записать_файл(в_корне("рядом.txt"), "р");
        // Long names make a big folder of few entries (over 256 KiB on ext4).
        сделать_папку(в_корне("большая"));
        for (int i = 0; i < 1300; ++i)
            записать_файл(в_корне("большая/" + std::to_string(i) + std::string(200, 'x')), "");
    }
};

TEST_P(Долгие_запросы, другой_запрос_на_том_же_потоке_получает_ответ_пока_долгий_ждёт) {
    запустить({"--threads", "1"});
    // The sweep for upload leftovers walks the tree at start: only once it
    // is done is the long request the one open held.
    auto предел = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (сервер.текст_журнала().find("убрано временных файлов") == std::string::npos &&
           std::chrono::steady_clock::now() < предел)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Задержка задержка(в_корне(GetParam().держать), GetParam().как);
    if (задержка.fd < 0) GTEST_SKIP() << "no fanotify permission events here";
    auto долгий = std::async(std::launch::async,
                             [this] { return запрос(порт, GetParam().метод, GetParam().цель, ТОКЕН); });
    ASSERT_TRUE(задержка.дождаться(1)) << сервер.текст_журнала();
    // Not a measure of speed: a bystander stuck behind the held request
    // would wait for ever, and the test must end.
    httplib::Client к("127.0.0.1", порт);
    к.set_read_timeout(10);
    auto список = к.Get("/api/" + закодировать("файлы") + "?" + закодировать("путь") + "=&" +
                            закодировать("формат") + "=1",
                        {{"Authorization", "Bearer " + ТОКЕН}});
    ASSERT_TRUE(список) << "no reply while the other request is held";
    EXPECT_EQ(список->status, 200);
    EXPECT_NE(список->body.find("рядом.txt"), std::string::npos) << список->body;
    EXPECT_EQ(долгий.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    задержка.отпустить();
    Ответ_теста ответ = долгий.get();
    EXPECT_EQ(ответ.статус, 200) << ответ.тело;
    if (GetParam().в_ответе)
        EXPECT_NE(ответ.тело.find(GetParam().в_ответе), std::string::npos) << ответ.тело;
    else
        EXPECT_FALSE(есть_путь(в_корне("дерево")));
}

INSTANTIATE_TEST_SUITE_P(
    Виды, Долгие_запросы,
    ::testing::Values(
        Долгий_запрос{"search", "GET",
                      "/api/поиск?путь=&q=" + закодировать("иголка") + "&формат=1",
                      "дерево/внизу", FAN_OPEN_PERM, "иголка.txt"},
        Долгий_запрос{"delete", "POST",
                      "/api/удалить?рекурсивно=1&путь=" + закодировать("дерево"),
                      "дерево/внизу", FAN_OPEN_PERM, nullptr},
        Долгий_запрос{"huge_folder_page", "GET",
                      "/api/файлы?путь=" + закодировать("большая") + "&формат=1&сорт=4",
                      "большая", FAN_ACCESS_PERM, "\"всего\":1300"}),
    [](const auto& и) { return std::string(и.param.что); });

}  // namespace

namespace {

// More long requests than workers, one client gone before its reply: a
// stop while they are held must resume every one before the engine ends
// (the engine aborts when stopped with a connection suspended), and the
// server must exit as cleanly as ever.
TEST(Долгие_запросы_и_остановка, остановка_посреди_долгих_запросов_завершается_чисто) {
    Временная_папка корень;
    сделать_папку(корень.путь + "/дерево");
    сделать_папку(корень.путь + "/дерево/внизу");
    Запущенный_сервер сервер;
    int порт = сервер.запустить(корень.путь, ТОКЕН, {"--threads", "1"});
    ASSERT_GT(порт, 0);
    auto предел = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (сервер.текст_журнала().find("убрано временных файлов") == std::string::npos &&
           std::chrono::steady_clock::now() < предел)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Задержка задержка(корень.путь + "/дерево/внизу");
    if (задержка.fd < 0) GTEST_SKIP() << "no fanotify permission events here";
    const std::string цель = "/api/поиск?путь=&q=x&формат=1";
    std::vector<std::future<Ответ_теста>> долгие;
    for (int i = 0; i < 12; ++i)
        долгие.push_back(std::async(std::launch::async,
                                    [&] { return запрос(порт, "GET", цель, ТОКЕН); }));
    int ушедший = соединиться_с_сервером(порт);
    std::string голова = "GET /api/" + закодировать("поиск") + "?" + закодировать("путь") +
                         "=&q=x HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + ТОКЕН + "\r\n\r\n";
    ASSERT_EQ(send(ушедший, голова.data(), голова.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(голова.size()));
    // Every worker holds one; the rest wait in the queue.
    ASSERT_TRUE(задержка.дождаться(8));
    close(ушедший);
    kill(сервер.pid, SIGTERM);
    задержка.отпустить();
    EXPECT_EQ(сервер.остановить(), 0) << сервер.текст_журнала();
    for (auto& д : долгие) {
        Ответ_теста о = д.get();
        // Done before the engine stopped, cut off by the stop, or refused by
        // the search itself once told to stop.
        EXPECT_TRUE(о.статус == 200 || о.статус == 0 || о.статус == 503)
            << о.статус << " " << о.тело;
    }
}

}  // namespace
