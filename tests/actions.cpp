// Server actions: the job script of slot 5 written out piece by piece, the
// start with its two refusals (one already running, a job that cannot
// start), a real refused action ending with "000", and the acceptor's
// outcome for each status word, read from status files written by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser/actions.h"
#include "browser/dialogs.h"
#include "browser/folder.h"
#include "browser/input.h"
#include "jobs/data_folder.h"
#include "replies/listing.h"
#include "tests/input_events.h"
#include "tests/jobs_home.h"
#include "tests/slot_files.h"

namespace {

// The script as the 24 pieces of the action's table give it; `база` is the
// request base the address gives.
std::string по_частям(const std::string& база, const std::string& действие, const std::string& путь,
                      const std::string& имя, const std::string& значение) {
    const std::string итог = для_оболочки(путь_слота(Слот::действие, "done"));
    std::string скрипт = "c=";
    скрипт += "$";
    // The reply is read for its reason: at most 64 KiB, curl stopped past it.
    скрипт += "(trap '' XFSZ; ulimit -f 129; exec curl -g -sS --max-filesize 65536 -m 120 -H @'";
    скрипт += для_оболочки(путь_заголовка());
    скрипт += "' -X POST -G --data-urlencode 'путь=";
    скрипт += для_оболочки(путь);
    скрипт += "' ";
    if (!имя.empty()) скрипт += "--data-urlencode '" + для_оболочки(имя) + "=" + для_оболочки(значение) + "' ";
    скрипт += "-o '";
    скрипт += для_оболочки(путь_слота(Слот::действие, "out"));
    скрипт += "' -w '%{http_code}' -- '";
    скрипт += для_оболочки(база + "/api/" + действие);
    скрипт += "' 2>'";
    скрипт += для_оболочки(путь_слота(Слот::действие, "err"));
    скрипт += "'); e=$?\n";
    скрипт += "if [ $e = 63 ] || [ $(wc -c < '" + для_оболочки(путь_слота(Слот::действие, "out")) + "') -gt 65536 ]; then rm -f '" +
              для_оболочки(путь_слота(Слот::действие, "out")) + "'; c=big; elif [ $e != 0 ]; then c=000; fi\n";
    скрипт += "echo ";
    скрипт += "$";
    скрипт += "c > '";
    скрипт += итог;
    скрипт += ".tmp'; mv '";
    скрипт += итог;
    скрипт += ".tmp' '";
    скрипт += итог;
    скрипт += "'\n";
    return скрипт;
}

TEST(Скрипт_действия, двадцать_четыре_части) {
    // A quote in the data folder's own path is quoted like every other value.
    Временный_дом дом("/дом 'с' кавычкой");
    struct Случай {
        const char* адрес;
        const char* база;
        const char* действие;
        const char* путь;
        const char* имя;
        const char* значение;
    };
    const Случай случаи[] = {
        {"127.0.0.1:8080", "http://127.0.0.1:8080", "папка", "a/новая", "", ""},
        {"127.0.0.1:8080", "http://127.0.0.1:8080", "переместить", "a/it's $(touch x) `y`.txt", "в",
         "b/it's; rm -rf ~.txt"},
        {"https://undra.example/", "https://undra.example", "удалить", "-rf фото", "рекурсивно", "1"},
        {"undra.example", "https://undra.example", "удалить", "", "", "x"},  // no name: no value
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.путь);
        Состояние с;
        с.адрес = к.адрес;
        EXPECT_EQ(скрипт_действия(с, к.действие, к.путь, к.имя, к.значение),
                  по_частям(к.база, к.действие, к.путь, к.имя, к.значение));
    }
    // The quoting itself, spelled out once.
    Состояние с;
    с.адрес = "127.0.0.1:8080";
    const std::string скрипт = скрипт_действия(с, "переместить", "a/it's.txt", "в", "b/it's.txt");
    EXPECT_NE(скрипт.find(" --data-urlencode 'путь=a/it'\\''s.txt' --data-urlencode 'в=b/it'\\''s.txt' -o '"),
              std::string::npos)
        << скрипт;
    EXPECT_NE(скрипт.find("/дом '\\''с'\\'' кавычкой/"), std::string::npos) << скрипт;
}

class Действия : public СобытияНаХолсте {
protected:
    void SetUp() override {
        СобытияНаХолсте::SetUp();
        на_браузере("a/b");
    }
};

TEST_F(Действия, одно_за_раз_и_конец_без_связи) {
    запустить_действие(с, "папка", "a/b/новая", "", "", "Папка создана: новая");
    EXPECT_TRUE(с.идёт_действие);
    EXPECT_EQ(с.итог_действия, "Папка создана: новая");
    EXPECT_EQ(с.сообщение, "Выполняю…");
    const std::string первый = содержимое(путь_слота(Слот::действие, "sh"));
    EXPECT_EQ(первый, скрипт_действия(с, "папка", "a/b/новая", "", ""));
    EXPECT_NE(содержимое(путь_заголовка()).find("секрет"), std::string::npos);

    // While it runs a second one sends nothing.
    запустить_действие(с, "удалить", "a/b/x", "", "", "Удалено: x");
    EXPECT_EQ(с.сообщение, "Подожди: предыдущее действие ещё выполняется");
    EXPECT_EQ(с.итог_действия, "Папка создана: новая");
    EXPECT_EQ(содержимое(путь_слота(Слот::действие, "sh")), первый);

    // Nothing listens on the address: the job ends with no reply at all.
    ASSERT_TRUE(шагать_пока_не([&] { return !с.идёт_действие; }));
    EXPECT_EQ(итог_слота(Слот::действие), "000");
    EXPECT_EQ(с.сообщение, "Нет связи с сервером");
    EXPECT_EQ(с.экран, Экран::обзор);
}

// A folder where slot 5's script must go: the header is written, but the
// job cannot be.
TEST(Действие, не_начатое_говорит_и_не_ждёт) {
    Временный_дом дом;
    подготовить_папки();
    ASSERT_TRUE(std::filesystem::create_directory(путь_слота(Слот::действие, "sh")));
    Состояние с;
    с.адрес = "127.0.0.1:1";
    с.токен = "секрет";
    запустить_действие(с, "папка", "новая", "", "", "Папка создана: новая");
    EXPECT_EQ(с.сообщение, "Не удалось отправить запрос");
    EXPECT_FALSE(с.идёт_действие);
    EXPECT_EQ(с.итог_действия, "");

    // Through a dialog, which closes all the same.
    с.сообщение = "";
    открыть_диалог(с, Диалог::удалить_файл, "a/x.txt", "");
    подтвердить_диалог(с, Записи{});
    EXPECT_EQ(с.диалог, Диалог::нет);
    EXPECT_EQ(с.сообщение, "Не удалось отправить запрос");
    EXPECT_FALSE(с.идёт_действие);
}

TEST_F(Действия, итог_по_слову_статуса) {
    struct Случай {
        const char* код;
        const char* ответ;
        const char* сообщение;  // nullptr: logged out
    };
    const Случай случаи[] = {
        {"000", "", "Нет связи с сервером"},
        {"500", R"({"ошибка":"нет места"})", "Не получилось: нет места"},
        {"500", "", "Не получилось: код 500"},
        {"404", R"({"причина":"нет"})", "Не получилось: код 404"},
        {"409", "не JSON", "Не получилось: код 409"},
        {"409", R"({"ошибка":"Такое имя уже есть"})", "Не получилось: Такое имя уже есть"},
        // The whole message keeps 80 characters: 15 of its own and 65 of the reason.
        {"507", R"({"ошибка":"аааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааа"})",
         "Не получилось: ааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааа…"},
        {"401", R"({"ошибка":"токен"})", nullptr},
        {"200", R"({"ошибка":"всё равно"})", "Папка создана: новая"},  // 200 succeeds whatever the body
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.код + std::string(" ") + к.ответ);
        убрать_задание(Слот::список);
        убрать_задание(Слот::сведения);
        с.экран = Экран::обзор;
        с.токен = "секрет";
        с.папка = "a/b";
        с.история_назад = "x\n";
        с.выбрано = 3;
        с.ждём_список = false;
        с.ждём_инфо = false;
        с.сообщение = "";
        с.идёт_действие = true;
        с.итог_действия = "Папка создана: новая";
        с.перерисовать = false;
        сохранить_настройки(с);
        положить_итог(Слот::действие, к.код, к.ответ);
        исполнить(с, принять_действие(с));
        EXPECT_FALSE(с.идёт_действие);
        EXPECT_TRUE(с.перерисовать);
        if (к.сообщение == nullptr) {
            EXPECT_EQ(с.экран, Экран::вход);
            EXPECT_EQ(с.ошибка_входа, "Сервер не принял токен — введи заново");
            EXPECT_FALSE(есть_файл(путь_настроек()));
            continue;
        }
        EXPECT_EQ(с.экран, Экран::обзор);
        EXPECT_EQ(с.сообщение, к.сообщение);
        const bool успех = std::string(к.код) == "200";
        // A success lists the same folder again, its history untouched, and
        // asks for the server facts.
        EXPECT_EQ(с.ждём_список, успех);
        EXPECT_EQ(с.ждём_инфо, успех);
        EXPECT_EQ(с.выбрано, успех ? -1 : 3);
        EXPECT_EQ(с.папка, "a/b");
        EXPECT_EQ(с.история_назад, "x\n");
        if (успех) {
            EXPECT_NE(содержимое(путь_слота(Слот::список, "sh")).find("'путь=a/b'"), std::string::npos);
        }
    }
}

TEST_F(Действия, без_слова_и_без_действия_ничего) {
    с.идёт_действие = true;
    с.итог_действия = "Удалено: x";
    исполнить(с, принять_действие(с));  // no status file yet: still running
    EXPECT_TRUE(с.идёт_действие);
    EXPECT_EQ(с.сообщение, "");

    с.идёт_действие = false;  // a word left from before, with no action in flight
    положить_итог(Слот::действие, "500", R"({"ошибка":"старое"})");
    исполнить(с, принять_действие(с));
    EXPECT_EQ(с.сообщение, "");
    EXPECT_EQ(с.экран, Экран::обзор);
}

// After a successful action the reloaded folder selects the new or renamed
// entry, scrolled into view; a failed one, a delete, or an entry not on the
// page shown selects nothing.
TEST_F(Действия, новое_имя_выбрано_после_перечитывания) {
    struct Случай {
        const char* что;
        int64_t вид;
        const char* цель;
        const char* текст;
        const char* код;
        std::string выбрать;  // the path the listing then selects
    };
    const Случай случаи[] = {
        {"a new folder", 1, "", "новая", "200", "a/b/новая"},
        {"a rename", 2, "a/b/old.txt", "new.txt", "200", "a/b/new.txt"},
        {"a move within the folder", 3, "a/b/x.txt", "a/b/y.txt", "200", "a/b/y.txt"},
        {"a delete", 5, "a/b/x.txt", "", "200", ""},
        {"a refused rename", 2, "a/b/old.txt", "new.txt", "409", ""},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        убрать_задание(Слот::список);
        убрать_задание(Слот::действие);
        с.папка = "a/b";
        с.вид_списка = true;
        с.ждём_список = false;
        открыть_диалог(с, Диалог{к.вид}, к.цель, к.текст);
        подтвердить_диалог(с, записи);
        ASSERT_TRUE(с.идёт_действие);
        убрать_задание(Слот::действие);
        положить_итог(Слот::действие, к.код, "");
        исполнить(с, принять_действие(с));
        EXPECT_EQ(с.выбрать_путь, к.выбрать);
        EXPECT_EQ(с.путь_после_действия, "");
    }

    // The listing comes: the entry is row 18 below the ".." row, scrolled in.
    с.выбрать_путь = "a/b/new.txt";
    for (int i = 0; i < 20; ++i)
        добавить_запись(записи, i == 17 ? "new.txt" : "f" + std::to_string(i),
                        0, 1, 0);
    с.вид_списка = false;  // still loading: nothing yet
    выбрать_ожидаемую(с, записи);
    EXPECT_EQ(с.выбрано, -1);
    с.вид_списка = true;
    выбрать_ожидаемую(с, записи);
    EXPECT_EQ(с.выбрано, 18);
    EXPECT_EQ(с.прокрутка, 9);
    EXPECT_EQ(с.выбрать_путь, "");

    // On another page, or left for another folder first: nothing selected.
    с.выбрано = -1;
    с.прокрутка = 0;
    с.выбрать_путь = "a/b/gone.txt";
    выбрать_ожидаемую(с, записи);
    EXPECT_EQ(с.выбрано, -1);
    с.выбрать_путь = "a/b/new.txt";
    перейти(с, "a");
    EXPECT_EQ(с.выбрать_путь, "");

    // A second action refused while one runs keeps the first one's entry.
    убрать_задание(Слот::действие);
    с.папка = "a/b";
    с.идёт_действие = false;
    открыть_диалог(с, Диалог::папка, "", "первая");
    подтвердить_диалог(с, записи);
    открыть_диалог(с, Диалог::папка, "", "вторая");
    подтвердить_диалог(с, записи);
    EXPECT_EQ(с.путь_после_действия, "a/b/первая");
}

}  // namespace
