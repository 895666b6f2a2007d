// undra-server's HTTP engine over loopback: what a connection may cost.
//
// Raw sockets against the built server: a head holding a NUL byte, refusals
// that must close their connection, requests sent back to back on one
// connection, the time-outs and the floor under a body's speed given on the
// command line, who gives a place up when all are taken, and a normal client
// served while hostile ones hold hundreds of connections from other loopback
// addresses. How fast the server is under such a load is
// for bench/server_load.cpp; here a reply only has to come at all, well
// within a bound no stalled server would meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/server_http.h"

namespace {

using Часы = std::chrono::steady_clock;

double секунд_с(Часы::time_point начало) {
    return std::chrono::duration<double>(Часы::now() - начало).count();
}

bool отправить_всё(int s, const std::string& байты) {
    return send(s, байты.data(), байты.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(байты.size());
}

// The whole replies in `байты`, one after another by their Content-Length.
struct Ответ_из_потока {
    int статус;
    std::string тело;
};

std::vector<Ответ_из_потока> разрезать(const std::string& байты) {
    std::vector<Ответ_из_потока> итог;
    size_t п = 0;
    while (п < байты.size()) {
        size_t конец = байты.find("\r\n\r\n", п);
        if (конец == std::string::npos || байты.compare(п, 9, "HTTP/1.1 ") != 0) break;
        std::string голова = байты.substr(п, конец - п);
        size_t д = голова.find("Content-Length: ");
        size_t длина = д == std::string::npos ? 0 : std::stoul(голова.substr(д + 16));
        if (конец + 4 + длина > байты.size()) break;
        итог.push_back({std::stoi(голова.substr(9, 3)), байты.substr(конец + 4, длина)});
        п = конец + 4 + длина;
    }
    return итог;
}

// What came back on `s` until the server closed it, `ответов` whole replies
// came (0: wait for the close), or `секунд` passed.
struct Принятое {
    std::string байты;
    bool закрыто = false;
    double через = 0;  // seconds until the close
};

Принятое принять_до_конца(int s, double секунд, size_t ответов = 0) {
    Принятое п;
    auto начало = Часы::now();
    while (секунд_с(начало) < секунд && (ответов == 0 || разрезать(п.байты).size() < ответов)) {
        pollfd о{s, POLLIN, 0};
        int осталось = static_cast<int>((секунд - секунд_с(начало)) * 1000) + 1;
        if (poll(&о, 1, осталось) <= 0) continue;
        char буфер[65536];
        ssize_t n = recv(s, буфер, sizeof буфер, 0);
        if (n <= 0) {
            п.закрыто = true;
            break;
        }
        п.байты.append(буфер, static_cast<size_t>(n));
    }
    п.через = секунд_с(начало);
    return п;
}

const std::string ФАКТЫ = "/api/" + закодировать("сервер");

std::string get_запрос(const std::string& цель, const std::string& токен = ТОКЕН) {
    std::string з = "GET " + цель + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!токен.empty()) з += "Authorization: Bearer " + токен + "\r\n";
    return з + "\r\n";
}

std::string страница(const std::string& путь) {
    return "/api/" + закодировать("файлы") + "?" + закодировать("путь") + "=" + закодировать(путь) +
           "&" + закодировать("формат") + "=2";
}

class Движок : public Сервер_над_папкой {};

// --- one connection ---------------------------------------------------------------------

TEST_F(Движок, нулевой_байт_в_голове_это_400_и_конец_соединения) {
    запустить();
    const std::string токен = "Authorization: Bearer " + ТОКЕН + "\r\n";
    const std::string начало = "GET " + ФАКТЫ;
    struct Случай {
        const char* что;
        std::string запрос;
        int статус;
    };
    std::vector<Случай> случаи = {
        {"in a value", начало + " HTTP/1.1\r\nHost: x\r\nX-A: a" + std::string(1, '\0') + "b\r\n" + токен + "\r\n", 400},
        {"after the token", начало + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + ТОКЕН +
                                std::string(1, '\0') + "x\r\n\r\n", 400},
        {"ending the last header", начало + " HTTP/1.1\r\nHost: x\r\n" + токен.substr(0, токен.size() - 2) +
                                       std::string(1, '\0') + "\r\n\r\n", 400},
        {"ending a header", начало + " HTTP/1.1\r\nHost: x" + std::string(1, '\0') + "\r\n" + токен + "\r\n", 400},
        {"in the name", начало + " HTTP/1.1\r\nHost: x\r\nX-" + std::string(1, '\0') + "A: b\r\n" + токен + "\r\n", 400},
        {"in the address", начало + std::string(1, '\0') + "x HTTP/1.1\r\nHost: x\r\n" + токен + "\r\n", 400},
        {"ending the address", начало + std::string(1, '\0') + " HTTP/1.1\r\nHost: x\r\n" + токен + "\r\n", 400},
        {"in the query", начало + "?a=b" + std::string(1, '\0') + "c HTTP/1.1\r\nHost: x\r\n" + токен + "\r\n", 400},
        {"after the version", начало + " HTTP/1.1" + std::string(1, '\0') + "\r\nHost: x\r\n" + токен + "\r\n", 400},
        // The same shapes without a NUL are served.
        {"plain", начало + " HTTP/1.1\r\nHost: x\r\nX-A: ab\r\n" + токен + "\r\n", 200},
        {"spaces and empty values", начало + "?a=%41&b HTTP/1.1\r\nHost: x\r\nX-A:   a b   \r\nX-E:\r\nX-F: \r\n" +
                                        токен + "\r\n", 200},
        {"bare line feeds", начало + " HTTP/1.1\nHost: x\nAuthorization: Bearer " + ТОКЕН + "\n\n", 200},
        {"cookies", начало + " HTTP/1.1\r\nHost: x\r\nCookie: a=b; c=d\r\n" + токен + "\r\n", 200},
    };
    for (const auto& с : случаи) {
        int s = соединиться_с_сервером(порт);
        ASSERT_GE(s, 0);
        ASSERT_TRUE(отправить_всё(s, с.запрос)) << с.что;
        Принятое п = принять_до_конца(s, 3, с.статус == 400 ? 0 : 1);
        close(s);
        auto ответы = разрезать(п.байты);
        ASSERT_EQ(ответы.size(), 1u) << с.что << ": " << п.байты;
        EXPECT_EQ(ответы[0].статус, с.статус) << с.что;
        if (с.статус == 400) {
            EXPECT_TRUE(п.закрыто) << с.что << ": the connection was kept";
        }
    }
}

TEST_F(Движок, отказ_закрывает_соединение_и_следующий_запрос_не_читается) {
    сделать_папку(в_корне("папка"));
    запустить();
    struct Случай {
        const char* что;
        std::string запрос;
        int статус;
    };
    std::vector<Случай> случаи = {
        {"no token", get_запрос(ФАКТЫ, ""), 401},
        {"wrong token", get_запрос(ФАКТЫ, "чужой"), 401},
        {"no such address", get_запрос("/api/нет-такого"), 404},
        {"no such folder", get_запрос(страница("нет")), 404},
        {"a path out of the root", get_запрос(страница("..")), 400},
        {"a download of a folder", get_запрос("/api/" + закодировать("скачать") + "?" +
                                              закодировать("путь") + "=" + закодировать("папка")),
         400},
    };
    for (const auto& с : случаи) {
        int s = соединиться_с_сервером(порт);
        ASSERT_GE(s, 0);
        // A good request right behind the refused one on the same connection.
        ASSERT_TRUE(отправить_всё(s, с.запрос + get_запрос(ФАКТЫ)));
        Принятое п = принять_до_конца(s, 5);
        close(s);
        auto ответы = разрезать(п.байты);
        ASSERT_EQ(ответы.size(), 1u) << с.что << ": " << п.байты.substr(0, 300);
        EXPECT_EQ(ответы[0].статус, с.статус) << с.что;
        EXPECT_NE(ответы[0].тело.find("\"ошибка\":"), std::string::npos) << с.что;
        EXPECT_TRUE(п.закрыто) << с.что;
        // At once, not after the idle time-out (10 s).
        EXPECT_LT(п.через, 2.0) << с.что;
    }
}

TEST_F(Движок, голова_которую_можно_прочесть_двояко_это_400_и_конец_соединения) {
    запустить();
    const std::string голова = "POST /api/" + закодировать("папка") + "?" + закодировать("путь") +
                               "=" + закодировать("новая") + " HTTP/1.1\r\nHost: x\r\n";
    const std::string токен = "Authorization: Bearer " + ТОКЕН + "\r\n";
    struct Случай {
        const char* что;
        std::string запрос;
        int статус;
    };
    std::vector<Случай> случаи = {
        {"two different lengths", голова + токен + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"a length and chunked", голова + токен + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"chunked and a length", голова + токен + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400},
        {"gzip", голова + токен + "Transfer-Encoding: gzip\r\n\r\nab", 400},
        {"gzip on a GET", get_запрос(ФАКТЫ).substr(0, get_запрос(ФАКТЫ).size() - 2) + "Transfer-Encoding: gzip\r\n\r\n", 400},
        {"gzip, chunked", голова + токен + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
        {"chunked twice", голова + токен + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"HTTP/1.1 without Host", "GET " + ФАКТЫ + " HTTP/1.1\r\n" + токен + "\r\n", 400},
        {"two tokens", голова + токен + токен + "\r\n", 400},
        {"a token and another", голова + токен + "Authorization: Bearer чужой\r\n\r\n", 400},
        // Still served as before:
        {"HTTP/1.0 without Host", "GET " + ФАКТЫ + " HTTP/1.0\r\n" + токен + "\r\n", 200},
        {"the same length twice", голова + токен + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n", 200},
        {"Chunked", голова + токен + "Transfer-Encoding: Chunked\r\n\r\n0\r\n\r\n", 200},
    };
    for (const auto& с : случаи) {
        int s = соединиться_с_сервером(порт);
        ASSERT_GE(s, 0);
        ASSERT_TRUE(отправить_всё(s, с.запрос));
        Принятое п = принять_до_конца(s, 5, с.статус == 200 ? 1 : 0);
        close(s);
        auto ответы = разрезать(п.байты);
        ASSERT_EQ(ответы.size(), 1u) << с.что << ": " << п.байты.substr(0, 300);
        EXPECT_EQ(ответы[0].статус, с.статус) << с.что;
        if (с.статус == 400) {
            EXPECT_TRUE(п.закрыто) << с.что;
            EXPECT_LT(п.через, 2.0) << с.что;
        }
        rmdir(в_корне("новая").c_str());
    }
}

TEST_F(Движок, голова_больше_памяти_соединения_получает_ответ) {
    запустить();
    struct Случай {
        const char* что;
        int параметров;
        size_t длина_значения;
        int заголовков;
        int статус;
    };
    const Случай случаи[] = {
        {"1 200 short parameters", 1200, 1, 0, 414},
        {"250 parameters of 200 bytes", 250, 200, 0, 414},
        {"1 500 head lines", 0, 0, 1500, 431},
        {"100 parameters, 1 000 head lines", 100, 1, 1000, 431},
        {"a 70 KB address", 1, 70000, 0, 414},
        // What the client may send is served.
        {"ten parameters of 2 400 bytes", 10, 2400, 0, 200},
    };
    for (const Случай& с : случаи) {
        std::string запрос = "GET " + ФАКТЫ + "?";
        for (int i = 0; i < с.параметров; ++i)
            запрос += (i ? "&a" : "a") + std::to_string(i) + "=" + std::string(с.длина_значения, 'b');
        запрос += " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + ТОКЕН + "\r\n";
        for (int i = 0; i < с.заголовков; ++i) запрос += "X-" + std::to_string(i) + ": y\r\n";
        запрос += "\r\n";
        int s = соединиться_с_сервером(порт);
        ASSERT_GE(s, 0);
        // The server may answer and close before it has read all of it.
        отправить_всё(s, запрос);
        Принятое п = принять_до_конца(s, 5, 1);
        close(s);
        auto ответы = разрезать(п.байты);
        ASSERT_EQ(ответы.size(), 1u) << с.что << ": " << п.байты.substr(0, 300);
        EXPECT_EQ(ответы[0].статус, с.статус) << с.что;
    }
}

TEST_F(Движок, запросы_подряд_на_одном_соединении_отвечены_по_порядку) {
    сделать_папку(в_корне("а"));
    записать_файл(в_корне("а/первый.txt"), "раз");
    сделать_папку(в_корне("б"));
    записать_файл(в_корне("б/второй.txt"), "два-два");
    запустить();
    const std::string тело = "новое содержимое";
    std::string загрузка = "PUT /api/" + закодировать("загрузить") + "?" + закодировать("путь") + "=" +
                           закодировать("б/новый.txt") +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + ТОКЕН +
                           "\r\nContent-Length: " + std::to_string(тело.size()) + "\r\n\r\n" + тело;
    std::string скачать = "/api/" + закодировать("скачать") + "?" + закодировать("путь") + "=";
    // Everything in one write: the server sees the requests back to back.
    std::string всё = get_запрос(страница("а")) + get_запрос(скачать + закодировать("б/второй.txt")) +
                      загрузка + get_запрос(страница("б")) +
                      get_запрос(скачать + закодировать("б/новый.txt")) + get_запрос(ФАКТЫ);
    int s = соединиться_с_сервером(порт);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(отправить_всё(s, всё));
    std::string принято = принять_до_конца(s, 10, 6).байты;
    close(s);
    auto ответы = разрезать(принято);
    ASSERT_EQ(ответы.size(), 6u) << принято.substr(0, 500);
    for (const auto& о : ответы) EXPECT_LT(о.статус, 300) << о.тело;
    EXPECT_NE(ответы[0].тело.find("первый.txt"), std::string::npos);
    EXPECT_EQ(ответы[1].тело, "два-два");
    EXPECT_EQ(ответы[2].статус, 201);
    EXPECT_NE(ответы[3].тело.find("новый.txt"), std::string::npos) << ответы[3].тело;
    EXPECT_EQ(ответы[4].тело, тело);
    EXPECT_NE(ответы[5].тело.find("\"ядро\":"), std::string::npos);
}

// Every reply a client got has its line in the log once the server stopped,
// also those of the requests still running when the stop came.
TEST_F(Движок, журнал_хранит_строку_каждого_ответа_и_при_остановке) {
    запустить();
    constexpr size_t ЗАПРОСОВ = 3000;
    std::string всё;
    for (size_t i = 0; i < ЗАПРОСОВ; ++i) всё += get_запрос(ФАКТЫ);
    int s = соединиться_с_сервером(порт);
    ASSERT_GE(s, 0);
    std::thread отправка([&] { отправить_всё(s, всё); });
    Принятое начало = принять_до_конца(s, 10, 20);
    kill(сервер.pid, SIGTERM);
    Принятое остальное = принять_до_конца(s, 10);
    отправка.join();
    close(s);
    size_t ответов = 0;
    for (const auto& о : разрезать(начало.байты + остальное.байты)) ответов += о.статус == 200;
    ASSERT_GE(ответов, 20u);
    EXPECT_EQ(сервер.остановить(), 0);
    std::string журнал = сервер.текст_журнала();
    size_t строк = 0;
    for (size_t к = журнал.find(" GET /api/сервер 200\n"); к != std::string::npos;
         к = журнал.find(" GET /api/сервер 200\n", к + 1))
        ++строк;
    EXPECT_GE(строк, ответов) << журнал.substr(0, 300);
}

// --- time-outs and limits -----------------------------------------------------------------

TEST_F(Движок, время_на_голову_тело_и_покой_задают_параметры) {
    запустить({"--head-timeout", "2", "--body-timeout", "1", "--idle-timeout", "1"});
    struct Случай {
        const char* что;
        std::string сразу;   // sent at once
        bool по_байту;       // then one byte every 200 ms, a head that never ends
        double не_раньше, не_позже;
    };
    std::string начало_загрузки = "PUT /api/" + закодировать("загрузить") + "?" +
                                  закодировать("путь") + "=" + закодировать("стоит.bin") +
                                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                  ТОКЕН + "\r\nContent-Length: 100000\r\n\r\n" +
                                  std::string(5000, 'x');
    std::vector<Случай> случаи = {
        {"silent from the start", "", false, 0.8, 3.0},
        {"silent after a reply", get_запрос(ФАКТЫ), false, 0.8, 3.0},
        {"a head trickled", "GET " + ФАКТЫ + " HTTP/1.1\r\n", true, 1.6, 4.0},
        {"a body that stalls", начало_загрузки, false, 0.8, 3.0},
    };
    std::vector<Принятое> итоги(случаи.size());
    std::vector<std::thread> потоки;
    for (size_t i = 0; i < случаи.size(); ++i) {
        потоки.emplace_back([&, i] {
            int s = соединиться_с_сервером(порт);
            if (s < 0) return;
            отправить_всё(s, случаи[i].сразу);
            auto начало = Часы::now();
            Принятое& п = итоги[i];
            while (!п.закрыто && секунд_с(начало) < 8) {
                if (случаи[i].по_байту) отправить_всё(s, "X");
                Принятое кусок = принять_до_конца(s, 0.2);
                п.байты += кусок.байты;
                п.закрыто = кусок.закрыто;
            }
            п.через = секунд_с(начало);
            close(s);
        });
    }
    for (auto& п : потоки) п.join();
    for (size_t i = 0; i < случаи.size(); ++i) {
        EXPECT_TRUE(итоги[i].закрыто) << случаи[i].что;
        EXPECT_GE(итоги[i].через, случаи[i].не_раньше) << случаи[i].что;
        EXPECT_LE(итоги[i].через, случаи[i].не_позже) << случаи[i].что;
    }
    EXPECT_EQ(разрезать(итоги[1].байты).size(), 1u);
    // The stalled upload left nothing behind.
    for (int i = 0; i < 100 && есть_путь(в_корне("стоит.bin")); ++i) usleep(10000);
    EXPECT_FALSE(есть_путь(в_корне("стоит.bin")));
    struct stat о;
    EXPECT_EQ(stat(корень.путь.c_str(), &о), 0);
    EXPECT_EQ(о.st_nlink, 2u) << "an upload temporary is left";
}

TEST_F(Движок, тело_медленнее_нижней_скорости_обрывается) {
    const size_t РАЗМЕР = 8 << 20;
    записать_файл(в_корне("большой.bin"), std::string(РАЗМЕР, 'x'));
    // 100 KB/s over each second; a body moving at 10 KB/s is never silent
    // for long (the body time-out is 60 s), only slow.
    запустить({"--min-rate", "100000", "--min-rate-window", "1"});
    const std::string скачать = get_запрос("/api/" + закодировать("скачать") + "?" +
                                           закодировать("путь") + "=" + закодировать("большой.bin"));
    auto загрузить = [](const std::string& имя, size_t длина) {
        return "PUT /api/" + закодировать("загрузить") + "?" + закодировать("путь") + "=" +
               закодировать(имя) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
               ТОКЕН + "\r\nContent-Length: " + std::to_string(длина) + "\r\n\r\n";
    };
    struct Случай {
        const char* что;
        std::string сразу;
        size_t капля;    // bytes of body sent every 100 ms
        size_t читать;   // bytes read every 100 ms; 0: all there is
        bool оборвано;   // closed before its end
    };
    const Случай случаи[] = {
        {"slow upload", загрузить("медленно.bin", 1000000), 1000, 0, true},
        {"slow download", скачать, 0, 1000, true},
        {"fast upload", загрузить("быстро.bin", 1000000) + std::string(1000000, 'y'), 0, 0, false},
        {"fast download", скачать, 0, 0, false},
    };
    for (const Случай& с : случаи) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(s, 0);
        // A small receive window, so the server's sends wait on our reads.
        int окно = 4096;
        if (с.читать) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &окно, sizeof окно);
        sockaddr_in а{};
        а.sin_family = AF_INET;
        а.sin_port = htons(static_cast<uint16_t>(порт));
        а.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&а), sizeof а), 0);
        ASSERT_TRUE(отправить_всё(s, с.сразу)) << с.что;
        auto начало = Часы::now();
        std::string пришло;
        bool закрыто = false;
        while (!закрыто && секунд_с(начало) < 8 && разрезать(пришло).empty()) {
            if (с.капля && !отправить_всё(s, std::string(с.капля, 'z'))) break;
            if (с.читать) {
                usleep(100000);
                char буфер[1000];
                ssize_t n = recv(s, буфер, std::min(sizeof буфер, с.читать), MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN)) закрыто = true;
                if (n > 0) пришло.append(буфер, static_cast<size_t>(n));
            } else {
                Принятое п = принять_до_конца(s, с.капля ? 0.1 : 8, 1);
                пришло += п.байты;
                закрыто = п.закрыто;
            }
        }
        double через = секунд_с(начало);
        close(s);
        auto ответы = разрезать(пришло);
        if (с.оборвано) {
            EXPECT_TRUE(ответы.empty()) << с.что;
            EXPECT_LT(через, 5.0) << с.что;
        } else {
            ASSERT_EQ(ответы.size(), 1u) << с.что;
            EXPECT_LT(ответы[0].статус, 300) << с.что;
        }
    }
    EXPECT_EQ(прочитать_файл(в_корне("быстро.bin")), std::string(1000000, 'y'));
    EXPECT_FALSE(есть_путь(в_корне("медленно.bin")));
}

// --- places for connections --------------------------------------------------------------

// The server closed `s` without sending a byte, within `секунд`.
bool закрыто_молча(int s, double секунд) {
    Принятое п = принять_до_конца(s, секунд);
    return п.закрыто && п.байты.empty();
}

bool ещё_открыто(int s) {
    pollfd о{s, POLLIN, 0};
    return poll(&о, 1, 0) == 0;
}

// A request with the token on `s` is answered 200 and the connection kept.
bool обслужено(int s) {
    if (s < 0 || !отправить_всё(s, get_запрос(ФАКТЫ))) return false;
    auto ответы = разрезать(принять_до_конца(s, 3, 1).байты);
    return ответы.size() == 1 && ответы[0].статус == 200;
}

// Connections from `откуда`, in the order given: the pause lets the engine
// accept each before the next, so "oldest" is the order of the list.
std::vector<int> молчащие(int порт, const char* откуда, int сколько) {
    std::vector<int> итог;
    for (int i = 0; i < сколько; ++i) {
        итог.push_back(соединиться_с_сервером(порт, откуда));
        usleep(50000);
    }
    return итог;
}

TEST_F(Движок, полный_сервер_освобождает_место_молчащих_но_не_владельцев_токена) {
    запустить({"--max-connections", "8", "--head-timeout", "60", "--idle-timeout", "60"});
    std::vector<int> с_токеном;
    for (int i = 0; i < 2; ++i) {
        с_токеном.push_back(соединиться_с_сервером(порт, "127.0.0.3"));
        ASSERT_TRUE(обслужено(с_токеном.back()));
    }
    std::vector<int> молчат = молчащие(порт, "127.0.0.2", 6);
    for (int s : молчат) ASSERT_GE(s, 0);
    // All eight places are taken. Each newcomer takes the place of the
    // oldest silent connection, which gets no reply; the younger ones stay.
    for (size_t i = 0; i < молчат.size(); ++i) {
        с_токеном.push_back(соединиться_с_сервером(порт));
        ASSERT_TRUE(обслужено(с_токеном.back())) << "newcomer " << i;
        EXPECT_TRUE(закрыто_молча(молчат[i], 3)) << "silent " << i;
        for (size_t j = i + 1; j < молчат.size(); ++j)
            EXPECT_TRUE(ещё_открыто(молчат[j])) << "silent " << j << " after newcomer " << i;
    }
    // Now every place holds a connection that showed the token: a newcomer
    // finds none to take and is closed unanswered, and all of them are
    // still served on their kept connections.
    int лишнее = соединиться_с_сервером(порт, "127.0.0.4");
    if (лишнее >= 0) {
        отправить_всё(лишнее, get_запрос(ФАКТЫ));
        EXPECT_TRUE(закрыто_молча(лишнее, 3));
        close(лишнее);
    }
    for (size_t i = 0; i < с_токеном.size(); ++i) EXPECT_TRUE(обслужено(с_токеном[i])) << i;
    for (int s : с_токеном) close(s);
    for (int s : молчат) close(s);
}

TEST_F(Движок, новичок_сети_на_её_пределе_занимает_место_своей_сети) {
    запустить({"--max-per-address", "3", "--head-timeout", "60", "--idle-timeout", "60"});
    // The oldest silent connection of all is another network's; 127.0.0.1,
    // the administrator's own address, is at its limit with silent ones.
    std::vector<int> чужие = молчащие(порт, "127.0.0.3", 1);
    std::vector<int> свои = молчащие(порт, "127.0.0.1", 3);
    std::vector<int> с_токеном;
    for (size_t i = 0; i < свои.size(); ++i) {
        с_токеном.push_back(соединиться_с_сервером(порт));
        ASSERT_TRUE(обслужено(с_токеном.back())) << i;
        EXPECT_TRUE(закрыто_молча(свои[i], 3)) << i;
        EXPECT_TRUE(ещё_открыто(чужие[0])) << i;
    }
    // 127.0.0.1's three places hold the token now: its next newcomer is
    // closed unanswered, while another network's is served.
    int лишнее = соединиться_с_сервером(порт);
    if (лишнее >= 0) {
        отправить_всё(лишнее, get_запрос(ФАКТЫ));
        EXPECT_TRUE(закрыто_молча(лишнее, 3));
        close(лишнее);
    }
    int другое = соединиться_с_сервером(порт, "127.0.0.4");
    EXPECT_TRUE(обслужено(другое));
    close(другое);
    for (int s : с_токеном) close(s);
    for (int s : свои) close(s);
    for (int s : чужие) close(s);
}

// --- a client that goes away -------------------------------------------------------------

TEST(Движок_и_поиск, поиск_клиента_который_ушёл_останавливается) {
    // 200 000 files on tmpfs: a whole-tree search of them runs for a few
    // hundred milliseconds, long enough to be cut.
    Временная_папка корень("/dev/shm");
    if (корень.путь.empty()) GTEST_SKIP() << "no /dev/shm";
    for (int п = 0; п < 200; ++п) {
        std::string папка = корень.путь + "/п" + std::to_string(п);
        сделать_папку(папка);
        for (int ф = 0; ф < 1000; ++ф) {
            int fd = open((папка + "/найдётся-" + std::to_string(ф)).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    Запущенный_сервер сервер;
    int порт = сервер.запустить(корень.путь, ТОКЕН);
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    const std::string поиск = "/api/" + закодировать("поиск") + "?" + закодировать("путь") + "=&q=" +
                              закодировать("найдётся");
    // The client sends its search and hangs up at once. A search that ran
    // to its end despite that would log 200; the watch would have to miss
    // the hang-up three times over for a server that does stop.
    int остановлено = 0;
    for (int попытка = 0; попытка < 3 && остановлено == 0; ++попытка) {
        int s = соединиться_с_сервером(порт);
        ASSERT_GE(s, 0);
        ASSERT_TRUE(отправить_всё(s, get_запрос(поиск)));
        usleep(20000);
        close(s);
        // The status of the search's log line, once the server wrote it.
        std::string конец;
        for (int i = 0; i < 500 && конец.empty(); ++i) {
            std::string журнал = сервер.текст_журнала();
            std::vector<std::string> строки;
            for (size_t к = журнал.find(" GET /api/поиск"); к != std::string::npos;
                 к = журнал.find(" GET /api/поиск", к + 1))
                строки.push_back(журнал.substr(к, журнал.find('\n', к) - к));
            if (строки.size() == static_cast<size_t>(попытка + 1))
                конец = строки.back().substr(строки.back().size() - 3);
            else
                usleep(10000);
        }
        ASSERT_FALSE(конец.empty()) << сервер.текст_журнала();
        остановлено += конец == "503";
    }
    EXPECT_EQ(остановлено, 1) << сервер.текст_журнала();
}

// --- hostile clients ----------------------------------------------------------------------

TEST_F(Движок, обычный_клиент_обслужен_пока_враждебные_держат_сотни_соединений) {
    сделать_папку(в_корне("папка"));
    for (int i = 0; i < 1000; ++i) записать_файл(в_корне("папка/файл-" + std::to_string(i)), "");
    запустить();
    // 200 heads trickled a byte a second and 200 silent connections, from
    // 127.0.0.2 to 127.0.0.9, and a stream of malformed requests beside them.
    const int КАЖДОГО = 200;
    auto откуда = [](int i) { return "127.0.0." + std::to_string(2 + i % 8); };
    std::vector<int> капают, молчат;
    for (int i = 0; i < КАЖДОГО; ++i) {
        капают.push_back(соединиться_с_сервером(порт, откуда(i).c_str()));
        молчат.push_back(соединиться_с_сервером(порт, откуда(i + 3).c_str()));
        ASSERT_GE(капают.back(), 0);
        ASSERT_GE(молчат.back(), 0);
    }
    std::atomic<bool> хватит{false};
    std::atomic<int> кривых{0};
    std::thread капель([&] {
        const std::string голова = "GET " + ФАКТЫ + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Капля: ";
        for (size_t байт = 0; !хватит.load(); ++байт) {
            char б = байт < голова.size() ? голова[байт] : 'x';
            for (int s : капают) send(s, &б, 1, MSG_NOSIGNAL);
            for (int i = 0; i < 10 && !хватит.load(); ++i) usleep(100000);
        }
    });
    std::thread кривые([&] {
        for (int i = 0; !хватит.load(); ++i) {
            int s = соединиться_с_сервером(порт, откуда(i + 5).c_str());
            if (s < 0) continue;
            отправить_всё(s, "GET /\x01\x02 HTTP/9.9\r\n\r\n\r\n" + std::string(100, '\x7f') + "\r\n\r\n");
            принять_до_конца(s, 0.5);
            close(s);
            кривых.fetch_add(1);
        }
    });
    usleep(500000);
    double худшее = 0;
    for (int i = 0; i < 20; ++i) {
        auto начало = Часы::now();
        int s = соединиться_с_сервером(порт, "127.0.0.10");
        ASSERT_GE(s, 0);
        отправить_всё(s, get_запрос(страница("папка")));
        auto ответы = разрезать(принять_до_конца(s, 10, 1).байты);
        close(s);
        ASSERT_EQ(ответы.size(), 1u) << "request " << i;
        EXPECT_EQ(ответы[0].статус, 200);
        EXPECT_EQ(ответы[0].тело.compare(0, 13, "СПИСОК1"), 0);
        худшее = std::max(худшее, секунд_с(начало));
        usleep(100000);
    }
    хватит.store(true);
    капель.join();
    кривые.join();
    // The hostile connections were really held all along: the silent ones
    // are still open (the idle time-out is 10 s), and requests went on failing.
    int открыто = 0;
    for (int s : молчат) {
        pollfd о{s, POLLIN, 0};
        открыто += poll(&о, 1, 0) == 0;
    }
    for (int s : капают) close(s);
    for (int s : молчат) close(s);
    EXPECT_GE(открыто, КАЖДОГО / 2);
    EXPECT_GT(кривых.load(), 20);
    EXPECT_LT(худшее, 2.0) << "a listing stalled behind the hostile connections";
}

}  // namespace
