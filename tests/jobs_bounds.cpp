// Replies past their bound: a listing or server-facts reply that is endless
// or too large ends its job with the word "big" and leaves no reply file,
// whether the server announces the length, sends chunks or sends until it
// closes; a reply at the bound is read whole. The reader checks the bound
// too, and the acceptors say "ответ сервера слишком большой". Also: an
// upload cut by a server that goes away ends in "000", not in the "100" of
// its interim answer.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/download.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "jobs/upload.h"
#include "replies/listing.h"
#include "replies/server_info.h"
#include "tests/jobs_home.h"
#include "tests/loopback.h"
#include "tests/slot_files.h"

namespace {

enum class Тело { с_длиной, кусками, до_закрытия, обрыв_после_100 };

// A server on 127.0.0.1 that answers every request 200 with `байт` bytes
// (-1: without end) in the given form; for обрыв_после_100 it takes the
// upload's head, says "100 Continue", reads a little of the body and closes.
struct Поток {
    Тело тело;
    int64_t байт;
    int гнездо = -1;
    int порт = 0;
    std::atomic<bool> стоп{false};
    std::vector<std::thread> соединения;
    std::thread приём;

    Поток(Тело т, int64_t сколько) : тело(т), байт(сколько) {
        const Петля петля = слушать_петлю(8);
        EXPECT_EQ(петля.ошибка, "");
        гнездо = петля.гнездо;
        порт = петля.порт;
        приём = std::thread([this] {
            while (!стоп) {
                const int связь = accept(гнездо, nullptr, nullptr);
                if (связь < 0) return;
                соединения.emplace_back([this, связь] { ответить(связь); });
            }
        });
    }
    ~Поток() {
        стоп = true;
        shutdown(гнездо, SHUT_RDWR);
        close(гнездо);
        приём.join();
        for (std::thread& с : соединения) с.join();
    }

    bool послать(int связь, const std::string& т) {
        return send(связь, т.data(), т.size(), MSG_NOSIGNAL) == ssize_t(т.size());
    }

    void ответить(int связь) {
        прочитать_голову(связь);
        if (тело == Тело::обрыв_после_100) {
            послать(связь, "HTTP/1.1 100 Continue\r\n\r\n");
            char буфер[65536];
            (void)recv(связь, буфер, sizeof буфер, 0);
            close(связь);
            return;
        }
        std::string голова = "HTTP/1.1 200 OK\r\n";
        if (тело == Тело::с_длиной) голова += "Content-Length: " + std::to_string(байт) + "\r\n";
        if (тело == Тело::кусками) голова += "Transfer-Encoding: chunked\r\n";
        if (тело == Тело::до_закрытия) голова += "Connection: close\r\n";
        послать(связь, голова + "\r\n");
        const std::string кусок(65536, 'x');
        int64_t осталось = байт;
        while (!стоп && (байт < 0 || осталось > 0)) {
            const std::string часть =
                байт < 0 || осталось >= int64_t(кусок.size()) ? кусок : кусок.substr(0, size_t(осталось));
            осталось -= int64_t(часть.size());
            const bool ушло = тело == Тело::кусками
                                  ? послать(связь, (std::ostringstream() << std::hex << часть.size()).str() + "\r\n" +
                                                       часть + "\r\n")
                                  : послать(связь, часть);
            if (!ушло) break;
        }
        if (тело == Тело::кусками && !стоп) послать(связь, "0\r\n\r\n");
        close(связь);
    }
};

Состояние состояние_для(const Поток& поток) {
    Состояние с;
    с.адрес = "127.0.0.1:" + std::to_string(поток.порт);
    с.токен = "t";
    return с;
}

}  // namespace

TEST(Предел_ответа, большой_или_бесконечный_ответ_даёт_big_а_в_пределе_читается_целиком) {
    struct Случай {
        const char* что;
        Тело тело;
        int64_t байт;
        const char* конечная;
        Слот слот;
        const char* слово;
    };
    const Случай случаи[] = {
        {"endless chunked listing", Тело::кусками, -1, "/api/файлы", Слот::список, "big"},
        {"endless listing up to a close", Тело::до_закрытия, -1, "/api/поиск", Слот::список, "big"},
        {"listing announced one byte over 8 MiB", Тело::с_длиной, (int64_t{8} << 20) + 1, "/api/файлы", Слот::список, "big"},
        {"facts of 1 MB in chunks", Тело::кусками, 1000000, "/api/сервер", Слот::сведения, "big"},
        {"endless facts up to a close", Тело::до_закрытия, -1, "/api/сервер", Слот::сведения, "big"},
        {"listing of exactly 8 MiB in chunks", Тело::кусками, int64_t{8} << 20, "/api/файлы", Слот::список, "200"},
        {"facts of exactly 64 KiB up to a close", Тело::до_закрытия, int64_t{64} << 10, "/api/сервер", Слот::сведения, "200"},
        // 720 samples of the longest figures are some 110 KB.
        {"history announced one byte over 256 KiB", Тело::с_длиной, (int64_t{256} << 10) + 1, "/api/сервер/история", Слот::история, "big"},
        {"history of exactly 256 KiB in chunks", Тело::кусками, int64_t{256} << 10, "/api/сервер/история", Слот::история, "200"},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        Временный_дом дом;
        подготовить_папки();
        Поток поток(сл.тело, сл.байт);
        Состояние с = состояние_для(поток);
        записать_заголовок(с);
        // The time limit is far beyond the wait: only the bound can end the job in time.
        ASSERT_TRUE(запустить_слот(сл.слот, скрипт_запроса(с, сл.конечная, "", сл.слот, 600)));
        ASSERT_EQ(дождаться_итога(сл.слот, 30.0), сл.слово);
        if (std::string(сл.слово) == "big") {
            EXPECT_FALSE(есть_файл(путь_слота(сл.слот, "out")));
        } else {
            const int64_t предел = сл.слот == Слот::список    ? ПРЕДЕЛ_СПИСКА
                                   : сл.слот == Слот::история ? ПРЕДЕЛ_ИСТОРИИ
                                                              : ПРЕДЕЛ_СВЕДЕНИЙ;
            const Ответ_слота ответ = прочитать_ответ(сл.слот, предел);
            EXPECT_FALSE(ответ.слишком_большой);
            EXPECT_EQ(int64_t(ответ.текст.size()), сл.байт);
        }
    }
}

// A reply file past the bound, however it came there, is not read.
TEST(Предел_ответа, читатель_не_берёт_файл_больше_предела_и_убирает_его) {
    Временный_дом дом;
    подготовить_папки();
    записать(путь_слота(Слот::список, "out"), std::string(1000, 'x'));
    const Ответ_слота ровно = прочитать_ответ(Слот::список, 1000);
    EXPECT_FALSE(ровно.слишком_большой);
    EXPECT_EQ(ровно.текст.size(), 1000u);
    const Ответ_слота больше = прочитать_ответ(Слот::список, 999);
    EXPECT_TRUE(больше.слишком_большой);
    EXPECT_EQ(больше.текст, "");
    EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "out")));
}

TEST(Предел_ответа, приёмщики_говорят_что_ответ_слишком_большой) {
    Временный_дом дом;
    // The listing: the page shown stays, the list area says why.
    for (const std::string& как : {std::string("big"), std::string("200")}) {
        Состояние с;
        с.ждём_список = true;
        Записи записи = {Запись{"a", "a", "a", "a", "a", 0, 1, 2, Вид_записи::файл}};
        // A reply file past the bound, as only a job of an older kind leaves it.
        положить_итог(Слот::список, как, как == "big" ? "" : std::string(size_t(ПРЕДЕЛ_СПИСКА) + 1, ' '));
        исполнить(с, принять_список(с, записи));
        EXPECT_EQ(с.ошибка_списка, "Список не показан: ответ сервера слишком большой") << как;
        EXPECT_EQ(записи.size(), 1u);
        EXPECT_FALSE(с.вид_списка);
    }
    // While connecting, back to the login screen with the same words.
    Состояние с;
    с.экран = Экран::обзор;
    с.подключение = true;
    с.ждём_список = true;
    Записи записи;
    положить_итог(Слот::список, "big", "");
    исполнить(с, принять_список(с, записи));
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.ошибка_входа, "Список не показан: ответ сервера слишком большой");

    // The facts: said once, not again while the refreshes keep failing.
    Состояние и;
    и.ждём_инфо = true;
    std::optional<Сведения> сведения;
    положить_итог(Слот::сведения, "big", "");
    исполнить(и, принять_инфо(и, сведения));
    EXPECT_EQ(и.сообщение, "Сведения о сервере: ответ сервера слишком большой");
    EXPECT_TRUE(и.инфо_устарело);
    и.сообщение = "";
    и.ждём_инфо = true;
    исполнить(и, принять_инфо(и, сведения));
    EXPECT_EQ(и.сообщение, "");
}

// The server went away after its "100 Continue": curl printed 100.
TEST(Выгрузка_оборванная, кончается_словом_000_и_нет_связи) {
    Временный_дом дом;
    подготовить_папки();
    Поток поток(Тело::обрыв_после_100, 0);
    Состояние с = состояние_для(поток);
    с.экран = Экран::обзор;
    const std::string местный = дом.путь + "/большой.bin";
    // Large enough that curl waits for the server's go-ahead.
    записать(местный, std::string(4 << 20, 'z'));
    выгрузить(с, местный);
    ASSERT_TRUE(с.идёт_загрузка);
    EXPECT_EQ(дождаться_итога(Слот::выгрузка, 20.0), "000");
    исполнить(с, принять_выгрузку(с));
    EXPECT_EQ(с.сообщение, "Не удалось загрузить: нет связи с сервером");
}

// A file for the editor is read whole into memory: one larger than the
// editor takes is refused, whatever size the listing promised, and neither
// it nor its ".part" stays in the cache.
TEST(Предел_ответа, файл_для_правки_больше_512_кб_не_скачивается) {
    for (const Тело тело : {Тело::с_длиной, Тело::кусками}) {
        Временный_дом дом;
        подготовить_папки();
        Поток поток(тело, 524288 + 1);
        Состояние с = состояние_для(поток);
        с.экран = Экран::обзор;
        скачать(с, "a/текст.txt", "текст.txt", 100, Цель_скачивания::правка);
        ASSERT_TRUE(с.идёт_скачивание);
        ASSERT_EQ(дождаться_итога(Слот::скачивание, 20.0), "big");
        Тексты строки;
        довести_скачивание(с, строки);
        // Listed at 100 bytes, it grew since: too big to edit, in those words.
        EXPECT_EQ(с.сообщение, "Файл больше 512 КБ — править можно только небольшие, остальные скачай");
        EXPECT_EQ(с.экран, Экран::обзор);
        EXPECT_FALSE(есть_файл(папка_кэша() + "/текст.txt"));
        EXPECT_FALSE(есть_файл(папка_кэша() + "/текст.txt.part"));
    }
}
