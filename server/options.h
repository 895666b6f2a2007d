// The command line of undra-server.
//
// Called by main only. Parsing never exits and never prints: it gives a
// record whose `ошибка` says what was wrong, so main decides the exit code
// and the tests can check every refusal without starting a process.
#pragma once

#include <cstdint>
#include <string>

namespace сервер {

struct Параметры {
    std::string корень;
    std::string хост = "127.0.0.1";
    int порт = 8080;
    std::string файл_токена = "admin-token.txt";
    std::string сертификат;
    std::string ключ;
    std::string файл_порта;       // where the bound port is written, when given
    int потоков = 32;             // engine threads, each serving many connections
    int голова_сек = 10;          // a head must be whole this long after its connection opened
    int тело_сек = 60;            // longest silence inside a request's body or reply
    int покой_сек = 10;           // longest silence of a kept-alive connection between requests
    int соединений = 1024;        // connections open at once, in all
    int с_адреса = 64;            // connections open at once from one network
    int скорость_байт = 1024;     // a body moves at least this many bytes a second (0: any speed)
    int скорость_окно_сек = 30;   // ...on average over each window of this many seconds
    int64_t предел_загрузки = int64_t(1) << 31;  // bytes an upload may carry
    // The trash: its folder ("": ИМЯ_КОРЗИНЫ at the root), the age and the
    // total past which items are purged (0 bytes: a tenth of the disk).
    bool без_корзины = false;
    std::string корзина;
    int корзина_дней = 30;
    int64_t корзина_байт = 0;
    bool по_частям = false;       // resolve paths without openat2 (tests)
    bool помощь = false;
    bool версия = false;          // --version: print the version and exit
    std::string ошибка;
};

// Reads argv; `ошибка` is empty when the options make sense together.
Параметры разобрать_параметры(int argc, const char* const* argv);
// The text --help prints.
std::string текст_помощи();

}  // namespace сервер
