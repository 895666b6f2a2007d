// The GET jobs end to end against a loopback responder of our own, which
// records every request and can hold its answer back: what reaches the
// server, the time limit, a late reply of a replaced job, and the token
// staying out of every command line.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "tests/jobs_home.h"
#include "tests/loopback.h"
#include "toolkit/text.h"

namespace {

using Параметры = std::vector<std::pair<std::string, std::string>>;

// %XX escapes and, in a query, "+" for a space, as curl's --data-urlencode writes them.
std::string раскодировать(const std::string& текст, bool в_запросе = true) {
    std::string итог;
    for (size_t i = 0; i < текст.size(); ++i) {
        if (текст[i] == '%' && i + 2 < текст.size()) {
            итог += static_cast<char>(std::stoi(текст.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (в_запросе && текст[i] == '+') {
            итог += ' ';
        } else {
            итог += текст[i];
        }
    }
    return итог;
}

// Listens on 127.0.0.1 at a free port; answers each request with 200 and the
// request target as the body, after `задержка_мс` when the decoded target
// holds `медленно_если`. Every connection gets its own thread, so a slow answer
// does not hold back the next request.
struct Ответчик {
    int гнездо = -1;
    int порт = 0;
    std::string медленно_если;
    int задержка_мс = 0;
    // When set, every answer promises more body than it sends, then closes
    // (обрыв_после_мс 0) or goes silent for that long first.
    bool обрыв = false;
    int обрыв_после_мс = 0;
    std::atomic<bool> стоп{false};
    std::mutex замок;
    std::vector<std::string> запросы;  // request line and headers of each request
    std::vector<std::thread> соединения;
    std::thread приём;

    Ответчик(std::string медленно = "", int задержка = 0) : медленно_если(std::move(медленно)), задержка_мс(задержка) {
        const Петля петля = слушать_петлю(16);
        EXPECT_EQ(петля.ошибка, "");
        гнездо = петля.гнездо;
        порт = петля.порт;
        приём = std::thread([this] { принимать(); });
    }
    ~Ответчик() {
        стоп = true;
        shutdown(гнездо, SHUT_RDWR);
        close(гнездо);
        приём.join();
        for (std::thread& поток : соединения) поток.join();
    }
    Ответчик(const Ответчик&) = delete;
    Ответчик& operator=(const Ответчик&) = delete;

    std::string адрес() const { return "127.0.0.1:" + std::to_string(порт); }

    std::vector<std::string> полученные() {
        std::lock_guard<std::mutex> з(замок);
        return запросы;
    }

    void принимать() {
        while (!стоп) {
            const int связь = accept(гнездо, nullptr, nullptr);
            if (связь < 0) return;
            std::lock_guard<std::mutex> з(замок);
            соединения.emplace_back([this, связь] { ответить(связь); });
        }
    }

    void ответить(int связь) {
        const std::string голова = прочитать_голову(связь);
        const size_t пробел = голова.find(' ');
        const std::string цель = голова.substr(пробел + 1, голова.find(' ', пробел + 1) - пробел - 1);
        {
            std::lock_guard<std::mutex> з(замок);
            запросы.push_back(голова);
        }
        if (!медленно_если.empty() && раскодировать(цель).find(медленно_если) != std::string::npos) {
            for (int прошло = 0; прошло < задержка_мс && !стоп; прошло += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const size_t обещано = цель.size() + (обрыв ? 1000 : 0);
        const std::string ответ = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(обещано) +
                                  "\r\nConnection: close\r\n\r\n" + цель;
        send(связь, ответ.data(), ответ.size(), MSG_NOSIGNAL);
        for (int прошло = 0; прошло < обрыв_после_мс && !стоп; прошло += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(связь);
    }
};

// The decoded path of a request target and its parameters in order.
std::pair<std::string, Параметры> разобрать_цель(const std::string& цель) {
    const size_t вопрос = цель.find('?');
    Параметры параметры;
    if (вопрос != std::string::npos) {
        const std::string запрос = цель.substr(вопрос + 1);
        size_t начало = 0;
        while (начало <= запрос.size()) {
            size_t конец = запрос.find('&', начало);
            if (конец == std::string::npos) конец = запрос.size();
            const std::string пара = запрос.substr(начало, конец - начало);
            const size_t равно = пара.find('=');
            параметры.emplace_back(раскодировать(пара.substr(0, равно)),
                                   равно == std::string::npos ? "" : раскодировать(пара.substr(равно + 1)));
            начало = конец + 1;
        }
    }
    return {раскодировать(цель.substr(0, вопрос), false), параметры};
}

std::string цель_запроса(const std::string& голова) {
    const size_t пробел = голова.find(' ');
    return голова.substr(пробел + 1, голова.find(' ', пробел + 1) - пробел - 1);
}

// Command lines of all processes, with their NUL separators turned to spaces.
std::vector<std::string> командные_строки() {
    std::vector<std::string> строки;
    DIR* папка = opendir("/proc");
    if (папка == nullptr) return строки;
    while (dirent* запись = readdir(папка)) {
        if (запись->d_name[0] < '0' || запись->d_name[0] > '9') continue;
        std::string строка;
        if (!прочитать_файл(std::string("/proc/") + запись->d_name + "/cmdline", строка)) continue;
        for (char& байт : строка) {
            if (байт == '\0') байт = ' ';
        }
        строки.push_back(строка);
    }
    closedir(папка);
    return строки;
}

Состояние состояние_для(const Ответчик& ответчик, const std::string& токен = "t") {
    Состояние состояние;
    состояние.адрес = ответчик.адрес();
    состояние.токен = токен;
    return состояние;
}

}  // namespace

TEST(Запросы_на_сервер, корень_шлёт_пустой_путь_а_сведения_без_параметров) {
    Временный_дом дом;
    подготовить_папки();
    Ответчик ответчик;
    Состояние состояние = состояние_для(ответчик, "  мой-токен ");
    состояние.страница = 2;
    состояние.сортировка = Сортировка::дата_вниз;
    запросить_список(состояние);
    ASSERT_EQ(дождаться_итога(Слот::список, 10), "200");
    запросить_инфо(состояние);
    ASSERT_EQ(дождаться_итога(Слот::сведения, 10), "200");

    const std::vector<std::string> полученные = ответчик.полученные();
    ASSERT_EQ(полученные.size(), 2u);
    const auto [путь_списка, параметры_списка] = разобрать_цель(цель_запроса(полученные[0]));
    EXPECT_EQ(путь_списка, "/api/файлы");
    EXPECT_EQ(параметры_списка, (Параметры{{"путь", ""}, {"формат", "2"}, {"стр", "2"}, {"сорт", "4"}}));
    EXPECT_EQ(цель_запроса(полученные[1]), "/api/%d1%81%d0%b5%d1%80%d0%b2%d0%b5%d1%80");  // no "?" at all
    for (const std::string& голова : полученные) {
        EXPECT_NE(голова.find("\r\nAuthorization: Bearer мой-токен\r\n"), std::string::npos) << голова;
    }
    // The body is the reply file, and the status file holds the code and a line end.
    EXPECT_EQ(прочитать_ответ(Слот::список, ПРЕДЕЛ_СПИСКА).текст, цель_запроса(полученные[0]));
    EXPECT_EQ(содержимое(путь_слота(Слот::список, "done")), "200\n");
    EXPECT_EQ(причина_сбоя(Слот::список), "");
}

TEST(Запросы_на_сервер, папка_и_поиск_доходят_без_изменений_и_ничего_не_выполняют) {
    Временный_дом дом;
    подготовить_папки();
    Ответчик ответчик;
    const std::string след = дом.путь + "/след";
    const std::string враждебный =
        "it's a 'папка' $(touch " + след + "1) `touch " + след + "2`\nвторая строка; touch " + след + "3 & =%20+";
    Состояние состояние = состояние_для(ответчик);
    состояние.папка = враждебный;
    запросить_список(состояние);
    ASSERT_EQ(дождаться_итога(Слот::список, 10), "200");
    состояние.поиск = враждебный + " ещё";
    запросить_список(состояние);
    ASSERT_EQ(дождаться_итога(Слот::список, 10), "200");

    const std::vector<std::string> полученные = ответчик.полученные();
    ASSERT_EQ(полученные.size(), 2u);
    const auto [путь_списка, параметры_списка] = разобрать_цель(цель_запроса(полученные[0]));
    EXPECT_EQ(путь_списка, "/api/файлы");
    ASSERT_FALSE(параметры_списка.empty());
    EXPECT_EQ(параметры_списка[0], (std::pair<std::string, std::string>{"путь", враждебный}));
    const auto [путь_поиска, параметры_поиска] = разобрать_цель(цель_запроса(полученные[1]));
    EXPECT_EQ(путь_поиска, "/api/поиск");
    // Hits come in pages too, so a search carries its page like a listing.
    EXPECT_EQ(параметры_поиска,
              (Параметры{{"путь", враждебный}, {"q", враждебный + " ещё"}, {"стр", "0"}}));
    for (const char* номер : {"1", "2", "3"}) EXPECT_FALSE(есть_файл(след + номер)) << номер;
    // Nothing but the slot files, the header and the cache landed in the data folder.
    for (const auto& запись : std::filesystem::directory_iterator(папка_данных())) {
        const std::string имя = запись.path().filename().string();
        EXPECT_TRUE(имя == "задачи" || имя == "заголовок.txt" || имя == "кэш") << имя;
    }
}

// curl prints the server's 200 over a body it did not finish; such a reply
// must read as none at all, or half a listing would be shown as the folder.
TEST(Запросы_на_сервер, ответ_оборванный_после_заголовков_даёт_000) {
    struct Случай {
        const char* что;
        int молчать_мс;
        const char* код_curl;
    };
    for (const Случай& случай : {Случай{"closed mid-body", 0, "(18)"},
                                 Случай{"silent mid-body past the limit", 20000, "(28)"}}) {
        Временный_дом дом;
        подготовить_папки();
        Ответчик ответчик;
        ответчик.обрыв = true;
        ответчик.обрыв_после_мс = случай.молчать_мс;
        Состояние состояние = состояние_для(ответчик);
        записать_заголовок(состояние);
        ASSERT_TRUE(запустить_слот(Слот::список, скрипт_запроса(состояние, "/api/файлы", "", Слот::список, 1)));
        EXPECT_EQ(дождаться_итога(Слот::список, 15), "000") << случай.что;
        EXPECT_NE(причина_сбоя(Слот::список).find(случай.код_curl), std::string::npos)
            << случай.что << ": " << причина_сбоя(Слот::список);
    }
}

TEST(Запросы_на_сервер, молчащий_сервер_по_пределу_даёт_000) {
    Временный_дом дом;
    подготовить_папки();
    // The answer is held back far longer than the wait, so only curl's own
    // one-second limit can end the job in time; a busy machine only eats
    // into the slack, it cannot make the check pass or fail by timing.
    Ответчик ответчик("/", 20000);
    Состояние состояние = состояние_для(ответчик);
    записать_заголовок(состояние);
    ASSERT_TRUE(запустить_слот(Слот::сведения, скрипт_запроса(состояние, "/api/сервер", "", Слот::сведения, 1)));
    EXPECT_EQ(дождаться_итога(Слот::сведения, 15), "000");
    EXPECT_NE(причина_сбоя(Слот::сведения).find("(28)"), std::string::npos) << причина_сбоя(Слот::сведения);
}

// With the slow listing of "А" at the server, a listing of "Б" is asked for:
// it lands, and past the moment the slow answer was due the slot still holds it.
void ответ_б_не_затирается(Ответчик& ответчик, Состояние& состояние) {
    for (int i = 0; i < 250 && ответчик.полученные().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(ответчик.полученные().size(), 1u);
    состояние.папка = "Б";
    запросить_список(состояние);
    ASSERT_EQ(дождаться_итога(Слот::список, 10), "200");
    const std::string ответ_б = прочитать_ответ(Слот::список, ПРЕДЕЛ_СПИСКА).текст;
    EXPECT_NE(раскодировать(ответ_б).find("путь=Б"), std::string::npos) << ответ_б;
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(итог_слота(Слот::список), "200");
    EXPECT_EQ(прочитать_ответ(Слот::список, ПРЕДЕЛ_СПИСКА).текст, ответ_б);
}

TEST(Запросы_на_сервер, поздний_ответ_прежнего_списка_не_принимается_за_новый) {
    Временный_дом дом;
    подготовить_папки();
    Ответчик ответчик("путь=А", 1500);  // folder "А" answers 1.5 s late
    Состояние состояние = состояние_для(ответчик);
    состояние.папка = "А";
    запросить_список(состояние);
    ответ_б_не_затирается(ответчик, состояние);
}

TEST(Запросы_на_сервер, токена_нет_ни_в_командных_строках_ни_в_файлах_заданий) {
    Временный_дом дом;
    подготовить_папки();
    Ответчик ответчик("/", 1500);
    const std::string токен = "токен-" + std::to_string(getpid()) + "-f00dcafe";
    Состояние состояние = состояние_для(ответчик, токен);
    состояние.поиск = "что-то";
    запросить_список(состояние);
    запросить_инфо(состояние);
    for (int i = 0; i < 250 && ответчик.полученные().size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ответчик.полученные().size(), 2u);
    // Both requests are in flight now: their curl processes must be visible.
    const std::vector<std::string> строки = командные_строки();
    int curl_заданий = 0;
    for (const std::string& строка : строки) {
        EXPECT_EQ(строка.find(токен), std::string::npos) << строка;
        if (строка.find("curl") != std::string::npos && строка.find(папка_данных()) != std::string::npos) {
            ++curl_заданий;
        }
    }
    EXPECT_GE(curl_заданий, 2);
    for (const std::string& голова : ответчик.полученные()) {
        EXPECT_NE(голова.find("Authorization: Bearer " + токен + "\r\n"), std::string::npos);
    }
    ASSERT_EQ(дождаться_итога(Слот::список, 10), "200");
    ASSERT_EQ(дождаться_итога(Слот::сведения, 10), "200");
    for (const auto& запись : std::filesystem::recursive_directory_iterator(папка_данных())) {
        if (!запись.is_regular_file()) continue;
        const std::string имя = запись.path().filename().string();
        if (имя == "заголовок.txt") continue;
        EXPECT_EQ(содержимое(запись.path().string()).find(токен), std::string::npos) << имя;
    }
}

// Without its header a request would be answered 401, which logs out and
// forgets the saved token: when the header cannot be written, nothing starts.
TEST(Запросы_на_сервер, без_файла_с_токеном_запрос_не_уходит) {
    Временный_дом дом;
    const std::string другая = дом.путь + "/другая";
    ASSERT_EQ(mkdir(другая.c_str(), 0700), 0);
    ASSERT_EQ(symlink(другая.c_str(), (дом.путь + "/.undra-проводник").c_str()), 0);
    Ответчик ответчик;
    Состояние состояние = состояние_для(ответчик);
    запросить_список(состояние);
    запросить_инфо(состояние);
    EXPECT_FALSE(состояние.ждём_список);
    EXPECT_FALSE(состояние.ждём_инфо);
    EXPECT_NE(состояние.ошибка_списка.find("ссылка"), std::string::npos) << состояние.ошибка_списка;
    EXPECT_FALSE(есть_файл(другая + "/задача1.sh"));
    EXPECT_FALSE(есть_файл(другая + "/задача2.sh"));
    EXPECT_TRUE(ответчик.полученные().empty());
}

// The typed address goes to curl literally: braces and brackets are no globs
// that would turn one request into several, and an address that begins with
// "-" is no option of curl's. A token with a line break never reaches the
// header file.
TEST(Запросы_на_сервер, адрес_и_токен_не_меняют_того_что_делает_curl) {
    Временный_дом дом;
    подготовить_папки();
    Ответчик ответчик;
    Состояние состояние = состояние_для(ответчик);
    состояние.адрес = ответчик.адрес() + "/{а,б}[1-2]";
    запросить_инфо(состояние);
    ASSERT_EQ(дождаться_итога(Слот::сведения, 10), "200");
    const std::vector<std::string> полученные = ответчик.полученные();
    ASSERT_EQ(полученные.size(), 1u);
    EXPECT_TRUE(начинается(раскодировать(цель_запроса(полученные[0]), false), "/{а,б}[1-2]/api/"))
        << полученные[0];

    const std::string след = дом.путь + "/след";
    состояние.адрес = "-o" + след + "://" + ответчик.адрес();
    запросить_инфо(состояние);
    ASSERT_EQ(дождаться_итога(Слот::сведения, 10), "000");
    EXPECT_FALSE(есть_файл(след));
    EXPECT_EQ(ответчик.полученные().size(), 1u);

    записать(путь_заголовка(), "Authorization: Bearer прежний\n");
    состояние.адрес = ответчик.адрес();
    состояние.токен = "t\nX-Evil: 1";
    запросить_список(состояние);
    EXPECT_FALSE(состояние.ждём_список);
    EXPECT_EQ(состояние.ошибка_списка, "В токене есть служебные знаки — запрос не отправлен");
    EXPECT_EQ(содержимое(путь_заголовка()), "Authorization: Bearer прежний\n");
}
