// The server's facts history: the ring's order and wrap, and the route of a
// running server, read back with the client's own JSON reader.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include <sys/statvfs.h>

#include "replies/json_path.h"
#include "server/history.h"
#include "tests/server_http.h"

namespace {

using namespace зоу;

int64_t целое(const std::string& т, const std::string& путь) {
    const Результат<int64_t> р = зоу_целое(т, путь);
    EXPECT_TRUE(р.успех) << путь << " in " << т.substr(0, 200);
    return р.значение;
}

std::vector<int64_t> времена(const std::string& т) {
    std::vector<int64_t> итог;
    const int64_t n = зоу_размер(т, "образцы").значение;
    for (int64_t i = 0; i < n; ++i) итог.push_back(целое(т, "образцы." + std::to_string(i) + ".время"));
    return итог;
}

// A full ring keeps the newest samples, oldest first, and "с" follows its
// oldest; an empty one says when it started.
TEST(Кольцо_истории, хранит_последние_по_порядку_и_говорит_с_какого_времени) {
    struct Случай {
        size_t положено;
        std::vector<int64_t> времена;
        int64_t с;
    };
    const std::vector<Случай> случаи = {
        {0, {}, 1000},
        {2, {1005, 1010}, 1005},
        {3, {1005, 1010, 1015}, 1005},
        {4, {1010, 1015, 1020}, 1010},
        {7, {1025, 1030, 1035}, 1025},
    };
    for (const Случай& с : случаи) {
        сервер::Кольцо к = сервер::новое_кольцо(1000, 5, 3);
        for (size_t i = 1; i <= с.положено; ++i)
            сервер::положить(к, {static_cast<int64_t>(1000 + 5 * i), 0.5, 1, 2});
        const std::string т = сервер::кольцо_json(к);
        ASSERT_TRUE(зоу_верен(т)) << т;
        EXPECT_EQ(времена(т), с.времена) << с.положено;
        EXPECT_EQ(целое(т, "с"), с.с) << с.положено;
        EXPECT_EQ(целое(т, "шаг"), 5);
    }
}

// An hour of samples with the largest figures a real server has stays a few
// tens of KB, and each figure reads back as it went in.
TEST(Кольцо_истории, час_образцов_весит_несколько_десятков_килобайт) {
    сервер::Кольцо к = сервер::новое_кольцо(1'700'000'000, 5, 720);
    for (int64_t i = 0; i < 800; ++i)
        сервер::положить(к, {1'700'000'000 + 5 * i, 123.456, int64_t{1} << 40, int64_t{1} << 50});
    const std::string т = сервер::кольцо_json(к);
    EXPECT_EQ(зоу_размер(т, "образцы").значение, 720);
    EXPECT_LT(т.size(), 100'000u);
    EXPECT_EQ(целое(т, "образцы.0.время"), 1'700'000'000 + 5 * 80);
    EXPECT_EQ(целое(т, "образцы.719.память"), int64_t{1} << 40);
    EXPECT_EQ(целое(т, "образцы.719.диск"), int64_t{1} << 50);
    EXPECT_DOUBLE_EQ(зоу_дробное(т, "образцы.719.нагрузка").значение, 123.46);
}

class История_сервера : public Сервер_над_папкой {};

// A server just started holds its first sample already, taken since its
// start, of the folder it serves; the facts reply names the route.
TEST_F(История_сервера, свежий_сервер_отдаёт_первый_образец_и_называет_маршрут) {
    const int64_t до = std::time(nullptr);
    запустить();
    EXPECT_EQ(запрос(порт, "GET", "/api/сервер/история", "").статус, 401);
    const Ответ_теста о = запрос(порт, "GET", "/api/сервер/история", ТОКЕН);
    const int64_t после = std::time(nullptr);
    ASSERT_EQ(о.статус, 200) << о.тело;
    ASSERT_TRUE(зоу_верен(о.тело)) << о.тело;
    EXPECT_EQ(целое(о.тело, "шаг"), 5);
    const int64_t с = целое(о.тело, "с");
    EXPECT_GE(с, до);
    EXPECT_LE(с, после);
    ASSERT_GE(зоу_размер(о.тело, "образцы").значение, 1);
    EXPECT_EQ(целое(о.тело, "образцы.0.время"), с);
    EXPECT_TRUE(зоу_дробное(о.тело, "образцы.0.нагрузка").успех);
    EXPECT_GT(целое(о.тело, "образцы.0.память"), 0);
    struct statvfs д{};
    ASSERT_EQ(statvfs(корень.путь.c_str(), &д), 0);
    const int64_t диск = целое(о.тело, "образцы.0.диск");
    EXPECT_GT(диск, 0);
    EXPECT_LE(диск, static_cast<int64_t>(д.f_blocks) * static_cast<int64_t>(д.f_frsize));

    const Ответ_теста ф = запрос(порт, "GET", "/api/сервер", ТОКЕН);
    EXPECT_TRUE(зоу_логическое(ф.тело, "история").значение) << ф.тело;
}

}  // namespace
