// Downloads into the cache: the job script written out piece by piece, the
// names refused before anything starts, the acceptor's outcomes and progress
// text from hand-written slot files, and real jobs (sh and curl) against
// undra-server and against a scripted loopback server that cuts or stalls a
// reply after its headers.
//
// Every real run happens in a HOME whose path holds a quote, spaces, Cyrillic
// and "$(…)", and with a stand-in for xdg-open first on the PATH that only
// writes down what it was asked to open. The one rule these tests guard: a
// transfer that curl did not finish, or that the server did not answer with
// 200, leaves nothing under the real name, keeps an older cached copy and
// opens nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_loop.h"
#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/download.h"
#include "jobs/slots.h"
#include "tests/jobs_home.h"
#include "tests/loopback.h"
#include "tests/server_fixture.h"
#include "tests/slot_files.h"
#include "toolkit/text.h"

namespace {

const std::string ТОКЕН = "токен-скачивания-7";

// The home's tail as the shell must see it, and as it stands between single
// quotes in a script: each "'" closed, escaped and reopened.
const std::string ХВОСТ = "/дом с 'кавычкой' $(id)";
const std::string ХВОСТ_В_СКРИПТЕ = "/дом с '\\''кавычкой'\\'' $(id)";

// A stand-in for xdg-open: appends its argument to a log and opens nothing.
std::string сделать_открыватель(const std::string& папка, const std::string& журнал) {
    std::filesystem::create_directories(папка);
    const std::string путь = папка + "/xdg-open";
    записать(путь, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + журнал + "'\n");
    std::filesystem::permissions(путь, std::filesystem::perms::owner_all);
    const char* прежний = std::getenv("PATH");
    return папка + ":" + (прежний ? прежний : "/usr/bin:/bin");
}

// Polls the download as the frame loop does, one frame every 20 ms, until its
// flag drops; false when it did not end within 15 s.
bool дождаться_скачивания(Состояние& с, Тексты& строки_правки) {
    for (int i = 0; i < 750 && с.идёт_скачивание; ++i) {
        ++с.кадр;
        довести_скачивание(с, строки_правки);
        if (с.идёт_скачивание) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !с.идёт_скачивание;
}

// One scripted reply per connection on 127.0.0.1: after the request's head it
// sends `начало`, then, when `держать` is set, waits until `отпустить()` or
// the end of the test, sends `конец` and closes.
struct Сценарный_сервер {
    std::string начало, конец;
    bool держать = false;
    int гнездо = -1;
    int порт = 0;
    std::atomic<bool> отпущен{false};
    std::atomic<bool> стоп{false};
    std::thread поток;

    Сценарный_сервер(std::string н, std::string к, bool д)
        : начало(std::move(н)), конец(std::move(к)), держать(д) {
        const Петля петля = слушать_петлю(4);
        EXPECT_EQ(петля.ошибка, "");
        гнездо = петля.гнездо;
        порт = петля.порт;
        поток = std::thread([this] { служить(); });
    }
    ~Сценарный_сервер() {
        стоп = true;
        shutdown(гнездо, SHUT_RDWR);
        close(гнездо);
        поток.join();
    }
    Сценарный_сервер(const Сценарный_сервер&) = delete;
    Сценарный_сервер& operator=(const Сценарный_сервер&) = delete;

    std::string адрес() const { return "127.0.0.1:" + std::to_string(порт); }
    void отпустить() { отпущен = true; }

    void служить() {
        while (!стоп) {
            const int связь = accept(гнездо, nullptr, nullptr);
            if (связь < 0) return;
            прочитать_голову(связь);
            send(связь, начало.data(), начало.size(), MSG_NOSIGNAL);
            while (держать && !отпущен && !стоп) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            send(связь, конец.data(), конец.size(), MSG_NOSIGNAL);
            close(связь);
        }
    }
};

std::string голова_200(size_t длина) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(длина) + "\r\nConnection: close\r\n\r\n";
}

int64_t размер(const std::string& путь) {
    std::error_code ошибка;
    const auto р = std::filesystem::file_size(путь, ошибка);
    return ошибка ? -1 : static_cast<int64_t>(р);
}

// A private HOME with the awkward tail, the xdg-open stand-in on the PATH,
// and a wait in TearDown for a download job still running.
class Скачивание : public ::testing::Test {
protected:
    Временный_дом дом{ХВОСТ};
    std::string журнал_открытий = дом.корень + "/открыто.txt";
    Временный_path путь{сделать_открыватель(дом.корень + "/bin", журнал_открытий)};
    Состояние с;
    Тексты строки_правки;

    void SetUp() override {
        подготовить_папки();
        с.токен = ТОКЕН;
    }
    void TearDown() override {
        if (есть_файл(путь_слота(Слот::скачивание, "sh"))) {
            EXPECT_TRUE(дождаться_итога(Слот::скачивание));
        }
    }
    std::string в_кэше(const std::string& имя) const { return папка_кэша() + "/" + имя; }
    std::string открыто() const { return содержимое(журнал_открытий); }
};

}  // namespace

// --- the script -------------------------------------------------------------

TEST(Скрипт_скачивания, совпадает_с_образцом_для_трёх_целей) {
    Временный_дом дом(ХВОСТ);
    Состояние с;
    с.адрес = "h'st:8080";
    const std::string Д = дом.корень + ХВОСТ_В_СКРИПТЕ + "/.undra-проводник";
    const std::string К = Д + "/кэш";
    const std::string итоговый = К + "/it'\\''s мой файл.txt";
    const std::string частичный = итоговый + ".part";
    const std::string карантин =
        "xattr -w com.apple.quarantine \"0081;$(printf %x $(date +%s));Проводник Ундры;\" '" + итоговый + "'; ";
    const std::string итог = для_оболочки(путь_слота(Слот::скачивание, "done"));
    const std::string строка3 = "echo $c > '" + итог + ".tmp'; mv '" + итог + ".tmp' '" + итог + "'\n";
    struct Случай {
        Цель_скачивания цель;
        int64_t предел;
        std::string шаг;
    };
    const std::vector<Случай> случаи = {
        {Цель_скачивания::правка, 7200,
         "if ! tr -d '\\000' < '" + итоговый + "' | cmp -s - '" + итоговый + "'; then c=bin; fi; "},
        {Цель_скачивания::открыть, 7200,
         "if [ \"$(uname)\" = Darwin ]; then o=open; else o=xdg-open; fi; "
         "if ! command -v $o >/dev/null 2>&1; then c=noopen; elif [ $o = open ]; then " + карантин + "open '" +
             итоговый + "'; else xdg-open '" + итоговый + "' >/dev/null 2>&1; fi; "},
        {Цель_скачивания::сохранить, 2,
         "if [ \"$(uname)\" = Darwin ]; then " + карантин + "open -R '" + итоговый + "'; else xdg-open '" + К +
             "' >/dev/null 2>&1; fi; "},
    };
    for (const Случай& сл : случаи) {
        // A file for the editor is read whole: no more than the editor's
        // 512 KB (1025 blocks of 512 bytes let curl pass it by one block).
        const std::string начало =
            сл.цель == Цель_скачивания::правка
                ? "c=$(trap '' XFSZ; ulimit -f 1025; exec curl -g -sS --max-filesize 524288 -m "
                : "c=$(curl -g -sS -m ";
        const std::string конец =
            сл.цель == Цель_скачивания::правка
                ? "); e=$?\nif [ $e = 63 ] || [ $(wc -c < '" + частичный + "') -gt 524288 ]; then rm -f '" +
                      частичный + "'; c=big; elif [ $e != 0 ]; then c=000; fi\n"
                : ") || c=000\n";
        const std::string ожидаемое =
            начало + std::to_string(сл.предел) + " -H @'" + Д +
            "/заголовок.txt' -G --data-urlencode 'путь=фото 2026/it'\\''s мой файл.txt' -o '" + частичный +
            "' -w '%{http_code}' -- 'http://h'\\''st:8080/api/скачать' 2>/dev/null" + конец +
            "if [ \"$c\" = 200 ]; then mv -f '" + частичный + "' '" + итоговый + "'; " + сл.шаг + "else rm -f '" +
            частичный + "'; fi\n" + строка3;
        EXPECT_EQ(скрипт_скачивания(с, "фото 2026/it's мой файл.txt", "it's мой файл.txt", сл.цель, сл.предел),
                  ожидаемое)
            << int64_t(сл.цель);
    }
}

// --- refusals before anything starts ----------------------------------------

TEST(Скачать, имя_не_файла_отказано_и_ничего_не_начато) {
    Временный_дом дом;
    подготовить_папки();
    for (const std::string& имя : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                   std::string("/"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(годное_имя(имя)) << имя;
        Состояние с;
        скачать(с, "папка/" + имя, имя, 10, Цель_скачивания::открыть);
        EXPECT_TRUE(начинается(с.сообщение, "Нельзя сохранить файл с именем")) << с.сообщение;
        EXPECT_FALSE(с.идёт_скачивание);
        EXPECT_EQ(с.скачиваемое, "");
        EXPECT_FALSE(есть_файл(путь_слота(Слот::скачивание, "sh"))) << имя;
    }
    EXPECT_TRUE(std::filesystem::is_empty(папка_кэша()));
    for (const char* имя : {"...", ".скрытый", "a..b", "it's", "$(id)", "-rf", "пробел в конце "})
        EXPECT_TRUE(годное_имя(имя)) << имя;
}

TEST(Скачать, второе_при_идущем_и_незапущенное_отказаны) {
    Временный_дом дом;
    подготовить_папки();
    Состояние с;
    с.идёт_скачивание = true;
    с.скачиваемое = "первый.bin";
    с.цель_скачивания = Цель_скачивания::открыть;
    скачать(с, "второй.txt", "второй.txt", 5, Цель_скачивания::правка);
    EXPECT_EQ(с.сообщение, "Уже идёт скачивание — дождись конца");
    EXPECT_EQ(с.скачиваемое, "первый.bin");
    EXPECT_EQ(с.цель_скачивания, Цель_скачивания::открыть);
    EXPECT_EQ(с.путь_правки, "");
    EXPECT_FALSE(есть_файл(путь_слота(Слот::скачивание, "sh")));

    // A folder where the job script should go: the job cannot be written.
    std::filesystem::create_directories(путь_слота(Слот::скачивание, "sh"));
    Состояние свободное;
    свободное.токен = "т";
    скачать(свободное, "a.txt", "a.txt", 5, Цель_скачивания::сохранить);
    EXPECT_EQ(свободное.сообщение, "Не удалось начать скачивание");
    EXPECT_FALSE(свободное.идёт_скачивание);
    EXPECT_EQ(свободное.скачиваемое, "");
}

// --- the acceptor from hand-written slot files ------------------------------

TEST(Принять_файл, исход_по_слову_и_цели) {
    const std::string ДЛИННОЕ = "Годовой отчёт по всем филиалам за 2026 год (итог).pdf";
    struct Случай {
        std::string слово;
        Цель_скачивания цель;
        std::string имя, сообщение;
    };
    const std::vector<Случай> случаи = {
        {"bin", Цель_скачивания::правка, "отчёт.txt", "Это не текстовый файл — править его нельзя"},
        {"200", Цель_скачивания::правка, "заметки.txt", ""},  // the editor opens the cached copy
        {"200", Цель_скачивания::сохранить, "отчёт.pdf", "Скачан в ~/.undra-проводник/кэш: отчёт.pdf"},
        {"200", Цель_скачивания::сохранить, ДЛИННОЕ, "Скачан в ~/.undra-проводник/кэш: Годовой отчёт по всем филиал…"},
        {"200", Цель_скачивания::открыть, "отчёт.pdf", "Открываю «отчёт.pdf»"},
        {"200", Цель_скачивания::открыть, ДЛИННОЕ, "Открываю «Годовой отчёт по всем филиалам за 2026 г…»"},
        {"noopen", Цель_скачивания::открыть, "отчёт.pdf", "Не нашёл программу для открытия файлов (xdg-open)"},
        {"000", Цель_скачивания::открыть, "отчёт.pdf", "Не удалось скачать: нет связи с сервером"},
        {"404", Цель_скачивания::сохранить, "отчёт.pdf", "Не удалось скачать (код 404)"},
        {"500", Цель_скачивания::правка, "отчёт.pdf", "Не удалось скачать (код 500)"},
        // cut at the editor's bound: the file grew after it was listed
        {"big", Цель_скачивания::правка, "заметки.txt",
         "Файл больше 512 КБ — править можно только небольшие, остальные скачай"},
        {"big", Цель_скачивания::сохранить, "отчёт.pdf", "Не удалось скачать: ответ сервера слишком большой"},
        {"401", Цель_скачивания::открыть, "отчёт.pdf", ""},  // logged out, the reason on the login screen
    };
    for (const Случай& сл : случаи) {
        Временный_дом дом;
        положить_итог(Слот::скачивание, сл.слово, "");
        записать(папка_кэша() + "/" + сл.имя, "первая\nвторая\n");
        Состояние с;
        Тексты строки;
        с.адрес = "127.0.0.1:9";
        с.токен = "старый";
        сохранить_настройки(с);
        с.экран = Экран::обзор;
        с.идёт_скачивание = true;
        с.перерисовать = false;
        с.скачиваемое = сл.имя;
        с.цель_скачивания = сл.цель;
        довести_скачивание(с, строки);
        EXPECT_FALSE(с.идёт_скачивание) << сл.слово;
        EXPECT_TRUE(с.перерисовать) << сл.слово;
        EXPECT_EQ(с.сообщение, сл.сообщение) << сл.слово << " " << int64_t(сл.цель);
        const bool в_редактор = сл.слово == "200" && сл.цель == Цель_скачивания::правка;
        const bool выход = сл.слово == "401";
        EXPECT_EQ(с.экран, в_редактор ? Экран::правка : выход ? Экран::вход : Экран::обзор) << сл.слово << " " << int64_t(сл.цель);
        EXPECT_EQ(с.ошибка_входа, выход ? "Сервер не принял токен — введи заново" : "");
        EXPECT_EQ(с.токен, выход ? "" : "старый");
        EXPECT_EQ(есть_файл(путь_настроек()), !выход);
        EXPECT_EQ(строки.empty(), !в_редактор);
        if (в_редактор) {
            EXPECT_EQ(с.копия_правки, папка_кэша() + "/" + сл.имя);
        }
    }
}

// The file fetched for editing takes the editor's place before the cache is
// tidied: the copy edited before it, a month old, is no longer kept, while
// the new one is.
TEST(Принять_файл, правка_открывается_до_уборки_кэша) {
    Временный_дом дом;
    положить_итог(Слот::скачивание, "200", "");
    const std::string прежняя = папка_кэша() + "/прежняя.txt";
    const std::string новая = папка_кэша() + "/новая.txt";
    записать(прежняя, "старое\n");
    std::filesystem::last_write_time(
        прежняя, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31));
    записать(новая, "новое\n");
    Состояние с;
    Тексты строки;
    с.экран = Экран::обзор;
    с.копия_правки = прежняя;  // a closed editor leaves its copy named
    с.идёт_скачивание = true;
    с.скачиваемое = "новая.txt";
    с.цель_скачивания = Цель_скачивания::правка;
    довести_скачивание(с, строки);
    EXPECT_EQ(с.экран, Экран::правка);
    EXPECT_EQ(с.копия_правки, новая);
    EXPECT_EQ(строки, Тексты({"новое", ""}));
    EXPECT_FALSE(есть_файл(прежняя));
    EXPECT_TRUE(есть_файл(новая));
}

TEST(Принять_файл, без_флага_или_слова_ничего_не_делает) {
    Временный_дом дом;
    положить_итог(Слот::скачивание, "200", "");
    Состояние с;
    Тексты строки;
    с.перерисовать = false;
    с.скачиваемое = "a.txt";
    довести_скачивание(с, строки);  // flag down: the old word is not taken
    EXPECT_EQ(с.сообщение, "");
    EXPECT_FALSE(с.перерисовать);

    std::filesystem::remove(путь_слота(Слот::скачивание, "done"));
    с.идёт_скачивание = true;
    с.кадр = 11;
    довести_скачивание(с, строки);
    EXPECT_TRUE(с.идёт_скачивание);
    EXPECT_EQ(с.сообщение, "");
}

TEST(Принять_файл, ход_скачивания_каждые_10_кадров_по_размеру_part) {
    struct Случай {
        int64_t есть;  // bytes in the ".part" file; -1: no such file
        int64_t кадр, скачано;
        bool перерисовать;
    };
    const std::vector<Случай> случаи = {
        {1024, 10, 1024, true},
        {1536, 250, 1536, true},
        {1024, 11, 0, false},
        {1024, 15, 0, false},
        {0, 30, 0, false},   // nothing new to show
        {-1, 10, 0, false},  // no ".part" yet
    };
    for (const Случай& сл : случаи) {
        Временный_дом дом;
        подготовить_папки();
        if (сл.есть >= 0)
            записать(папка_кэша() + "/name.part", std::string(static_cast<size_t>(сл.есть), 'x'));
        Состояние с;
        Тексты строки;
        с.идёт_скачивание = true;
        с.скачиваемое = "name";
        с.размер_скачиваемого = 2048;
        с.кадр = сл.кадр;
        с.перерисовать = false;
        с.сообщение = "Папка создана: новая";
        довести_скачивание(с, строки);
        EXPECT_EQ(с.скачано, сл.скачано) << сл.есть << " " << сл.кадр;
        EXPECT_EQ(с.перерисовать, сл.перерисовать) << сл.есть << " " << сл.кадр;
        // The progress is no message: whatever was said stays.
        EXPECT_EQ(с.сообщение, "Папка создана: новая");
        EXPECT_TRUE(с.идёт_скачивание);
    }
}

// --- real jobs against undra-server -----------------------------------------

class Скачивание_с_сервера : public Скачивание {
protected:
    Временная_папка корень;
    Запущенный_сервер сервер;

    void SetUp() override {
        Скачивание::SetUp();
        std::filesystem::create_directories(корень.путь + "/фото 2026");
        const int порт = сервер.запустить(корень.путь, ТОКЕН);
        ASSERT_GT(порт, 0) << сервер.текст_журнала();
        с.адрес = "127.0.0.1:" + std::to_string(порт);
    }
    void на_сервере(const std::string& путь, const std::string& байты) { записать(корень.путь + "/" + путь, байты); }
};

TEST_F(Скачивание_с_сервера, хорошая_передача_заменяет_старую_копию_и_доходит_до_открывателя) {
    const std::string имя = "it's мой файл.txt";
    const std::string байты = std::string("начало\0середина\xff\n", 25) + std::string(5000, 'z');
    на_сервере("фото 2026/" + имя, байты);
    struct Случай {
        Цель_скачивания цель;
        std::string сообщение, открыто;
    };
    const std::vector<Случай> случаи = {
        {Цель_скачивания::открыть, "Открываю «it's мой файл.txt»", в_кэше(имя) + "\n"},
        {Цель_скачивания::сохранить, "Скачан в ~/.undra-проводник/кэш: it's мой файл.txt", папка_кэша() + "\n"},
    };
    for (const Случай& сл : случаи) {
        записать(в_кэше(имя), "старая копия");
        записать(журнал_открытий, "");
        скачать(с, "фото 2026/" + имя, имя, static_cast<int64_t>(байты.size()), сл.цель);
        EXPECT_EQ(с.сообщение, "Скачиваю «it's мой файл.txt»…");
        ASSERT_TRUE(с.идёт_скачивание);
        ASSERT_TRUE(дождаться_скачивания(с, строки_правки));
        EXPECT_EQ(итог_слота(Слот::скачивание), "200");
        EXPECT_EQ(с.сообщение, сл.сообщение);
        EXPECT_EQ(содержимое(в_кэше(имя)), байты);
        EXPECT_FALSE(есть_файл(в_кэше(имя) + ".part"));
        EXPECT_EQ(открыто(), сл.открыто);
    }
}

// Without the platform's opener on the PATH the file still lands in the
// cache, and the client says what is missing instead of "Открываю".
TEST_F(Скачивание_с_сервера, без_открывателя_так_и_говорит) {
    на_сервере("фото 2026/отчёт.pdf", "%PDF-1.4\n");
    Временный_path без_открывателя{папка_утилит(дом.корень + "/bin-без-открывателя", true)};
    скачать(с, "фото 2026/отчёт.pdf", "отчёт.pdf", 9, Цель_скачивания::открыть);
    ASSERT_TRUE(дождаться_скачивания(с, строки_правки));
    EXPECT_EQ(с.сообщение, "Не нашёл программу для открытия файлов (xdg-open)");
    EXPECT_EQ(содержимое(в_кэше("отчёт.pdf")), "%PDF-1.4\n");
    EXPECT_EQ(открыто(), "");
}

TEST_F(Скачивание_с_сервера, ответ_404_оставляет_старую_копию_и_ничего_не_открывает) {
    записать(в_кэше("нет такого.txt"), "старая копия");
    скачать(с, "фото 2026/нет такого.txt", "нет такого.txt", 100, Цель_скачивания::открыть);
    ASSERT_TRUE(дождаться_скачивания(с, строки_правки));
    EXPECT_EQ(с.сообщение, "Не удалось скачать (код 404)");
    EXPECT_EQ(содержимое(в_кэше("нет такого.txt")), "старая копия");
    EXPECT_FALSE(есть_файл(в_кэше("нет такого.txt") + ".part"));
    EXPECT_EQ(открыто(), "");
}

TEST_F(Скачивание_с_сервера, правка_отличает_файл_с_нулём_от_текста) {
    с.экран = Экран::обзор;
    struct Случай {
        std::string имя, байты, слово, сообщение;
        int64_t экран;
    };
    const std::vector<Случай> случаи = {
        {"картинка.txt", std::string("GIF89a\0\0\x01", 9), "bin", "Это не текстовый файл — править его нельзя", 1},
        {"заметки.txt", "строка 1\nстрока 2\n", "200", "", 2},
    };
    for (const Случай& сл : случаи) {
        на_сервере(сл.имя, сл.байты);
        скачать(с, сл.имя, сл.имя, static_cast<int64_t>(сл.байты.size()), Цель_скачивания::правка);
        EXPECT_EQ(с.путь_правки, сл.имя);
        EXPECT_EQ(с.имя_правки, сл.имя);
        ASSERT_TRUE(дождаться_скачивания(с, строки_правки));
        EXPECT_EQ(итог_слота(Слот::скачивание), сл.слово);
        EXPECT_EQ(с.сообщение, сл.сообщение);
        EXPECT_EQ(с.экран, Экран{сл.экран}) << сл.имя;
        EXPECT_EQ(содержимое(в_кэше(сл.имя)), сл.байты);  // stays in the cache either way
        EXPECT_FALSE(есть_файл(в_кэше(сл.имя) + ".part"));
        if (сл.слово == "bin") {
            EXPECT_TRUE(строки_правки.empty());
        } else {
            EXPECT_EQ(с.копия_правки, в_кэше(сл.имя));
            ASSERT_FALSE(строки_правки.empty());
            EXPECT_EQ(строки_правки[0], "строка 1");
        }
    }
    EXPECT_EQ(открыто(), "");
}

// --- real jobs against a server that breaks the reply -----------------------

TEST_F(Скачивание, оборванная_или_застрявшая_передача_не_ложится_под_имя) {
    const std::string тело(2048, 'n');
    struct Случай {
        std::string что;
        std::string начало, конец;
        bool держать;
        int64_t предел;  // 0: started by скачать with its own limit
    };
    const std::vector<Случай> случаи = {
        // Content-Length promises 2048 bytes; 1000 come and the connection closes.
        {"обрыв", голова_200(тело.size()) + тело.substr(0, 1000), "", false, 0},
        // 100 bytes, then silence far past a one-second limit.
        {"застой", голова_200(тело.size()) + тело.substr(0, 100), тело.substr(100), true, 1},
    };
    for (const Случай& сл : случаи) {
        Сценарный_сервер сервер(сл.начало, сл.конец, сл.держать);
        с.адрес = сервер.адрес();
        const std::string имя = "кадр 'один'.bin";
        записать(в_кэше(имя), "старая копия");
        записать(журнал_открытий, "");
        if (сл.предел == 0) {
            скачать(с, имя, имя, static_cast<int64_t>(тело.size()), Цель_скачивания::открыть);
        } else {
            записать_заголовок(с);
            ASSERT_TRUE(запустить_слот(Слот::скачивание, скрипт_скачивания(с, имя, имя, Цель_скачивания::открыть, сл.предел)));
            с.идёт_скачивание = true;
            с.скачиваемое = имя;
            с.размер_скачиваемого = static_cast<int64_t>(тело.size());
            с.цель_скачивания = Цель_скачивания::открыть;
        }
        ASSERT_TRUE(с.идёт_скачивание) << сл.что;
        ASSERT_TRUE(дождаться_скачивания(с, строки_правки)) << сл.что;
        EXPECT_EQ(содержимое(путь_слота(Слот::скачивание, "done")), "000\n") << сл.что;
        EXPECT_EQ(с.сообщение, "Не удалось скачать: нет связи с сервером") << сл.что;
        EXPECT_EQ(содержимое(в_кэше(имя)), "старая копия") << сл.что;
        EXPECT_FALSE(есть_файл(в_кэше(имя) + ".part")) << сл.что;
        EXPECT_EQ(открыто(), "") << сл.что;
    }
}

TEST_F(Скачивание, идущее_показывает_ход_отказывает_второму_и_кончается_как_обычно) {
    // curl writes through a buffer of a few KB, so the ".part" file lags the
    // 1,29 MB sent by at most that much: it reads 1,2 MB once it passes 1,2 MB.
    const std::string тело(2 << 20, 'q');
    const size_t послано = (1 << 20) + 300 * 1024;
    Сценарный_сервер сервер(голова_200(тело.size()) + тело.substr(0, послано), тело.substr(послано), true);
    с.адрес = сервер.адрес();
    скачать(с, "первый.bin", "первый.bin", 2 << 20, Цель_скачивания::сохранить);
    ASSERT_TRUE(с.идёт_скачивание);
    скачать(с, "второй.bin", "второй.bin", 10, Цель_скачивания::открыть);
    EXPECT_EQ(с.сообщение, "Уже идёт скачивание — дождись конца");
    EXPECT_EQ(с.скачиваемое, "первый.bin");
    EXPECT_EQ(с.цель_скачивания, Цель_скачивания::сохранить);

    // The server holds the rest back until the test lets it go.
    const std::string частичный = в_кэше("первый.bin.part");
    for (int i = 0; i < 750 && размер(частичный) < 1258292; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(размер(частичный), 1258292);
    с.кадр = 40;
    довести_скачивание(с, строки_правки);
    EXPECT_GE(с.скачано, 1258292);
    EXPECT_LT(с.скачано, 2 << 20);
    EXPECT_EQ(с.сообщение, "Уже идёт скачивание — дождись конца");
    EXPECT_FALSE(есть_файл(в_кэше("первый.bin")));

    сервер.отпустить();
    ASSERT_TRUE(дождаться_скачивания(с, строки_правки));
    EXPECT_EQ(с.сообщение, "Скачан в ~/.undra-проводник/кэш: первый.bin");
    EXPECT_EQ(содержимое(в_кэше("первый.bin")), тело);
    EXPECT_FALSE(есть_файл(частичный));
    EXPECT_FALSE(есть_файл(в_кэше("второй.bin")));
    EXPECT_EQ(открыто(), папка_кэша() + "\n");
}
