// Places for connections: the counts, the networks and who gives a place up.
//
// Every connection waiting for its first head sits in two queues, the
// server's and its network's, in the order it came; the engines accept in
// that order, so a queue's front is always its oldest and a place is given
// up in constant time however big the crowd. Nothing here blocks or
// allocates beyond a connection's own entries.
#include "server/crowd.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "server/guard.h"

namespace сервер {

namespace {

// A crowd that connects again the moment it is dropped keeps this many
// connections being closed for its newcomers at any time, and is refused
// meanwhile (a refusal costs the engine an accept and a close, nothing
// more). Counted by the network whose newcomers they made room for, so a
// crowd's storm never fills the server's whole `запас`, whoever it
// displaces: a newcomer from a quiet network still gets a place.
constexpr int ЗАПАС_СЕТИ = 4;

void из_очередей(Места& м, Соединение& с) {
    if (!с.место.ждёт_первую_голову) return;
    с.место.ждёт_первую_голову = false;
    м.ждут.erase(с.место.в_очереди);
    м.сети[с.место.сеть].ждут.erase(с.место.в_очереди_сети);
}

// The network's entry goes once nothing of it is left, so a crowd of
// addresses that came and went leaves no trace behind.
void забыть_пустую_сеть(Места& м, const std::string& сеть) {
    auto н = м.сети.find(сеть);
    if (н != м.сети.end() && н->second.живых == 0 && н->second.уходящих == 0) м.сети.erase(н);
}

}  // namespace

int запас_мест(int всего) { return std::max(16, всего / 2); }

std::string ключ_сети(const sockaddr* адрес) {
    char т[INET6_ADDRSTRLEN] = "";
    if (адрес && адрес->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(адрес)->sin_addr, т, sizeof т);
        return т;
    }
    if (!адрес || адрес->sa_family != AF_INET6) return "";
    in6_addr а = reinterpret_cast<const sockaddr_in6*>(адрес)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&а)) {
        inet_ntop(AF_INET, а.s6_addr + 12, т, sizeof т);
        return т;
    }
    std::memset(а.s6_addr + 8, 0, 8);
    inet_ntop(AF_INET6, &а, т, sizeof т);
    return std::string(т) + "/64";
}

bool можно_впустить(const Места& м, const std::string& сеть) {
    if (м.уходящих >= м.запас) return false;
    auto н = м.сети.find(сеть);
    if (н != м.сети.end()) {
        if (н->second.уходящих >= ЗАПАС_СЕТИ) return false;
        if (н->second.живых >= м.предел_сети) return !н->second.ждут.empty();
    }
    return м.живых < м.предел_всего || !м.ждут.empty();
}

Соединение* занять(Места& м, Соединение& с, const std::string& сеть) {
    assert(!с.место.считается && !с.место.ждёт_первую_голову);
    Сеть_мест& н = м.сети[сеть];
    с.место.сеть = сеть;
    с.место.считается = true;
    с.место.ждёт_первую_голову = true;
    ++м.живых;
    ++н.живых;
    с.место.в_очереди = м.ждут.insert(м.ждут.end(), &с);
    с.место.в_очереди_сети = н.ждут.insert(н.ждут.end(), &с);
    // `с` itself is in both queues, so a front always exists: when `с` is
    // the only one waiting, nobody older can give a place up and `с` goes.
    Соединение* уступит = nullptr;
    if (н.живых > м.предел_сети)
        уступит = н.ждут.front();
    else if (м.живых > м.предел_всего)
        уступит = м.ждут.front();
    if (уступит) уступит->место.за_счёт = сеть;
    return уступит;
}

void голова_показана(Места& м, Соединение& с) { из_очередей(м, с); }

void уходит(Места& м, Соединение& с) {
    if (!с.место.считается) return;
    из_очередей(м, с);
    с.место.считается = false;
    --м.живых;
    --м.сети[с.место.сеть].живых;
    if (с.место.за_счёт.empty()) с.место.за_счёт = с.место.сеть;
    ++м.сети[с.место.за_счёт].уходящих;
    ++м.уходящих;
}

void освободить(Места& м, Соединение& с) {
    if (с.место.считается) {
        из_очередей(м, с);
        --м.живых;
        --м.сети[с.место.сеть].живых;
    } else {
        --м.уходящих;
        --м.сети[с.место.за_счёт].уходящих;
        забыть_пустую_сеть(м, с.место.за_счёт);
    }
    с.место.считается = false;
    забыть_пустую_сеть(м, с.место.сеть);
}

}  // namespace сервер
