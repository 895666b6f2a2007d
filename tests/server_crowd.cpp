// Places for connections: the network an address is counted in, and the
// bounds on connections shut down but not yet closed; then IPv6 clients of
// one /64 counted together by the running server, inside a network
// namespace of the test's own whose loopback has two /64s.
//
// Which connection gives its place up, and that a token holder never does,
// is proved against the running server over IPv4 in tests/server_engine.cpp.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "server/crowd.h"
#include "server/guard.h"
#include "tests/server_http.h"

namespace {

using namespace сервер;

sockaddr_storage адрес(const char* текст) {
    sockaddr_storage а{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&а);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&а);
    if (inet_pton(AF_INET, текст, &v4->sin_addr) == 1)
        v4->sin_family = AF_INET;
    else if (inet_pton(AF_INET6, текст, &v6->sin6_addr) == 1)
        v6->sin6_family = AF_INET6;
    return а;
}

TEST(Места, адрес_считается_в_своей_сети) {
    struct Случай {
        const char* адрес;
        const char* сеть;
    } случаи[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},  // IPv4 through an IPv6 socket
        {"::1", "::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"fe80::1:2:3:4", "fe80::/64"},
        {"::192.0.2.7", "::/64"},  // the old IPv4-compatible form is plain IPv6
    };
    for (const Случай& с : случаи) {
        sockaddr_storage а = адрес(с.адрес);
        EXPECT_EQ(ключ_сети(reinterpret_cast<const sockaddr*>(&а)), с.сеть) << с.адрес;
    }
    sockaddr_storage пусто{};
    EXPECT_EQ(ключ_сети(reinterpret_cast<const sockaddr*>(&пусто)), "");
    EXPECT_EQ(ключ_сети(nullptr), "");
}

TEST(Места, закрытые_но_не_убранные_движком_не_копятся) {
    Места м;
    м.предел_всего = 2;
    м.предел_сети = 2;
    м.запас = 3;
    std::vector<std::unique_ptr<Соединение>> все;
    auto новое = [&] {
        все.push_back(std::make_unique<Соединение>());
        return все.back().get();
    };
    // Every newcomer displaces the oldest silent one; the displaced wait
    // for their engine, and once `запас` of them wait, nobody more comes in.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(можно_впустить(м, "192.0.2.1")) << i;
        Соединение* с = новое();
        Соединение* уступит = занять(м, *с, "192.0.2.1");
        if (i < 2) {
            EXPECT_EQ(уступит, nullptr) << i;
        } else {
            ASSERT_EQ(уступит, все[i - 2].get()) << i;
            уходит(м, *уступит);
        }
    }
    EXPECT_FALSE(можно_впустить(м, "192.0.2.9"));
    освободить(м, *все[0]);
    EXPECT_TRUE(можно_впустить(м, "192.0.2.9"));
    // What is left is counted out to nothing: no network's entry stays.
    for (size_t i = 1; i < все.size(); ++i) освободить(м, *все[i]);
    EXPECT_EQ(м.живых, 0);
    EXPECT_EQ(м.уходящих, 0);
    EXPECT_TRUE(м.сети.empty());
    EXPECT_TRUE(м.ждут.empty());
}

TEST(Места, буря_одной_сети_не_запирает_другую) {
    Места м;
    м.предел_всего = 8;
    м.предел_сети = 100;
    м.запас = 100;
    std::vector<std::unique_ptr<Соединение>> все;
    auto войти = [&](const char* сеть) {
        все.push_back(std::make_unique<Соединение>());
        if (Соединение* уступит = занять(м, *все.back(), сеть)) уходит(м, *уступит);
    };
    // A quiet network's silent connections are the oldest; then a crowd
    // from another network connects again and again, displacing them and
    // then its own, all of which wait for their engine. Soon the crowd
    // alone is refused, long before the whole server's `запас` is reached...
    for (int i = 0; i < 8; ++i) войти("198.51.100.1");
    int впущено = 0;
    for (; можно_впустить(м, "192.0.2.1") && впущено < м.запас; ++впущено) войти("192.0.2.1");
    EXPECT_GT(впущено, 0);
    EXPECT_LT(м.уходящих, м.запас / 4);
    EXPECT_FALSE(можно_впустить(м, "192.0.2.1"));
    // ...while the displaced network's newcomer still takes a place.
    EXPECT_TRUE(можно_впустить(м, "198.51.100.1"));
    // Once the engine closes one of those, the crowd may try again.
    освободить(м, *все[0]);
    EXPECT_TRUE(можно_впустить(м, "192.0.2.1"));
}

// --- over IPv6 ------------------------------------------------------------------------------

// A connection from `откуда` to the server on [куда]:`порт`; -1 when it cannot be made.
int соединиться_по_v6(const char* откуда, const char* куда, int порт) {
    int s = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 а{};
    а.sin6_family = AF_INET6;
    inet_pton(AF_INET6, откуда, &а.sin6_addr);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&а), sizeof а) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    inet_pton(AF_INET6, куда, &а.sin6_addr);
    а.sin6_port = htons(static_cast<uint16_t>(порт));
    if (connect(s, reinterpret_cast<sockaddr*>(&а), sizeof а) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// What `s` gives within `секунд`: "" for a close without a byte, "open" when
// nothing came, else the bytes that came.
std::string что_пришло(int s, int секунд) {
    pollfd о{s, POLLIN, 0};
    if (poll(&о, 1, секунд * 1000) <= 0) return "open";
    char буфер[4096];
    ssize_t n = recv(s, буфер, sizeof буфер, 0);
    return n > 0 ? std::string(буфер, static_cast<size_t>(n)) : "";
}

// What went wrong, "" when nothing did. Runs in a child of its own (a
// death test), so the namespace ends with it; the server and the folders
// go when this returns.
std::string в_своём_пространстве_сетей() {
    if (unshare(CLONE_NEWNET) != 0) return "unshare";
    if (std::system("ip link set lo up && ip -6 addr add 2001:db8:1::1/64 dev lo nodad && "
                    "ip -6 addr add 2001:db8:1::2/64 dev lo nodad && "
                    "ip -6 addr add 2001:db8:1::3/64 dev lo nodad && "
                    "ip -6 addr add 2001:db8:2::1/64 dev lo nodad") != 0)
        return "ip addr add";
    Временная_папка корень;
    Запущенный_сервер сервер;
    int порт = сервер.запустить(корень.путь, ТОКЕН,
                                {"--listen", "[2001:db8:1::1]:0", "--max-per-address", "2",
                                 "--head-timeout", "60"});
    if (порт <= 0) return "no server: " + сервер.текст_журнала();
    // The oldest silent connection is another /64's; then two of one /64,
    // each from an address of its own, fill that network's two places.
    int чужое = соединиться_по_v6("2001:db8:2::1", "2001:db8:1::1", порт);
    usleep(50000);
    int первое = соединиться_по_v6("2001:db8:1::2", "2001:db8:1::1", порт);
    usleep(50000);
    int второе = соединиться_по_v6("2001:db8:1::3", "2001:db8:1::1", порт);
    usleep(50000);
    if (чужое < 0 || первое < 0 || второе < 0) return "cannot connect";
    // A third address of that /64 finds its network full: it takes the
    // place of the network's oldest, not of the other network's.
    int новое = соединиться_по_v6("2001:db8:1::1", "2001:db8:1::1", порт);
    std::string запрос = "GET /api/" + закодировать("сервер") +
                         " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + ТОКЕН + "\r\n\r\n";
    if (новое < 0 || send(новое, запрос.data(), запрос.size(), MSG_NOSIGNAL) <= 0)
        return "cannot send";
    std::string ответ = что_пришло(новое, 5);
    if (ответ.rfind("HTTP/1.1 200", 0) != 0) return "newcomer got: " + ответ;
    std::string итог;
    if (что_пришло(первое, 3) != "") итог = "the network's oldest was not closed unanswered";
    else if (что_пришло(второе, 0) != "open") итог = "the network's younger one was closed";
    else if (что_пришло(чужое, 0) != "open") итог = "the other network's one was closed";
    for (int s : {чужое, первое, второе, новое}) close(s);
    return итог;
}

void выйти_с_итогом(const std::string& ошибка) {
    std::fprintf(stderr, "%s\n", ошибка.c_str());
    std::_Exit(ошибка.empty() ? 0 : 1);
}

TEST(Места, адреса_одной_сети_v6_делят_её_места) {
    if (std::system("unshare -n ip link set lo up 2>/dev/null") != 0)
        GTEST_SKIP() << "no network namespace of our own here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(выйти_с_итогом(в_своём_пространстве_сетей()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
