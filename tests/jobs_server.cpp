// The GET jobs against a real undra-server on 127.0.0.1: root listing, a
// hostile folder name and search text, server facts, a refused token, a
// stopped server, and a finished listing taken by its acceptor only once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "replies/listing.h"
#include "tests/jobs_home.h"
#include "tests/server_fixture.h"
#include "toolkit/text.h"

namespace {

const std::string ТОКЕН = "проверочный-токен-42";

// A folder name that would run commands were it not quoted: the stray files
// land in the jobs' working folder, the test's own.
const std::string ВРАЖДЕБНОЕ = "it's 'п' $(touch след1) `touch след2`\nё; touch след3 &";

struct Сервер_с_корнем {
    Временная_папка корень;
    Запущенный_сервер сервер;
    int порт = 0;
    Сервер_с_корнем() {
        std::filesystem::create_directories(корень.путь + "/" + ВРАЖДЕБНОЕ);
        записать(корень.путь + "/" + ВРАЖДЕБНОЕ + "/внутри.txt", "x");
        записать(корень.путь + "/в-корне.txt", "корень");
        порт = сервер.запустить(корень.путь, ТОКЕН);
        EXPECT_GT(порт, 0) << сервер.текст_журнала();
    }
    Состояние состояние() const {
        Состояние с;
        с.адрес = "127.0.0.1:" + std::to_string(порт);
        с.токен = ТОКЕН;
        return с;
    }
};

void нет_следов() {
    for (const char* имя : {"след1", "след2", "след3"}) EXPECT_FALSE(есть_файл(имя)) << имя;
}

}  // namespace

TEST(Задания_и_сервер, корень_с_пустым_путём_даёт_200_и_список) {
    Временный_дом дом;
    подготовить_папки();
    Сервер_с_корнем с;
    Состояние состояние = с.состояние();
    запросить_список(состояние);
    ASSERT_EQ(дождаться_итога(1, 15), "200");
    EXPECT_EQ(содержимое(путь_слота(1, "done")), "200\n");
    const std::string ответ = прочитать_ответ(1);
    EXPECT_TRUE(начинается(ответ, "СПИСОК1")) << ответ;
    EXPECT_NE(ответ.find("в-корне.txt"), std::string::npos);
    EXPECT_EQ(причина_сбоя(1), "");
}

TEST(Задания_и_сервер, враждебная_папка_и_поиск_доходят_без_изменений) {
    Временный_дом дом;
    подготовить_папки();
    Сервер_с_корнем с;
    Состояние состояние = с.состояние();
    состояние.папка = ВРАЖДЕБНОЕ;
    запросить_список(состояние);
    ASSERT_EQ(дождаться_итога(1, 15), "200") << прочитать_ответ(1);
    EXPECT_NE(прочитать_ответ(1).find("внутри.txt"), std::string::npos) << прочитать_ответ(1);

    состояние.папка = "";
    состояние.поиск = ВРАЖДЕБНОЕ;
    запросить_список(состояние);
    ASSERT_EQ(дождаться_итога(1, 15), "200") << прочитать_ответ(1);
    // Searches answer in JSON; only the unchanged text finds the folder, whose
    // name comes back with its line end escaped.
    std::string в_json = ВРАЖДЕБНОЕ;
    в_json.replace(в_json.find('\n'), 1, "\\n");
    const std::string ответ = прочитать_ответ(1);
    EXPECT_NE(ответ.find("\"всего\":1,"), std::string::npos) << ответ;
    EXPECT_NE(ответ.find("\"имя\":\"" + в_json + "\""), std::string::npos) << ответ;
    нет_следов();
}

TEST(Задания_и_сервер, сведения_о_сервере_и_отказ_в_токене) {
    Временный_дом дом;
    подготовить_папки();
    Сервер_с_корнем с;
    Состояние состояние = с.состояние();
    запросить_инфо(состояние);
    EXPECT_EQ(состояние.ждём_инфо, 1);
    ASSERT_EQ(дождаться_итога(2, 15), "200");
    EXPECT_TRUE(начинается(обрезать_края(прочитать_ответ(2)), "{")) << прочитать_ответ(2);

    состояние.токен = "чужой";
    запросить_инфо(состояние);
    EXPECT_EQ(дождаться_итога(2, 15), "401");
}

TEST(Задания_и_сервер, остановленный_сервер_даёт_000_и_причину_одной_строкой) {
    Временный_дом дом;
    подготовить_папки();
    Сервер_с_корнем с;
    Состояние состояние = с.состояние();
    const std::string порт = std::to_string(с.порт);
    с.сервер.остановить();
    запросить_список(состояние);
    ASSERT_EQ(дождаться_итога(1, 15), "000");
    const std::string ошибки = содержимое(путь_слота(1, "err"));
    EXPECT_TRUE(начинается(ошибки, "curl: (7)")) << ошибки;
    const std::string причина = причина_сбоя(1);
    EXPECT_TRUE(начинается(причина, "(7) ")) << причина;
    EXPECT_NE(причина.find(порт), std::string::npos) << причина;
    EXPECT_EQ(причина.find('\n'), std::string::npos);
    EXPECT_EQ(причина, обрезать_края(ошибки.substr(6, ошибки.find('\n') - 6)));
}

TEST(Задания_и_сервер, законченный_список_принимается_один_раз) {
    Временный_дом дом;
    подготовить_папки();
    Сервер_с_корнем с;
    Состояние состояние = с.состояние();
    Тексты тексты;
    Целые числа;
    запросить_список(состояние);
    ASSERT_EQ(состояние.ждём_список, 1);
    ASSERT_EQ(дождаться_итога(1, 15), "200");
    принять_список(состояние, тексты, числа);
    EXPECT_EQ(состояние.ждём_список, 0);
    EXPECT_EQ(состояние.вид_списка, 1);
    ASSERT_FALSE(тексты.empty());
    // The status file is still there, but with the flag down nothing reads it again.
    тексты.clear();
    числа.clear();
    состояние.вид_списка = 0;
    состояние.перерисовать = 0;
    принять_список(состояние, тексты, числа);
    EXPECT_TRUE(тексты.empty());
    EXPECT_EQ(состояние.вид_списка, 0);
    EXPECT_EQ(состояние.перерисовать, 0);
    EXPECT_EQ(итог_слота(1), "200");
}
