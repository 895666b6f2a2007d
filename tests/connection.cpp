// The connection: typing into the login fields, the two refusals, what a
// connection attempt starts, the server name of the header, and the two
// ways back to the login screen with what each keeps and deletes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/connection.h"
#include "app/state.h"
#include "jobs/data_folder.h"
#include "tests/jobs_home.h"
#include "tests/slot_files.h"

// Inserted text goes to the end of the field that поле_входа names, blanks and tabs included. A
// fresh state points at the address. The two token calls join up, "ab" and then "c\t" giving
// "abc\t", while the address keeps its value. Each insertion also clears the refusal left from
// before.
TEST(Вход, ввод_идёт_в_поле_с_фокусом_как_есть) {
    Состояние с;
    с.ошибка_входа = "Введи адрес сервера";
    вставить_в_поле(с, "  http://сервер ");
    EXPECT_EQ(с.адрес, "  http://сервер ");
    EXPECT_EQ(с.токен, "");
    EXPECT_EQ(с.ошибка_входа, "");
    с.поле_входа = Поле_входа::токен;
    с.ошибка_входа = "Сервер не принял токен — введи заново";
    вставить_в_поле(с, "ab");
    вставить_в_поле(с, "c\t");
    EXPECT_EQ(с.токен, "abc\t");
    EXPECT_EQ(с.адрес, "  http://сервер ");
    EXPECT_EQ(с.ошибка_входа, "");
}

TEST(Вход, пустые_поля_отказывают) {
    Временный_дом дом;
    struct Случай {
        std::string адрес, токен;
        std::string ошибка;
        // 0 is the address field and 1 the token field: the one that must hold the focus after the
        // refusal.
        int64_t поле;
    };
    // The rows also fix the order of the checks. Two empty fields report the address, and port 0
    // with an empty token reports the port, so the address is judged in full before the token.
    // Blank-only text counts as empty. The row with an embedded NUL passes a length because a
    // std::string built from a bare literal would stop at that byte.
    const std::vector<Случай> случаи = {
        {"", "секрет", "Введи адрес сервера", 0},
        {"   \t", "секрет", "Введи адрес сервера", 0},
        {"example.com", "", "Введи токен администратора", 1},
        {"example.com", " \r\n", "Введи токен администратора", 1},
        {"", "", "Введи адрес сервера", 0},
        // An impossible port is refused before any job starts, whatever the token.
        {"127.0.0.1:181099", "секрет", "Неверный порт: 181099 — нужен от 1 до 65535", 0},
        {"http://example.com:0/", "", "Неверный порт: 0 — нужен от 1 до 65535", 0},
        // A token that would add header lines of its own to every request.
        {"example.com", "секрет\nX-Evil: 1", "В токене не должно быть переносов и служебных знаков", 1},
        {"example.com", "сек\rрет", "В токене не должно быть переносов и служебных знаков", 1},
        {"example.com", std::string("се\0крет", 8), "В токене не должно быть переносов и служебных знаков", 1},
        {"example.com", "сек\x7Fрет", "В токене не должно быть переносов и служебных знаков", 1},
    };
    for (const auto& к : случаи) {
        Состояние с;
        с.адрес = к.адрес;
        с.токен = к.токен;
        // Focus starts on the opposite field, 1 − 0 = 1 or 1 − 1 = 0, so a refusal that left it in
        // place would fail the check below.
        с.поле_входа = Поле_входа{1 - к.поле};
        подключиться(с);
        EXPECT_EQ(с.ошибка_входа, к.ошибка) << к.адрес << "|" << к.токен;
        EXPECT_EQ(с.поле_входа, Поле_входа{к.поле});
        EXPECT_EQ(с.адрес, к.адрес);  // blanks stay in the field
        EXPECT_EQ(с.токен, к.токен);
        EXPECT_EQ(с.экран, Экран::вход);
        EXPECT_FALSE(с.подключение);
        EXPECT_FALSE(с.ждём_список);
        EXPECT_FALSE(с.ждём_инфо);
    }
    // The rows share one temporary home, so this single check after the loop covers them together:
    // no refusal created the data folder.
    EXPECT_FALSE(есть_файл(папка_данных()));
}

TEST(Вход, подключение_открывает_корень_и_ничего_не_сохраняет) {
    Временный_дом дом;
    Состояние с;
    // The blanks and the final slash must not stop the attempt, and the field must still show them
    // afterwards.
    const std::string адрес = " " + закрытый_адрес() + "/ ";
    с.адрес = адрес;
    с.токен = " секрет ";
    с.ошибка_входа = "старое";
    с.ответ_инфо = "{}";
    // What a logout left: the root was shown at page 3, history and all.
    с.папка = "";
    // Nonzero and nonempty values, so that the zeros and empty strings expected below prove a
    // reset and not a default.
    с.страница = 2;
    с.всего_записей = 900;
    с.история_назад = "a\n";
    с.история_вперёд = "b\n";
    подключиться(с);
    EXPECT_EQ(с.ошибка_входа, "");
    EXPECT_EQ(с.экран, Экран::обзор);
    EXPECT_TRUE(с.подключение);
    EXPECT_EQ(с.сообщение, "Подключаюсь…");
    EXPECT_EQ(с.ответ_инфо, "");
    EXPECT_EQ(с.адрес, адрес);  // kept as typed
    EXPECT_EQ(с.токен, " секрет ");
    EXPECT_EQ(права(папка_данных()), 0700);
    EXPECT_EQ(с.папка, "");
    EXPECT_EQ(с.страница, 0);
    EXPECT_EQ(с.всего_записей, 0);
    EXPECT_FALSE(с.вид_списка);
    EXPECT_EQ(с.история_назад, "");
    EXPECT_EQ(с.история_вперёд, "");
    EXPECT_EQ(с.заголовок_папки, "/");
    EXPECT_TRUE(с.ждём_список);
    EXPECT_TRUE(с.ждём_инфо);
    // Slot 1 carries the folder listing and slot 2 the server information. Both scripts are on
    // disk once подключиться returns, so they can be read without waiting.
    EXPECT_NE(содержимое(путь_слота(1, "sh")).find("/api/файлы"), std::string::npos);
    EXPECT_NE(содержимое(путь_слота(2, "sh")).find("/api/сервер"), std::string::npos);
    // Starting an attempt does not store the settings, as no reply has confirmed the address and
    // token yet.
    EXPECT_FALSE(есть_файл(путь_настроек()));
    // Both jobs must reach a result before дом goes out of scope, or they could still be running
    // after the test.
    EXPECT_TRUE(дождаться_итога(1));
    EXPECT_TRUE(дождаться_итога(2));
}

TEST(Вход, без_curl_попытка_кончается_на_входе_с_причиной) {
    Временный_дом дом;
    // дом comes first because the folder without curl is made under its root. Locals are destroyed
    // in reverse order, so путь ends before the home it depends on.
    Временный_path путь(папка_без_curl(дом.корень));
    Состояние с;
    с.адрес = закрытый_адрес();
    с.токен = "секрет";
    подключиться(с);
    // Nothing is waited for: the failure is known by the time подключиться returns, with the flags
    // down again and the typed token intact.
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_FALSE(с.подключение);
    EXPECT_FALSE(с.ждём_список);
    EXPECT_FALSE(с.ждём_инфо);
    EXPECT_EQ(с.ошибка_входа, "Не найден curl — установи его");
    EXPECT_EQ(с.поле_входа, Поле_входа::токен);
    EXPECT_EQ(с.токен, "секрет");
}

TEST(Вход, имя_сервера_без_схемы) {
    // Outer blanks, the scheme and trailing slashes go, while a port stays. The long name keeps
    // its first 24 characters, up to "server-n", and gets "…". A Cyrillic host appears in its
    // Punycode form.
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"example.com", "example.com"},
        {"http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {"localhost:8080", "localhost:8080"},
        {"  https://files.example.org//  ", "files.example.org"},
        {"files.very-long-server-name.example.org", "files.very-long-server-n…"},
        {"https://пример.рф", "xn--e1afmkfd.xn--p1ai"},
    };
    for (const auto& [адрес, имя] : случаи) {
        Состояние с;
        с.адрес = адрес;
        подготовить_показ(с);
        EXPECT_EQ(с.имя_сервера, имя) << адрес;
    }
}

namespace {

// A confirmed connection with both token files on disk and a folder shown.
Состояние подключённое() {
    Состояние с;
    с.адрес = "example.com";
    с.токен = "секрет";
    с.экран = Экран::обзор;
    с.папка = "a/b";
    с.история_назад = "\na\n";
    с.ответ_инфо = "{\"имя\":\"x\"}";
    с.диалог = Диалог::куда;
    с.поиск = "отчёт";
    // The flags are raised and the focus is on the address, so that each way back has something
    // visible to undo.
    с.ждём_список = true;
    с.ждём_инфо = true;
    с.подключение = true;
    с.поле_входа = Поле_входа::адрес;
    // Both files are written from the state, so the address and token must be set before these
    // calls.
    сохранить_настройки(с);
    записать_заголовок(с);
    return с;
}

}  // namespace

TEST(Вход, выход_забывает_токен_и_его_файлы) {
    Временный_дом дом;
    Состояние с = подключённое();
    // Asserted first, because the absence checks below would also pass if the files had not been
    // written at all.
    ASSERT_TRUE(есть_файл(путь_настроек()));
    ASSERT_TRUE(есть_файл(путь_заголовка()));
    выйти_из_сервера(с, "Сервер не принял токен — введи заново");
    EXPECT_FALSE(есть_файл(путь_настроек()));
    EXPECT_FALSE(есть_файл(путь_заголовка()));
    EXPECT_EQ(с.токен, "");
    EXPECT_EQ(с.адрес, "example.com");
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.поле_входа, Поле_входа::токен);
    EXPECT_EQ(с.ошибка_входа, "Сервер не принял токен — введи заново");
    EXPECT_EQ(с.ответ_инфо, "");
    EXPECT_EQ(с.диалог, Диалог::нет);
    EXPECT_EQ(с.поиск, "");
    EXPECT_FALSE(с.ждём_список);
    EXPECT_FALSE(с.ждём_инфо);
    EXPECT_FALSE(с.подключение);
    EXPECT_EQ(с.папка, "a/b");  // the next connection resets it
    EXPECT_EQ(с.история_назад, "\na\n");

    выйти_из_сервера(с, "");  // the "Выйти" button: no red line
    EXPECT_EQ(с.ошибка_входа, "");
}

TEST(Вход, возврат_на_вход_оставляет_токен_и_файлы) {
    Временный_дом дом;
    Состояние с = подключённое();
    // Read before the call, so the comparison below catches a rewrite with other contents as well
    // as a deletion.
    const std::string настройки = содержимое(путь_настроек());
    вернуться_на_вход(с, "Это не сервер проводника (нет /api/файлы)");
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.поле_входа, Поле_входа::токен);
    EXPECT_EQ(с.ошибка_входа, "Это не сервер проводника (нет /api/файлы)");
    EXPECT_FALSE(с.ждём_список);
    EXPECT_FALSE(с.ждём_инфо);
    EXPECT_FALSE(с.подключение);
    // Unlike выйти_из_сервера, which clears the token, the search and the dialog, this way back
    // keeps all three.
    EXPECT_EQ(с.токен, "секрет");
    EXPECT_EQ(с.адрес, "example.com");
    EXPECT_EQ(с.поиск, "отчёт");
    EXPECT_EQ(с.диалог, Диалог::куда);
    EXPECT_EQ(содержимое(путь_настроек()), настройки);
    EXPECT_TRUE(есть_файл(путь_заголовка()));
}
