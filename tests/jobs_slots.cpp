// Job slots without a server: the script text of the three GET requests,
// the three result readers, starting and replacing jobs, and what happens
// when curl cannot be found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/instance.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "tests/jobs_home.h"

namespace {

// A slot script that writes its status word the way every job does.
std::string сообщить(Слот слот, const std::string& слово) {
    // The word goes to a .tmp file first and is renamed into place. An empty "done" file reads as
    // "000", so a reader polling between the creation of the file and the echo would otherwise
    // take that for the result. The word is left unquoted so that a caller may pass "$c" and have
    // the shell expand it; the path gets no escaping, so this helper needs a home path without a
    // quote.
    const std::string итог = путь_слота(слот, "done");
    return "echo " + слово + " > '" + итог + ".tmp'; mv '" + итог + ".tmp' '" + итог + "'\n";
}

}  // namespace

TEST(Скрипт_запроса, совпадает_с_образцом_байт_в_байт) {
    // The home path holds a quote, so every quoted path shows its escape.
    Временный_дом дом("/д'м");
    подготовить_папки();
    // Spelled out by hand, unlike the next path, so the escape itself is pinned: each quote
    // becomes '\'' (close, escaped quote, reopen). The text is still without its outer quotes,
    // which the expected commands add.
    const std::string Д = дом.корень + "/д'\\''м/.undra-проводник";
    const std::string З = для_оболочки(папка_задач());
    // A listing may hold 8 MiB, the server facts 64 KiB; a reply curl did
    // not finish counts as none: c=000.
    const auto хвост = [&](int слот, const std::string& предел) {
        const std::string н = З + "/задача" + std::to_string(слот);
        // Size is judged before the general failure, because a curl stopped by the file size limit
        // also exits non-zero and would otherwise end as 000 instead of big. Exit code 63 is
        // curl's own refusal of a too large reply; wc catches a file that outgrew the limit under
        // another code. With no .out file the size test counts as false and the elif decides. If
        // neither branch is taken, c keeps the HTTP code curl printed.
        return " 2>'" + н + ".err'); e=$?\nif [ $e = 63 ] || [ $(wc -c < '" + н + ".out') -gt " + предел +
               " ]; then rm -f '" + н + ".out'; c=big; elif [ $e != 0 ]; then c=000; fi\necho $c > '" + н +
               ".done.tmp'; mv '" + н + ".done.tmp' '" + н + ".done'\n";
    };
    // The body goes to the file and only the status code to standard output, which is what
    // c=$(...) captures. The -- ends the options, so whatever follows is taken as the address.
    const std::string конец1 = "-o '" + З + "/задача1.out' -w '%{http_code}' -- ";
    const std::string хвост1 = хвост(1, "8388608");
    const std::string хвост2 = хвост(2, "65536");
    // ulimit -f counts blocks of 512 bytes: 16384 blocks are exactly 8388608 bytes, and the one
    // extra block lets an oversized file pass the limit so that the -gt test can see it. Ignoring
    // XFSZ, which survives exec, turns hitting the limit into a failed write rather than a killed
    // curl.
    const std::string начало1 = "c=$(trap '' XFSZ; ulimit -f 16385; exec curl -g -sS --max-filesize 8388608 -m ";
    // The same arithmetic for the small reply: 128 blocks make 65536 bytes, plus one block over.
    const std::string начало2 = "c=$(trap '' XFSZ; ulimit -f 129; exec curl -g -sS --max-filesize 65536 -m ";
    // curl reads the header from a file, so the token stays out of the script and the command
    // line. -G moves the encoded fields into the query string of a GET.
    const std::string заголовок = " -H @'" + Д + "/заголовок.txt' -G ";
    struct Случай {
        std::string адрес, конечная, путь, поиск;
        int64_t страница, сортировка;
        Слот слот;
        int64_t предел;
        std::string ожидаемое;
    };
    // The cases cover the scheme (http for the three bare addresses with a port, https for the one
    // without), the trimming of spaces and trailing slashes, and the fields of each endpoint. A
    // search sends q and the page but neither format nor sort, even with sort 2 set. The server
    // facts ignore search, page and sort, and send the path only when it is not empty.
    const std::vector<Случай> случаи = {
        {"localhost:8080", "/api/файлы", "", "", 0, 0, Слот::список, 10,
         начало1 + "10" + заголовок +
             "--data-urlencode 'путь=' --data-urlencode 'формат=2' --data-urlencode 'стр=0' "
             "--data-urlencode 'сорт=0' " +
             конец1 + "'http://localhost:8080/api/файлы'" + хвост1},
        {" https://example.org/// ", "/api/файлы", "фото/it's мой $(id)", "", 3, 5, Слот::список, 10,
         начало1 + "10" + заголовок +
             "--data-urlencode 'путь=фото/it'\\''s мой $(id)' --data-urlencode 'формат=2' "
             "--data-urlencode 'стр=3' --data-urlencode 'сорт=5' " +
             конец1 + "'https://example.org/api/файлы'" + хвост1},
        {"127.0.0.1:9", "/api/поиск", "", "о'к `x`\n", 7, 2, Слот::список, 40,
         начало1 + "40" + заголовок +
             "--data-urlencode 'путь=' --data-urlencode 'q=о'\\''к `x`\n' --data-urlencode 'стр=7' " + конец1 +
             "'http://127.0.0.1:9/api/поиск'" + хвост1},
        {"files.example.org", "/api/сервер", "", "не для сервера", 1, 1, Слот::сведения, 8,
         начало2 + "8" + заголовок + "-o '" + З + "/задача2.out' -w '%{http_code}' -- " +
             "'https://files.example.org/api/сервер'" + хвост2},
        {"h'x:1", "/api/сервер", "п", "", 0, 0, Слот::сведения, 8,
         начало2 + "8" + заголовок + "--data-urlencode 'путь=п' -o '" + З + "/задача2.out' -w '%{http_code}' -- " +
             "'http://h'\\''x:1/api/сервер'" + хвост2},
    };
    for (const Случай& с : случаи) {
        Состояние состояние;
        состояние.адрес = с.адрес;
        состояние.поиск = с.поиск;
        состояние.страница = с.страница;
        состояние.сортировка = Сортировка{с.сортировка};
        // The path is passed as an argument and состояние.папка stays empty, so the expected path
        // can come only from that argument.
        EXPECT_EQ(скрипт_запроса(состояние, с.конечная, с.путь, с.слот, с.предел), с.ожидаемое) << с.конечная;
    }
}

TEST(Итог_слота, слово_без_краёв_пусто_пока_файла_нет) {
    Временный_дом дом;
    подготовить_папки();
    // No file means the job has not finished, which callers must be able to tell from a finished
    // job without a word, read as "000" below.
    EXPECT_EQ(итог_слота(Слот::список), "");
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"200\n", "200"}, {"000\n", "000"}, {" 404 \r\n", "404"}, {"bin\n", "bin"},
        // A finished job that printed no word (curl could not be run).
        {"\n", "000"}, {"", "000"},
    };
    for (const auto& [файл, слово] : случаи) {
        записать(путь_слота(Слот::список, "done"), файл);
        EXPECT_EQ(итог_слота(Слот::список), слово) << файл;
    }
}

TEST(Причина_сбоя, первая_строка_без_приставки_curl) {
    Временный_дом дом;
    подготовить_папки();
    EXPECT_EQ(причина_сбоя(Слот::список), "");
    // The text is trimmed, cut at its first line end, and then loses the prefix "curl: " with its
    // space. In the second case the leading blank line and indent go first, so the (28) line
    // counts as the first and the (2) line is dropped.
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"curl: (7) Failed to connect to 127.0.0.1 port 1\n", "(7) Failed to connect to 127.0.0.1 port 1"},
        {"\n  curl: (28) Operation timed out\ncurl: (2) second\n", "(28) Operation timed out"},
        {"sh: 1: curl: not found\n", "sh: 1: curl: not found"},
        {"curl:(6) no space after the colon", "curl:(6) no space after the colon"},
        {"curl: ", "curl:"},  // trimmed first, so no prefix is left to drop
        {"", ""},
    };
    for (const auto& [файл, причина] : случаи) {
        записать(путь_слота(Слот::список, "err"), файл);
        EXPECT_EQ(причина_сбоя(Слот::список), причина) << файл;
    }
}

TEST(Прочитать_ответ, весь_файл_байт_в_байт) {
    Временный_дом дом;
    подготовить_папки();
    EXPECT_EQ(прочитать_ответ(Слот::сведения, ПРЕДЕЛ_СПИСКА).текст, "");
    std::string тело = "СПИСОК1";
    // Appended as a single char because a zero byte inside a string literal would end the text
    // there. A reader that treats the file as a C string would return only the first 13 bytes.
    тело += '\0';
    тело += std::string(200000, 'z') + "конец";
    записать(путь_слота(Слот::сведения, "out"), тело);
    EXPECT_EQ(прочитать_ответ(Слот::сведения, ПРЕДЕЛ_СПИСКА).текст, тело);
}

TEST(Запустить_слот, запускает_и_убирает_прежний_итог) {
    Временный_дом дом;
    подготовить_папки();
    // Stands in for the result of an earlier job; were it left in place, the wait for the new job
    // would return 200 at once.
    записать(путь_слота(Слот::скачивание, "done"), "200\n");
    // The sleep keeps the new word from arriving before the next check, so an empty result there
    // shows that the old file was removed within the call itself.
    ASSERT_TRUE(запустить_слот(Слот::скачивание, "sleep 1\n" + сообщить(Слот::скачивание, "201")));
    // The word of the slot's earlier job is gone before the new job starts.
    EXPECT_EQ(итог_слота(Слот::скачивание), "");
    EXPECT_EQ(содержимое(путь_слота(Слот::скачивание, "sh")), "sleep 1\n" + сообщить(Слот::скачивание, "201"));
    EXPECT_EQ(дождаться_итога(Слот::скачивание, 5), "201");
}

TEST(Запустить_слот, без_папки_данных_ничего_не_запускает) {
    Временный_дом дом;  // the data folder was never prepared
    EXPECT_FALSE(запустить_слот(Слот::список, сообщить(Слот::список, "200")));
    // The failed start must not create the folder as a side effect either.
    EXPECT_FALSE(есть_файл(папка_данных()));
}

TEST(Запустить_слот, новое_задание_останавливает_прежнее_со_всеми_его_процессами) {
    Временный_дом дом;
    подготовить_папки();
    const std::string ответ = путь_слота(Слот::список, "out");
    // The earlier job writes its reply from a child process, as curl does.
    const std::string начато = дом.путь + "/начато";
    // The command substitution runs in a child shell. If only the outer shell were stopped, that
    // child would live on and write its old reply over the new one a second later.
    const std::string медленное = "c=$(: > '" + начато + "'; sleep 1; echo старое > '" + ответ + "'; echo 111)\n" +
                                  сообщить(Слот::список, "$c");
    ASSERT_TRUE(запустить_слот(Слот::список, медленное));
    // Waits up to 5 seconds (250 times 20 ms) for the child to be running. Replacing the job
    // earlier could stop it before the child exists, and the test would prove nothing.
    for (int i = 0; i < 250 && !есть_файл(начато); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(есть_файл(начато));
    ASSERT_TRUE(запустить_слот(Слот::список, "echo новое > '" + ответ + "'\n" + сообщить(Слот::список, "222")));
    EXPECT_EQ(дождаться_итога(Слот::список, 5), "222");
    // Longer than the earlier job's one second sleep, so a surviving child would have written its
    // reply and word by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(итог_слота(Слот::список), "222");
    EXPECT_EQ(содержимое(ответ), "новое\n");
}

TEST(Найден_curl, ищет_исполняемый_файл_по_path) {
    Временный_дом дом;
    const std::string без_curl = папка_без_curl(дом.путь);
    const std::string папка_с_папкой = дом.путь + "/с-папкой";
    // A folder named curl must not pass for the program, although it exists and can carry execute
    // permission.
    std::filesystem::create_directories(папка_с_папкой + "/curl");
    const std::string неисполняемый = дом.путь + "/неисполняемый";
    std::filesystem::create_directories(неисполняемый);
    записать(неисполняемый + "/curl", "#!/bin/sh\n");
    struct Случай {
        std::string path;
        bool найден;
    };
    // The first and fifth cases need a real curl in /usr/bin or /bin. The fifth also shows that an
    // empty entry between two colons does not end the search.
    const std::vector<Случай> случаи = {
        {"/usr/bin:/bin", true},
        {без_curl, false},
        {папка_с_папкой + ":" + без_curl, false},
        {неисполняемый, false},
        {без_curl + "::/usr/bin", true},
        {"", false},
    };
    for (const Случай& с : случаи) {
        Временный_path path(с.path);
        EXPECT_EQ(найден_curl(), с.найден) << с.path;
    }
}

TEST(Запросы, без_curl_сразу_говорят_что_его_надо_установить) {
    Временный_дом дом;
    подготовить_папки();
    Временный_path path(папка_без_curl(дом.путь));
    Состояние состояние;
    состояние.адрес = "127.0.0.1:9";
    состояние.токен = "t";
    состояние.кадр = 500;
    запросить_список(состояние);
    EXPECT_EQ(состояние.ошибка_списка, "Не найден curl — установи его");
    EXPECT_FALSE(состояние.ждём_список);
    запросить_инфо(состояние);
    EXPECT_FALSE(состояние.ждём_инфо);
    // The frame is stamped even though no job was started, just as it is after a successful start.
    EXPECT_EQ(состояние.кадр_инфо, 500);
}

TEST(Запросы, задание_без_curl_кончается_словом_000) {
    Временный_дом дом;
    подготовить_папки();
    Временный_path path(папка_без_curl(дом.путь));
    Состояние состояние;
    состояние.адрес = "127.0.0.1:9";
    // curl gone after the senders looked for it: the job must still end.
    ASSERT_TRUE(запустить_слот(Слот::список, скрипт_запроса(состояние, "/api/файлы", "", Слот::список, 10)));
    EXPECT_EQ(дождаться_итога(Слот::список, 5), "000");
}

TEST(Запросы, список_поиск_и_сведения_берут_свои_пределы_и_слоты) {
    Временный_дом дом;
    подготовить_папки();
    Состояние состояние;
    состояние.адрес = "127.0.0.1:9";
    состояние.токен = "секретный-токен";
    состояние.папка = "фото";
    состояние.кадр = 42;
    запросить_список(состояние);
    EXPECT_TRUE(состояние.ждём_список);
    std::string скрипт = содержимое(путь_слота(Слот::список, "sh"));
    EXPECT_EQ(скрипт, скрипт_запроса(состояние, "/api/файлы", "фото", Слот::список, 10));
    EXPECT_EQ(содержимое(путь_заголовка()), "Authorization: Bearer секретный-токен\n");
    EXPECT_EQ(дождаться_итога(Слот::список, 5), "000");  // nothing listens on port 9

    // A non-empty search text alone switches the request to the search endpoint and its longer
    // limit of 40; the folder stays in force and the slot is the same.
    состояние.поиск = "кот";
    запросить_список(состояние);
    скрипт = содержимое(путь_слота(Слот::список, "sh"));
    EXPECT_EQ(скрипт, скрипт_запроса(состояние, "/api/поиск", "фото", Слот::список, 40));

    // Runs in its own slot, so it does not replace the search that may still be going. The folder
    // "фото" is not passed on: the expected script has an empty path.
    запросить_инфо(состояние);
    EXPECT_TRUE(состояние.ждём_инфо);
    EXPECT_EQ(состояние.кадр_инфо, 42);
    const std::string сведения = содержимое(путь_слота(Слот::сведения, "sh"));
    EXPECT_EQ(сведения, скрипт_запроса(состояние, "/api/сервер", "", Слот::сведения, 8));
    for (const std::string& текст : {скрипт, сведения}) EXPECT_EQ(текст.find("секретный-токен"), std::string::npos);
    EXPECT_EQ(дождаться_итога(Слот::список, 5), "000");
    EXPECT_EQ(дождаться_итога(Слот::сведения, 5), "000");
}

TEST(Понятная_причина, частые_сбои_связи_по_русски_прочие_как_есть) {
    // Inputs have the form причина_сбоя returns, with the curl prefix already gone. Most codes
    // decide the text alone, but 35 also depends on the wording: a wrong version number points to
    // plain HTTP, SSL_ERROR_SYSCALL or an unexpected eof to a broken connection, and the handshake
    // alert gets the general TLS text.
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"(6) Could not resolve host: files.example.org", "сервер с таким именем не найден"},
        {"(7) Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
         "сервер не принимает соединения"},
        {"(28) Connection timed out after 10001 milliseconds", "сервер не ответил вовремя"},
        {"(28) Operation timed out after 8000 milliseconds with 0 bytes received",
         "сервер не ответил вовремя"},
        {"(35) OpenSSL/3.0.19: error:0A00010B:SSL routines::wrong version number",
         "это HTTP, а не HTTPS — начни адрес с http://"},
        {"(35) OpenSSL/3.0.19: error:0A000410:SSL routines::sslv3 alert handshake failure",
         "не вышло защищённое соединение (TLS)"},
        {"(35) OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to 127.0.0.1:8080 ",
         "обрыв TLS — может, нужен адрес с http://"},
        {"(35) OpenSSL/3.0.19: error:0A000126:SSL routines::unexpected eof while reading",
         "обрыв TLS — может, нужен адрес с http://"},
        {"(52) Empty reply from server", "сервер закрыл соединение без ответа — может, нужен https://"},
        {"(60) SSL certificate problem: self-signed certificate", "сертификат сервера не прошёл проверку"},
        {"(60) SSL: no alternative certificate subject name matches target host name 'x'",
         "сертификат сервера не прошёл проверку"},
        // Others keep curl's own words; a code is matched whole, not by its first digit.
        {"(3) URL using bad/illegal format or missing URL", "(3) URL using bad/illegal format or missing URL"},
        {"(65) necessary data rewind wasn't possible", "(65) necessary data rewind wasn't possible"},
        {"(61) Unrecognized content encoding type", "(61) Unrecognized content encoding type"},
        {"", ""},
    };
    for (const auto& [причина, ожидаемое] : случаи) EXPECT_EQ(понятная_причина(причина), ожидаемое) << причина;
}
