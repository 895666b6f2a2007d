// Places for connections: who gets one, and who gives one up when all are taken.
//
// Called by the watch (guard.cpp), under its lock, for every connection the
// engines accept, every one it shuts down and every one the engines close.
// A connection counts against the whole server's limit and against its
// network's: an IPv4 address, or an IPv6 /64 (a host is given a /64 and could
// spread over its addresses). A newcomer that finds no room takes the place
// of the oldest connection still waiting for its first head, of its own
// network when that network is the one at its limit, else of any; that one
// is shut down unanswered. When there is none to displace, the newcomer is.
// Must not miss: a connection past its first head has shown the valid
// token or is being closed (every refusal closes its connection), so a token
// holder never makes room for anyone. A displaced connection stops counting
// the moment it is shut down, while its engine closes it in its own time; at
// most `запас` of those may be waiting, a few of them for one network's
// newcomers, so what is open stays below the limit plus `запас`.
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include <sys/socket.h>

namespace сервер {

struct Соединение;

// A connection's part in the counts; the watch's lock guards it.
struct Место {
    std::string сеть;
    bool считается = false;  // among the live ones: not yet shut down
    bool ждёт_первую_голову = false;
    // The network charged while it is being closed: the one whose newcomer
    // it gave its place to, else its own.
    std::string за_счёт;
    std::list<Соединение*>::iterator в_очереди, в_очереди_сети;
};

struct Сеть_мест {
    int живых = 0;
    int уходящих = 0;  // being closed at its charge
    std::list<Соединение*> ждут;  // waiting for their first head, oldest first
};

struct Места {
    int предел_всего = 1024;
    int предел_сети = 64;
    int запас = 512;  // shut down but not yet closed by their engine
    int живых = 0, уходящих = 0;
    std::unordered_map<std::string, Сеть_мест> сети;
    std::list<Соединение*> ждут;  // waiting for their first head, oldest first
};

// How many shut-down connections may wait for their engine beside `всего` live ones.
int запас_мест(int всего);
// The network `адрес` is counted in: "192.0.2.1" for IPv4 and IPv4-mapped
// IPv6, "2001:db8:1:2::/64" for IPv6; "" for anything else.
std::string ключ_сети(const sockaddr* адрес);
// Whether a newcomer from `сеть` would get a place now, its own or one
// given up: asked before the engine makes the connection's record.
bool можно_впустить(const Места& м, const std::string& сеть);
// Counts `с` in; gives the connection to shut down for it (one displaced,
// or `с` itself when nobody can give a place up) or nullptr.
Соединение* занять(Места& м, Соединение& с, const std::string& сеть);
// The first head of `с` is whole: it no longer gives its place up.
void голова_показана(Места& м, Соединение& с);
// `с` was shut down: its place is free while its engine closes it.
void уходит(Места& м, Соединение& с);
// The engine closed `с`.
void освободить(Места& м, Соединение& с);

}  // namespace сервер
