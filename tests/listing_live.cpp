// The listing path end to end against a real undra-server on 127.0.0.1:
// connecting, the root page, opening a folder and going back, a search, a
// folder of 600 entries page by page, and a refused token. The client's own
// jobs run curl in the background; the test polls the acceptor the way the
// frame loop does, with short sleeps and a bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/connection.h"
#include "app/state.h"
#include "browser/folder.h"
#include "jobs/data_folder.h"
#include "jobs/slots.h"
#include "replies/listing.h"
#include "tests/jobs_home.h"
#include "tests/loopback.h"
#include "tests/server_fixture.h"
#include "tests/slot_files.h"
#include "toolkit/text.h"

namespace {

const std::string ТОКЕН = "live-test-token-0123456789";
constexpr int64_t ВРЕМЯ = 1700000000;  // 15.11.2023 01:13 in Moscow

void файл(const std::string& путь, size_t байтов) {
    std::ofstream(путь, std::ios::binary) << std::string(байтов, 'x');
    const utimbuf время{ВРЕМЯ, ВРЕМЯ};
    utime(путь.c_str(), &время);
}

// The fixture folder: a folder with one file, three files of the three
// kinds, and a folder of 600 entries.
void заполнить(const std::string& корень) {
    std::filesystem::create_directory(корень + "/Документы");
    файл(корень + "/Документы/отчёт.txt", 2048);
    файл(корень + "/заметки.txt", 5);
    файл(корень + "/setup.EXE", 1536);
    файл(корень + "/архив.zip", 1 << 20);
    std::filesystem::create_directory(корень + "/много");
    for (int i = 0; i < 600; ++i) файл(корень + "/много/ф" + std::to_string(1000 + i), 1);
    const utimbuf время{ВРЕМЯ, ВРЕМЯ};
    utime((корень + "/Документы").c_str(), &время);
    utime((корень + "/много").c_str(), &время);
}

struct Живой : ::testing::Test {
    Временная_папка корень;
    Запущенный_сервер сервер;
    Временный_дом дом;
    Состояние с;
    Записи з;
    int порт = 0;

    void SetUp() override {
        заполнить(корень.путь);
        порт = сервер.запустить(корень.путь, ТОКЕН);
        ASSERT_GT(порт, 0) << сервер.текст_журнала();
        с.адрес = "127.0.0.1:" + std::to_string(порт);
        с.токен = ТОКЕН;
    }
    void TearDown() override {
        // No job of this test may outlive its HOME.
        for (Слот слот : {Слот::список, Слот::сведения}) {
            if (есть_файл(путь_слота(слот, "sh"))) {
                EXPECT_TRUE(дождаться_итога(слот));
            }
        }
    }
    // Polls job 1 every 30 ms, at most 15 s, as the frame loop would.
    bool дождаться_списка() {
        for (int i = 0; i < 500 && с.ждём_список; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            исполнить(с, принять_список(с, з));
        }
        return !с.ждём_список;
    }
    std::map<std::string, std::string> записи() const {
        std::map<std::string, std::string> итог;
        for (const Запись& е : з)
            итог[е.имя] = е.строка_подробностей + "|" + е.строка_панели + "|" + std::to_string(int64_t(е.вид));
        return итог;
    }
};

}  // namespace

TEST_F(Живой, подключение_папка_и_шаг_назад) {
    подключиться(с);
    ASSERT_TRUE(дождаться_списка());
    EXPECT_EQ(с.ошибка_списка, "");
    EXPECT_EQ(с.ошибка_входа, "");
    EXPECT_EQ(с.экран, Экран::обзор);
    EXPECT_FALSE(с.подключение);
    EXPECT_TRUE(с.вид_списка);
    EXPECT_EQ(с.сообщение, "Подключено, токен запомнен");
    EXPECT_EQ(содержимое(путь_настроек()), "адрес=" + с.адрес + "\nтокен=" + ТОКЕН + "\n");
    EXPECT_EQ(с.всего_записей, 5);
    ASSERT_EQ(з.size(), 5u);
    EXPECT_EQ(з[0].папка, 1);  // folders come first
    EXPECT_EQ(з[1].папка, 1);
    const std::string дата = "15.11.2023 01:13";
    const std::map<std::string, std::string> ожидаемые = {
        {"Документы", дата + "|папка|1"},
        {"много", дата + "|папка|1"},
        {"заметки.txt", "5 Б  ·  " + дата + "|5 Б|0"},
        {"setup.EXE", "1,5 КБ  ·  " + дата + "|1,5 КБ|2"},
        {"архив.zip", "1,0 МБ  ·  " + дата + "|1,0 МБ|3"},
    };
    EXPECT_EQ(записи(), ожидаемые);

    перейти(с, "Документы");
    ASSERT_TRUE(дождаться_списка());
    EXPECT_EQ(с.история_назад, "\n");
    EXPECT_EQ(с.заголовок_папки, "/Документы");
    EXPECT_EQ(записи(), (std::map<std::string, std::string>{
                            {"отчёт.txt", "2,0 КБ  ·  " + дата + "|2,0 КБ|0"}}));

    шаг_назад(с);
    ASSERT_TRUE(дождаться_списка());
    EXPECT_EQ(с.папка, "");
    EXPECT_EQ(с.история_вперёд, "Документы\n");
    EXPECT_EQ(з.size(), 5u);
}

TEST_F(Живой, поиск_и_страницы_большой_папки) {
    подключиться(с);
    ASSERT_TRUE(дождаться_списка());

    с.поиск = "отчёт";
    перейти_без_истории(с, с.папка);
    ASSERT_TRUE(дождаться_списка());
    EXPECT_EQ(с.ошибка_списка, "");
    ASSERT_EQ(з.size(), 1u);
    // Hits come compact, so they take the search form: the path below the
    // folder searched, the name as title, the folder it lies in as detail.
    EXPECT_EQ(з[0].имя, "Документы/отчёт.txt");
    EXPECT_EQ(з[0].заголовок_строки, "отчёт.txt");
    EXPECT_EQ(з[0].строка_подробностей, "/Документы  ·  2,0 КБ");
    EXPECT_EQ(з[0].строка_панели, "2,0 КБ");
    EXPECT_EQ(путь_внутри(с, з[0].имя), "Документы/отчёт.txt");

    перейти(с, "много");
    ASSERT_TRUE(дождаться_списка());
    EXPECT_EQ(с.поиск, "");
    EXPECT_EQ(с.всего_записей, 600);
    EXPECT_EQ(з.size(), 250u);
    EXPECT_EQ(с.заголовок_папки, "/много");
    const Записи первая = з;

    с.страница = 2;
    перейти_без_истории(с, "много");
    ASSERT_TRUE(дождаться_списка());
    EXPECT_EQ(с.всего_записей, 600);
    EXPECT_EQ(з.size(), 100u);  // 600 − 2 × 250
    for (size_t k = 0; k < 100; ++k) {
        for (size_t j = 0; j < 250; ++j) EXPECT_NE(з[k].имя, первая[j].имя);
    }
}

TEST_F(Живой, чужой_токен_возвращает_на_вход) {
    с.токен = "не-тот-токен";
    подключиться(с);
    ASSERT_TRUE(дождаться_списка());
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.токен, "");
    EXPECT_EQ(с.ошибка_входа, "Сервер не принял токен — введи заново");
    EXPECT_FALSE(есть_файл(путь_настроек()));
}

TEST_F(Живой, остановленный_сервер_это_нет_связи) {
    сервер.остановить();
    подключиться(с);
    ASSERT_TRUE(дождаться_списка());
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.токен, ТОКЕН);
    EXPECT_EQ(с.ошибка_входа, "Нет связи: сервер не принимает соединения");
    EXPECT_EQ(с.ошибка_списка, "Нет связи с сервером");
}

// What real curl says for the usual ways a connection fails, told the user
// in a short sentence each: a name nobody knows, plain HTTP spoken to as
// HTTPS, and a certificate nobody vouches for.
TEST_F(Живой, причина_сбоя_связи_по_русски) {
    const std::string ключ = дом.путь + "/ключ.pem";
    const std::string сертификат = дом.путь + "/сертификат.pem";
    const std::string команда = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                                " -keyout '" + ключ + "' -out '" + сертификат + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(команда.c_str()), 0) << "openssl is needed to make a certificate";
    // A plain-HTTP server that answers whatever it is sent with a 400 and
    // reads on until the peer closes, so its answer always arrives; one that
    // closes at once may reset the connection before curl reads it.
    Петля простой = слушать_петлю(4);
    ASSERT_EQ(простой.ошибка, "");
    // The listing and the server facts both come, one after the other.
    std::thread отвечать([&простой] {
        int связь = -1;
        while ((связь = accept(простой.гнездо, nullptr, nullptr)) >= 0) {
            char кусок[4096];
            recv(связь, кусок, sizeof кусок, 0);
            const std::string ответ =
                "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(связь, ответ.data(), ответ.size(), MSG_NOSIGNAL);
            shutdown(связь, SHUT_WR);
            while (recv(связь, кусок, sizeof кусок, 0) > 0) {
            }
            close(связь);
        }
    });
    Запущенный_сервер тлс;
    const int порт_тлс = тлс.запустить(корень.путь, ТОКЕН, {"--tls-cert", сертификат, "--tls-key", ключ});
    ASSERT_GT(порт_тлс, 0) << тлс.текст_журнала();
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"https://нет-такого-сервера.invalid", "Нет связи: сервер с таким именем не найден"},
        {"https://127.0.0.1:" + std::to_string(простой.порт), "Нет связи: это HTTP, а не HTTPS — начни адрес с http://"},
        {"https://127.0.0.1:" + std::to_string(порт_тлс), "Нет связи: сертификат сервера не прошёл проверку"},
        {"http://127.0.0.1:" + std::to_string(порт_тлс),
         "Нет связи: сервер закрыл соединение без ответа — может, нужен https://"},
    };
    for (const auto& [адрес, ошибка] : случаи) {
        с.адрес = адрес;
        с.токен = ТОКЕН;
        подключиться(с);
        ASSERT_TRUE(дождаться_списка()) << адрес;
        EXPECT_EQ(с.экран, Экран::вход) << адрес;
        EXPECT_EQ(с.ошибка_входа, ошибка) << адрес << ": " << причина_сбоя(Слот::список);
    }
    shutdown(простой.гнездо, SHUT_RDWR);
    close(простой.гнездо);
    отвечать.join();
}
