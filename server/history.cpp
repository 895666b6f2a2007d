// The facts history: the ring, its reply, and the sampler thread; see history.h.
//
// The sampler sleeps on a condition variable, so the stop wakes it at once
// instead of waiting out the 5 seconds.
#include "server/history.h"

#include <cassert>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "server/facts.h"
#include "server/reply.h"

namespace сервер {

namespace {

// Every 5 seconds for an hour.
constexpr int64_t ШАГ = 5;
constexpr size_t ОБРАЗЦОВ = 720;

}  // namespace

Кольцо новое_кольцо(int64_t с, int64_t шаг, size_t вмещает) {
    assert(вмещает > 0);
    Кольцо к;
    к.с = с;
    к.шаг = шаг;
    к.вмещает = вмещает;
    к.образцы.reserve(вмещает);
    return к;
}

void положить(Кольцо& к, const Образец& о) {
    if (к.образцы.size() < к.вмещает) {
        к.образцы.push_back(о);
    } else {
        к.образцы[к.начало] = о;
        к.начало = (к.начало + 1) % к.вмещает;
    }
    к.с = к.образцы[к.начало].время;
}

std::string кольцо_json(const Кольцо& к) {
    std::string т = "{" + json_строка("с") + ":" + std::to_string(к.с) + "," + json_строка("шаг") +
                    ":" + std::to_string(к.шаг) + "," + json_строка("образцы") + ":[";
    for (size_t i = 0; i < к.образцы.size(); ++i) {
        const Образец& о = к.образцы[(к.начало + i) % к.образцы.size()];
        char нагрузка[32];
        std::snprintf(нагрузка, sizeof нагрузка, "%.2f", о.нагрузка);
        if (i > 0) т += ",";
        т += "{" + json_строка("время") + ":" + std::to_string(о.время) + "," +
             json_строка("нагрузка") + ":" + нагрузка + "," + json_строка("память") + ":" +
             std::to_string(о.память) + "," + json_строка("диск") + ":" + std::to_string(о.диск) +
             "}";
    }
    return т + "]}";
}

void начать_летопись(Летопись& л, int корень) {
    л.кольцо = новое_кольцо(std::time(nullptr), ШАГ, ОБРАЗЦОВ);
    л.хватит = false;
    л.поток = std::thread([&л, корень] {
        std::unique_lock<std::mutex> з(л.замок);
        while (!л.хватит) {
            // Read outside the lock: a slow statvfs must not hold up a reply.
            з.unlock();
            const Образец о = замер(корень, std::time(nullptr));
            з.lock();
            положить(л.кольцо, о);
            л.будильник.wait_for(з, std::chrono::seconds(ШАГ), [&л] { return л.хватит; });
        }
    });
}

void закончить_летопись(Летопись& л) {
    {
        std::lock_guard<std::mutex> з(л.замок);
        л.хватит = true;
    }
    л.будильник.notify_all();
    if (л.поток.joinable()) л.поток.join();
}

std::string история_json(Летопись& л) {
    std::lock_guard<std::mutex> з(л.замок);
    return кольцо_json(л.кольцо);
}

}  // namespace сервер
