// Saving edits: the lines joined back into the file's bytes, the save job's
// script written out piece by piece, the refusals that send nothing (slot
// busy, a save file that cannot be written whole, a job that cannot start),
// the save branch of the upload acceptor from hand-written status words, and
// whole saves against a real undra-server: a file downloaded for editing,
// edited and saved replaces the server's copy byte for byte, and a save
// against the stopped server keeps the edits marked unsaved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/state.h"
#include "editor/buffer.h"
#include "editor/save.h"
#include "jobs/data_folder.h"
#include "jobs/download.h"
#include "jobs/slots.h"
#include "jobs/upload.h"
#include "tests/jobs_home.h"
#include "tests/server_fixture.h"
#include "tests/slot_files.h"

namespace {

const std::string ТОКЕН = "токен-правки-5";
const std::string ИМЯ = "заметки.txt";
const std::string ДЛИННОЕ = "Протокол заседания совета директоров от марта.txt";

// The jobs a test started (saves, the listing after one) end before its HOME goes.
void дождаться_заданий() {
    for (Слот слот : {Слот::список, Слот::скачивание, Слот::выгрузка})
        if (есть_файл(путь_слота(слот, "sh"))) {
            EXPECT_TRUE(дождаться_итога(слот)) << int64_t(слот);
        }
}

// The editor open on a cached copy holding these bytes, as after a download;
// its requests go to a port on which nothing listens.
void открыть_копию(Состояние& с, Тексты& строки, const std::string& байты,
                   const std::string& имя = ИМЯ) {
    подготовить_папки();
    с.адрес = закрытый_адрес();
    с.токен = ТОКЕН;
    const std::string копия = папка_кэша() + "/" + имя;
    записать(копия, байты);
    с.экран = Экран::обзор;
    с.путь_правки = "docs/" + имя;
    с.имя_правки = имя;
    открыть_редактор(с, строки, копия);
    ASSERT_EQ(с.экран, Экран::правка);
}

// The editor open on an edited ДЛИННОЕ in the folder "docs", its save started.
void начать_сохранение(Состояние& с, Тексты& строки) {
    с.папка = "docs";
    открыть_копию(с, строки, "abc", ДЛИННОЕ);
    вставить_в_правку(с, строки, "x");
    ASSERT_TRUE(сохранить_правку(с, строки));
}

// A file-size limit for the test process, as a disk that fills up mid-write:
// writes past it fail (EFBIG) instead of killing the process.
struct Предел_файла {
    rlimit прежний{};
    explicit Предел_файла(rlim_t байт) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &прежний);
        rlimit новый = прежний;
        новый.rlim_cur = байт;
        setrlimit(RLIMIT_FSIZE, &новый);
    }
    ~Предел_файла() { setrlimit(RLIMIT_FSIZE, &прежний); }
    Предел_файла(const Предел_файла&) = delete;
    Предел_файла& operator=(const Предел_файла&) = delete;
};

}  // namespace

// --- the save file's bytes ----------------------------------------------------------

TEST(Текст_правки, строки_и_концы_строк) {
    struct Случай {
        Тексты строки;
        int64_t crlf;
        std::string байты;
    };
    const std::vector<Случай> случаи = {
        {{"a", "b", ""}, 0, "a\nb\n"},
        {{""}, 0, ""},
        {{""}, 1, ""},
        {{"", ""}, 0, "\n"},
        {{"a", "b", ""}, 1, "a\r\nb\r\n"},
        {{"a", "b"}, 1, "a\r\nb"},
        {{"x\ty", "\t"}, 0, "x\ty\n\t"},
        {{"a\r", "b\x01"}, 0, "a\r\nb\x01"},
        {{"ёж"}, 1, "ёж"},
    };
    for (const Случай& сл : случаи)
        EXPECT_EQ(текст_правки(сл.строки, сл.crlf), сл.байты) << testing::PrintToString(сл.байты);
}

TEST(Текст_правки, открытый_файл_сохраняется_как_был) {
    struct Случай {
        std::string было, станет;
    };
    const std::vector<Случай> случаи = {
        {"a\nb\n", "a\nb\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb\nc\r", "a\rb\nc\r"},              // stray CRs of an LF file stay
        {"", ""},
        {"\n", "\n"},
        {"\t\x01\x1b[0m\xff\xfe\n\xd0", "\t\x01\x1b[0m\xff\xfe\n\xd0"},  // not UTF-8, control bytes
        {"x\r\ny\nz", "x\r\ny\r\nz"},            // mixed: CR LF everywhere
        {std::string(524288, 'w'), std::string(524288, 'w')},  // one line of 512 KB
    };
    Временный_дом дом;
    for (const Случай& сл : случаи) {
        Состояние с;
        Тексты строки;
        открыть_копию(с, строки, сл.было);
        EXPECT_EQ(текст_правки(строки, с.возврат_каретки), сл.станет)
            << testing::PrintToString(сл.было);
    }
}

// --- the job script -------------------------------------------------------------------

TEST(Скрипт_сохранения, совпадает_с_образцом) {
    Временный_дом дом("/дом с 'кавычкой'");
    const std::string Д = дом.корень + "/дом с '\\''кавычкой'\\''/.undra-проводник";
    const std::string итог = для_оболочки(путь_слота(Слот::выгрузка, "done"));
    Состояние с;
    с.адрес = "localhost:8080/";
    с.путь_правки = "docs/мой файл's.txt";
    const std::vector<std::string> куски = {
        "c=",
        "$",
        "(curl -g -sS -m 600 -H @'",
        Д + "/заголовок.txt",
        "' -X PUT -T '",
        Д + "/кэш/мой файл'\\''s.txt.save",
        // The reply is not read, so not kept; a save curl did not finish failed.
        "' -o '/dev/null' -w '%{http_code}' -- '",
        "http://localhost:8080/api/загрузить?перезаписать=1&путь="
        "docs/%D0%BC%D0%BE%D0%B9%20%D1%84%D0%B0%D0%B9%D0%BB%27s.txt",
        "' 2>/dev/null) || c=000\n",
        "echo ",
        "$",
        "c > '",
        итог,
        ".tmp'; mv '",
        итог,
        ".tmp' '",
        итог,
        "'\n",
    };
    std::string ожидаемое;
    for (const std::string& кусок : куски) ожидаемое += кусок;
    EXPECT_EQ(скрипт_сохранения(с, дом.путь + "/.undra-проводник/кэш/мой файл's.txt.save"),
              ожидаемое);
}

// --- starting a save ----------------------------------------------------------------------

TEST(Сохранить_правку, начатое_сохранение) {
    Временный_дом дом;
    Состояние с;
    Тексты строки;
    открыть_копию(с, строки, "a\r\nb\r\n", ДЛИННОЕ);
    вставить_в_правку(с, строки, "ё\tж");
    ASSERT_TRUE(сохранить_правку(с, строки));
    const std::string файл = папка_кэша() + "/" + ДЛИННОЕ + ".save";
    EXPECT_EQ(содержимое(файл), "ё\tжa\r\nb\r\n");
    EXPECT_FALSE(есть_файл(файл + ".tmp"));
    EXPECT_EQ(содержимое(папка_кэша() + "/" + ДЛИННОЕ), "a\r\nb\r\n");  // the copy stays
    EXPECT_TRUE(с.идёт_загрузка);
    EXPECT_TRUE(с.идёт_сохранение);
    EXPECT_EQ(с.загружаемое, ДЛИННОЕ);
    EXPECT_EQ(с.сообщение, "Сохраняю «Протокол заседания совета дире…»…");
    EXPECT_EQ(содержимое(путь_слота(Слот::выгрузка, "sh")), скрипт_сохранения(с, файл));
    EXPECT_NE(содержимое(путь_заголовка()).find(ТОКЕН), std::string::npos);
    EXPECT_TRUE(с.изменено);
    EXPECT_EQ(с.экран, Экран::правка);

    // A second save while the first runs is refused and writes nothing.
    записать(файл, "прежнее");
    вставить_в_правку(с, строки, "z");
    EXPECT_FALSE(сохранить_правку(с, строки));
    EXPECT_EQ(с.сообщение, "Идёт другая загрузка — подожди");
    EXPECT_EQ(содержимое(файл), "прежнее");

    ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
    исполнить(с, принять_выгрузку(с));
    EXPECT_EQ(с.сообщение, "Не сохранилось: нет связи с сервером");
    EXPECT_TRUE(с.изменено);
    EXPECT_FALSE(с.идёт_загрузка);
    EXPECT_FALSE(с.идёт_сохранение);
}

TEST(Сохранить_правку, отказы_ничего_не_шлют) {
    struct Случай {
        const char* что;
        std::function<void(Состояние&, const std::string& файл)> помеха;
        const char* сообщение;
        bool старое_цело;  // the last save file is left as it was
    };
    const char* НЕ_ЗАПИСАЛСЯ = "Не сохранилось: файл правки не записался на этом компьютере";
    const std::vector<Случай> случаи = {
        {"slot busy", [](Состояние& с, const std::string&) { с.идёт_загрузка = true; },
         "Идёт другая загрузка — подожди", true},
        {"a folder where the temporary file goes",
         [](Состояние&, const std::string& файл) { std::filesystem::create_directory(файл + ".tmp"); },
         НЕ_ЗАПИСАЛСЯ, true},
        {"the cache folder removed",
         [](Состояние&, const std::string&) {
             std::filesystem::remove_all(папка_кэша());
         },
         НЕ_ЗАПИСАЛСЯ, false},
        {"the job script cannot be written",
         [](Состояние&, const std::string&) {
             std::filesystem::create_directory(путь_слота(Слот::выгрузка, "sh"));
         },
         "Не удалось начать сохранение", false},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        Временный_дом дом;
        Состояние с;
        Тексты строки;
        открыть_копию(с, строки, "abc\n");
        вставить_в_правку(с, строки, "ж");
        const std::string файл = папка_кэша() + "/" + ИМЯ + ".save";
        записать(файл, "прежнее");
        сл.помеха(с, файл);
        const bool занят = с.идёт_загрузка;
        EXPECT_FALSE(сохранить_правку(с, строки));
        EXPECT_EQ(с.сообщение, сл.сообщение);
        EXPECT_TRUE(с.изменено);
        EXPECT_EQ(с.идёт_загрузка, занят);
        EXPECT_FALSE(с.идёт_сохранение);
        EXPECT_EQ(с.загружаемое, "");
        EXPECT_FALSE(std::filesystem::is_regular_file(путь_слота(Слот::выгрузка, "sh")));
        if (сл.старое_цело) { EXPECT_EQ(содержимое(файл), "прежнее"); }
        else if (есть_файл(файл)) { EXPECT_EQ(содержимое(файл), "жabc\n"); }
    }
}

TEST(Сохранить_правку, полный_диск_не_оставляет_половины) {
    Временный_дом дом;
    Состояние с;
    Тексты строки;
    открыть_копию(с, строки, "");
    const std::string файл = папка_кэша() + "/" + ИМЯ + ".save";
    записать(файл, "прежнее");
    вставить_в_правку(с, строки, std::string(100000, 'x'));
    bool начато = true;
    {
        const Предел_файла предел(4096);
        начато = сохранить_правку(с, строки);
    }
    EXPECT_FALSE(начато);
    EXPECT_EQ(с.сообщение, "Не сохранилось: файл правки не записался на этом компьютере");
    EXPECT_EQ(содержимое(файл), "прежнее");
    EXPECT_FALSE(есть_файл(файл + ".tmp"));
    EXPECT_FALSE(есть_файл(путь_слота(Слот::выгрузка, "sh")));
    EXPECT_TRUE(с.изменено);
    EXPECT_FALSE(с.идёт_загрузка);
}

// --- the save's outcome -------------------------------------------------------------------

TEST(Принять_выгрузку, исход_сохранения_по_слову) {
    struct Случай {
        std::string слово;
        int64_t экран;
        bool правка_после;  // the text changed again while the save ran
        bool изменено;
        std::string сообщение;
    };
    const std::string СОХРАНЕНО = "Сохранено: Протокол заседания совета директоров от …";
    const std::vector<Случай> случаи = {
        {"201", 2, false, false, СОХРАНЕНО},
        {"201", 2, true, true, СОХРАНЕНО},
        {"201", 1, false, false, СОХРАНЕНО},  // closed by "Сохранить и закрыть"
        {"200", 2, false, true, "Не сохранилось (код 200)"},
        {"409", 2, false, true, "Не сохранилось (код 409)"},
        {"500", 2, false, true, "Не сохранилось (код 500)"},
        {"000", 2, false, true, "Не сохранилось: нет связи с сервером"},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.слово + (сл.правка_после ? " after a further edit" : "") +
                     (Экран{сл.экран} == Экран::обзор ? " in the browser" : ""));
        Временный_дом дом;
        Состояние с;
        Тексты строки;
        начать_сохранение(с, строки);
        if (сл.правка_после) удалить_вперёд(с, строки);
        if (Экран{сл.экран} == Экран::обзор) {
            с.изменено = false;
            закрыть_редактор(с, строки);
            ASSERT_TRUE(дождаться_итога(Слот::список));
            std::filesystem::remove(путь_слота(Слот::список, "sh"));
            с.ждём_список = false;
        }
        // The refused job has ended; its word is replaced by the case's.
        ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
        положить_итог(Слот::выгрузка, сл.слово, "");
        с.перерисовать = false;
        исполнить(с, принять_выгрузку(с));
        EXPECT_FALSE(с.идёт_загрузка);
        EXPECT_FALSE(с.идёт_сохранение);
        EXPECT_TRUE(с.перерисовать);
        EXPECT_EQ(с.изменено, сл.изменено);
        EXPECT_EQ(с.сообщение, сл.сообщение);
        EXPECT_EQ(с.экран, Экран{сл.экран});
        // Only a confirmed save seen from the browser lists its folder again.
        const bool список = сл.слово == "201" && Экран{сл.экран} == Экран::обзор;
        EXPECT_EQ(есть_файл(путь_слота(Слот::список, "sh")), список);
        if (список) { EXPECT_NE(содержимое(путь_слота(Слот::список, "sh")).find("docs"), std::string::npos); }
        дождаться_заданий();
    }
}

// A save still running when its editor closes and another file opens ends
// as that save: its own words and name, the new file's edits and status line
// untouched, and its "Сохранить и закрыть" closes nothing it did not save.
TEST(Принять_выгрузку, сохранение_пережившее_свой_редактор) {
    for (const bool закрыть_после : {false, true}) {
        SCOPED_TRACE(закрыть_после ? "with a close pending" : "plain save");
        Временный_дом дом;
        Состояние с;
        Тексты строки;
        начать_сохранение(с, строки);
        if (закрыть_после) с.после_сохранения = После_сохранения::закрыть;
        с.изменено = false;
        закрыть_редактор(с, строки);
        ASSERT_TRUE(дождаться_итога(Слот::список));
        std::filesystem::remove(путь_слота(Слот::список, "sh"));
        с.ждём_список = false;
        открыть_копию(с, строки, "другой", "другой.txt");
        вставить_в_правку(с, строки, "y");
        покой_редактора(с, строки);
        const std::string статус = с.строка_статуса;
        ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
        положить_итог(Слот::выгрузка, "201", "");
        исполнить(с, принять_выгрузку(с));
        EXPECT_EQ(с.сообщение, "Сохранено: Протокол заседания совета директоров от …");
        EXPECT_FALSE(с.идёт_сохранение);
        EXPECT_TRUE(с.изменено);  // the open file's edits are not saved
        EXPECT_EQ(с.экран, Экран::правка);
        EXPECT_EQ(с.строка_статуса, статус);
        EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "sh")));
        с.изменено = false;  // even with nothing unsaved the other file stays open
        EXPECT_EQ(довести_сохранение(с, строки), 0);
        EXPECT_EQ(с.экран, Экран::правка);
        EXPECT_EQ(строки, Тексты{"yдругой"});
        дождаться_заданий();
    }
}

TEST(Принять_выгрузку, отказ_в_токене_при_сохранении_выводит_из_сервера) {
    Временный_дом дом;
    Состояние с;
    Тексты строки;
    открыть_копию(с, строки, "abc");
    сохранить_настройки(с);
    ASSERT_TRUE(есть_файл(путь_настроек()));
    вставить_в_правку(с, строки, "x");
    ASSERT_TRUE(сохранить_правку(с, строки));
    ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
    положить_итог(Слот::выгрузка, "401", "");
    исполнить(с, принять_выгрузку(с));
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.ошибка_входа, "Сервер не принял токен — введи заново");
    EXPECT_FALSE(с.идёт_сохранение);
    EXPECT_FALSE(есть_файл(путь_настроек()));
}

// --- against a real server ------------------------------------------------------------------

TEST(Сохранение_на_сервере, файл_заменяется_байт_в_байт) {
    Временный_дом дом;
    подготовить_папки();
    Временная_папка корень;
    std::filesystem::create_directories(корень.путь + "/docs");
    Запущенный_сервер сервер;
    const int порт = сервер.запустить(корень.путь, ТОКЕН);
    ASSERT_GT(порт, 0) << сервер.текст_журнала();

    struct Случай {
        std::string имя, было;
        std::function<void(Состояние&, Тексты&)> правка;
        std::string станет;
    };
    const std::vector<Случай> случаи = {
        {"окна 'crlf'.txt", "первая\r\nвторая\r\n",
         [](Состояние& с, Тексты& строки) {
             курсор_в(с, строки, 0, 100);
             вставить_в_правку(с, строки, " ёж и hedgehog");
             курсор_в(с, строки, 1, 3);
             вставить_в_правку(с, строки, "раз\nдва\r\n");
         },
         "первая ёж и hedgehog\r\nвтораз\r\nдва\r\nрая\r\n"},
        {"stray cr.txt", "a\rb\nc\n",
         [](Состояние& с, Тексты& строки) {
             курсор_в(с, строки, 0, 3);
             вставить_в_правку(с, строки, "X");
         },
         "a\rbX\nc\n"},
        {"без конца.txt", "строка без конца",
         [](Состояние& с, Тексты& строки) {
             курсор_в(с, строки, 0, 0);
             удалить_вперёд(с, строки);
         },
         "трока без конца"},
        {"нетекст.bin", "\xff\xfe\x01\t\x1b[0m\n\xd0",
         [](Состояние& с, Тексты& строки) {
             курсор_в(с, строки, 1, 1);
             вставить_в_правку(с, строки, "\n");
             удалить_назад(с, строки);
         },
         "\xff\xfe\x01\t\x1b[0m\n\xd0"},
        {"опустошить.txt", "всё\nуйдёт\n",
         [](Состояние& с, Тексты& строки) {
             while (строки.size() > 1 || !строки[0].empty()) {
                 курсор_в(с, строки, 100, 100);
                 удалить_назад(с, строки);
             }
         },
         ""},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.имя);
        const std::string на_сервере = корень.путь + "/docs/" + сл.имя;
        записать(на_сервере, сл.было);
        Состояние с;
        с.адрес = "127.0.0.1:" + std::to_string(порт);
        с.токен = ТОКЕН;
        с.экран = Экран::обзор;
        с.папка = "docs";
        Тексты строки;
        скачать(с, "docs/" + сл.имя, сл.имя, int64_t(сл.было.size()), Цель_скачивания::правка);
        ASSERT_TRUE(дождаться_итога(Слот::скачивание));
        довести_скачивание(с, строки);
        ASSERT_EQ(с.экран, Экран::правка) << с.сообщение;
        сл.правка(с, строки);
        ASSERT_TRUE(с.изменено);
        ASSERT_TRUE(сохранить_правку(с, строки));
        ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
        исполнить(с, принять_выгрузку(с));
        EXPECT_EQ(с.сообщение, "Сохранено: " + сл.имя);
        EXPECT_FALSE(с.изменено);
        EXPECT_EQ(содержимое(на_сервере), сл.станет);
    }

    // With the server gone the edits stay marked unsaved and its copy stays.
    const std::string на_сервере = корень.путь + "/docs/" + случаи[1].имя;
    сервер.остановить();
    Состояние с;
    Тексты строки;
    открыть_копию(с, строки, "a\rbX\nc\n", случаи[1].имя);
    с.адрес = "127.0.0.1:" + std::to_string(порт);
    вставить_в_правку(с, строки, "потом ");
    ASSERT_TRUE(сохранить_правку(с, строки));
    ASSERT_TRUE(дождаться_итога(Слот::выгрузка));
    исполнить(с, принять_выгрузку(с));
    EXPECT_EQ(с.сообщение, "Не сохранилось: нет связи с сервером");
    EXPECT_TRUE(с.изменено);
    EXPECT_EQ(с.экран, Экран::правка);
    EXPECT_EQ(содержимое(на_сервере), "a\rbX\nc\n");
    дождаться_заданий();
}
