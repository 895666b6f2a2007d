// Uploads of dropped files: the percent-encoding of the query value, the job
// script written out piece by piece, the acceptor's outcomes from
// hand-written slot files, and real jobs (sh and curl): a dropped folder or a
// vanished file ends with "dir" and sends nothing, and a file with spaces,
// Cyrillic and quotes in its name reaches a real undra-server intact, once;
// the second upload of the same name is refused and the server's copy stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/slots.h"
#include "jobs/upload.h"
#include "tests/jobs_home.h"
#include "tests/server_fixture.h"
#include "tests/slot_files.h"

namespace {

const std::string ТОКЕН = "токен-загрузки-3";

// Declared after the HOME (and after a server the jobs talk to), so that
// the upload and the listing it starts end before either goes away, also
// when a test stops early.
struct Ждать_заданий {
    Ждать_заданий() = default;
    Ждать_заданий(const Ждать_заданий&) = delete;
    Ждать_заданий& operator=(const Ждать_заданий&) = delete;
    ~Ждать_заданий() {
        for (Слот слот : {Слот::список, Слот::выгрузка})
            if (есть_файл(путь_слота(слот, "sh"))) {
                EXPECT_TRUE(дождаться_итога(слот)) << int64_t(слот);
            }
    }
};

}  // namespace

TEST(Кодировать_параметр, оставляет_только_безопасные_байты) {
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"", ""},
        {"AZaz09-._/", "AZaz09-._/"},
        {" ", "%20"},
        {"~", "%7E"},
        {"папка/я", "%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0/%D1%8F"},
        {"Ё", "%D0%81"},
        {"it's a+b=c&d?e#f%g", "it%27s%20a%2Bb%3Dc%26d%3Fe%23f%25g"},
        {std::string("\0\n\x7f\xff", 4), "%00%0A%7F%FF"},
        {"$(id)`x`", "%24%28id%29%60x%60"},
    };
    for (const auto& [текст, ожидаемое] : случаи) EXPECT_EQ(кодировать_параметр(текст), ожидаемое) << текст;
}

TEST(Скрипт_выгрузки, совпадает_с_образцом) {
    Временный_дом дом("/дом с 'кавычкой' $(id)");
    const std::string Д = дом.корень + "/дом с '\\''кавычкой'\\'' $(id)/.undra-проводник";
    const std::string итог = для_оболочки(путь_слота(Слот::выгрузка, "done"));
    const std::string местный = "/рабочий стол/it'\\''s мой файл.txt";
    Состояние с;
    с.адрес = "localhost:8080/";
    const std::string ожидаемое =
        "if [ ! -f '" + местный + "' ]; then echo dir > '" + итог + ".tmp'; mv '" + итог + ".tmp' '" + итог +
        "'; exit 0; fi\n" + "c=$(curl -g -sS -m 7200 -H @'" + Д + "/заголовок.txt' -X PUT -T '" + местный +
        "' -o '/dev/null' -w '%{http_code}' -- 'http://localhost:8080/api/загрузить?путь=" +
        "%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0%20%D0%B4%D0%BD%D1%8F/it%27s%20%D0%BC%D0%BE%D0%B9%20%D1%84%D0%B0%D0%B9%D0%BB.txt"
        "' 2>/dev/null) || c=000\n" +
        "echo $c > '" + итог + ".tmp'; mv '" + итог + ".tmp' '" + итог + "'\n";
    EXPECT_EQ(скрипт_выгрузки(с, "/рабочий стол/it's мой файл.txt", "папка дня/it's мой файл.txt"), ожидаемое);
}

TEST(Выгрузить, отказано_пока_слот_занят_и_когда_задание_не_пишется) {
    // Slot 4 busy with an upload or with a save of an edit.
    for (int64_t сохранение : {0, 1}) {
        Временный_дом дом;
        подготовить_папки();
        Состояние с;
        с.идёт_загрузка = true;
        с.идёт_сохранение = сохранение;
        с.загружаемое = "первый.txt";
        выгрузить(с, "/tmp/второй.txt");
        EXPECT_EQ(с.сообщение, "Уже идёт загрузка — дождись конца");
        EXPECT_EQ(с.загружаемое, "первый.txt");
        EXPECT_EQ(с.идёт_сохранение, сохранение);
        EXPECT_FALSE(есть_файл(путь_слота(Слот::выгрузка, "sh")));
    }
    // A folder where the job script should go: the job cannot be written.
    Временный_дом дом;
    подготовить_папки();
    std::filesystem::create_directories(путь_слота(Слот::выгрузка, "sh"));
    Состояние с;
    с.токен = "т";
    выгрузить(с, "/tmp/a.txt");
    EXPECT_EQ(с.сообщение, "Не удалось начать загрузку");
    EXPECT_FALSE(с.идёт_загрузка);
    EXPECT_EQ(с.загружаемое, "");
}

TEST(Принять_выгрузку, исход_по_слову) {
    const std::string ДЛИННОЕ = "Годовой отчёт по всем филиалам за 2026 год (итог).pdf";
    struct Случай {
        std::string слово, поиск, сообщение;
        bool снова_список;
    };
    const std::vector<Случай> случаи = {
        {"201", "", "Загружено: Годовой отчёт по всем филиалам за 2026 г…", true},
        {"201", "кот", "Загружено: Годовой отчёт по всем филиалам за 2026 г…", true},
        {"409", "", "Такой файл уже есть на сервере", false},
        {"dir", "", "Папки пока не загружаем — перетащи файл", false},
        {"000", "", "Не удалось загрузить: нет связи с сервером", false},
        {"413", "", "Файл больше 2 ГБ — сервер не принимает", false},
        {"500", "кот", "Не удалось загрузить (код 500)", false},
        {"404", "", "Не удалось загрузить (код 404)", false},
        {"401", "", "", false},  // logged out, the reason on the login screen
    };
    for (const Случай& сл : случаи) {
        Временный_дом дом;
        Ждать_заданий ждать;
        положить_итог(Слот::выгрузка, сл.слово, "{}");
        Состояние с;
        с.адрес = закрытый_адрес();  // the listing asked for again is refused at once
        с.токен = "старый";
        сохранить_настройки(с);
        с.экран = Экран::обзор;
        с.папка = "фото";
        с.поиск = сл.поиск;
        с.страница = 2;
        с.история_назад = "\n";
        с.идёт_загрузка = true;
        с.загружаемое = ДЛИННОЕ;
        с.перерисовать = false;
        исполнить(с, принять_выгрузку(с));
        EXPECT_FALSE(с.идёт_загрузка) << сл.слово;
        EXPECT_TRUE(с.перерисовать) << сл.слово;
        EXPECT_EQ(с.сообщение, сл.сообщение) << сл.слово;
        EXPECT_EQ(с.ждём_список, сл.снова_список) << сл.слово;
        const bool выход = сл.слово == "401";
        EXPECT_EQ(с.экран, выход ? Экран::вход : Экран::обзор) << сл.слово;
        EXPECT_EQ(с.ошибка_входа, выход ? "Сервер не принял токен — введи заново" : "");
        EXPECT_EQ(есть_файл(путь_настроек()), !выход) << сл.слово;
        // The same folder again: the search and the history stay as they were.
        EXPECT_EQ(с.папка, "фото");
        if (!выход) {
            EXPECT_EQ(с.поиск, сл.поиск);
        }
        EXPECT_EQ(с.история_назад, "\n");
        if (сл.снова_список) {
            const std::string скрипт = содержимое(путь_слота(Слот::список, "sh"));
            const bool ищет = скрипт.find("/api/поиск") != std::string::npos;
            EXPECT_EQ(ищет, !сл.поиск.empty()) << скрипт;
            EXPECT_EQ(скрипт.find("'q=кот'") != std::string::npos, !сл.поиск.empty()) << скрипт;
        }
    }
}

TEST(Принять_выгрузку, без_флага_или_слова_ничего_не_делает) {
    Временный_дом дом;
    положить_итог(Слот::выгрузка, "201", "");
    Состояние с;
    с.перерисовать = false;
    исполнить(с, принять_выгрузку(с));  // flag down: the old word is not taken
    EXPECT_EQ(с.сообщение, "");
    EXPECT_FALSE(с.перерисовать);
    EXPECT_FALSE(с.ждём_список);

    std::filesystem::remove(путь_слота(Слот::выгрузка, "done"));
    с.идёт_загрузка = true;
    исполнить(с, принять_выгрузку(с));
    EXPECT_TRUE(с.идёт_загрузка);
    EXPECT_EQ(с.сообщение, "");
}

TEST(Выгрузить, папка_или_пропавший_файл_дают_dir_и_ничего_не_шлют) {
    Временный_дом дом;
    Ждать_заданий ждать;
    подготовить_папки();
    const std::string папка = дом.корень + "/папка 'брошенная'";
    std::filesystem::create_directories(папка);
    // A refused address would end a started curl with "000", not "dir".
    for (const std::string& путь : {папка, дом.корень + "/пропал.txt"}) {
        Состояние с;
        с.адрес = закрытый_адрес();
        с.экран = Экран::обзор;
        выгрузить(с, путь);
        EXPECT_TRUE(с.идёт_загрузка);
        ASSERT_TRUE(дождаться_итога(Слот::выгрузка)) << путь;
        EXPECT_EQ(итог_слота(Слот::выгрузка), "dir") << путь;
        исполнить(с, принять_выгрузку(с));
        EXPECT_EQ(с.сообщение, "Папки пока не загружаем — перетащи файл");
        EXPECT_FALSE(с.ждём_список);
    }
}

TEST(Выгрузить, файл_с_трудным_именем_доходит_целым_а_повтор_даёт_409) {
    Временный_дом дом;
    подготовить_папки();
    Временная_папка корень;
    std::filesystem::create_directories(корень.путь + "/папка дня");
    Запущенный_сервер сервер;
    const int порт = сервер.запустить(корень.путь, ТОКЕН);
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    Ждать_заданий ждать;

    const std::string имя = "мой 'файл' с пробелами.txt";
    const std::string местный = дом.корень + "/рабочий стол $(id)/" + имя;
    std::filesystem::create_directories(дом.корень + "/рабочий стол $(id)");
    const std::string байты = std::string("первая строка\n\0\xff", 27) + std::string(70000, 'x');
    // At the root the remote path is the bare name.
    for (const std::string& папка : {std::string(""), std::string("папка дня")}) {
        const std::string на_сервере = корень.путь + "/" + (папка.empty() ? "" : папка + "/") + имя;
        Состояние с;
        с.адрес = "127.0.0.1:" + std::to_string(порт);
        с.токен = ТОКЕН;
        с.экран = Экран::обзор;
        с.папка = папка;
        записать(местный, байты);
        выгрузить(с, местный);
        EXPECT_EQ(с.сообщение, "Загружаю «мой 'файл' с пробелами.txt» на сервер…");
        EXPECT_EQ(с.загружаемое, имя);
        ASSERT_TRUE(дождаться_итога(Слот::выгрузка)) << папка;
        исполнить(с, принять_выгрузку(с));
        EXPECT_EQ(с.сообщение, "Загружено: " + имя) << папка;
        EXPECT_TRUE(с.ждём_список);
        EXPECT_EQ(содержимое(на_сервере), байты) << папка;
        EXPECT_EQ(дождаться_итога(Слот::список, 15.0), "200");  // the folder listed again, from the same server
        EXPECT_NE(прочитать_ответ(Слот::список, ПРЕДЕЛ_СПИСКА).текст.find(имя), std::string::npos) << папка;

        записать(местный, "другое содержимое");
        выгрузить(с, местный);
        ASSERT_TRUE(дождаться_итога(Слот::выгрузка)) << папка;
        исполнить(с, принять_выгрузку(с));
        EXPECT_EQ(с.сообщение, "Такой файл уже есть на сервере") << папка;
        EXPECT_EQ(содержимое(на_сервере), байты) << папка;
    }
}
