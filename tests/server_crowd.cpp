// Places for connections, without a server: the network an address is
// counted in, and the bounds on connections shut down but not yet closed.
//
// Which connection gives its place up, and that a token holder never does,
// is proved against the running server in tests/server_engine.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "server/crowd.h"
#include "server/guard.h"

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
    м.предел_всего = 2;
    м.предел_сети = 100;
    м.запас = 100;
    std::vector<std::unique_ptr<Соединение>> все;
    // A crowd from one network connects again and again, displacing its
    // own; those wait for their engine. Soon the crowd alone is refused,
    // long before the whole server's `запас` is reached...
    int впущено = 0;
    while (можно_впустить(м, "192.0.2.1") && впущено < м.запас) {
        все.push_back(std::make_unique<Соединение>());
        if (Соединение* уступит = занять(м, *все.back(), "192.0.2.1")) уходит(м, *уступит);
        ++впущено;
    }
    EXPECT_LT(м.уходящих, м.запас / 4);
    EXPECT_FALSE(можно_впустить(м, "192.0.2.1"));
    // ...while a newcomer from another network still takes a place.
    EXPECT_TRUE(можно_впустить(м, "198.51.100.1"));
    // Once the engine closes one of the crowd's, the crowd may try again.
    освободить(м, *все[0]);
    EXPECT_TRUE(можно_впустить(м, "192.0.2.1"));
}

}  // namespace
