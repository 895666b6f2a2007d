// The server's facts over the last hour, for GET /api/сервер/история.
//
// A sampler thread, started by the HTTP layer, takes the load, the memory in
// use and the disk in use every 5 seconds into a fixed ring of 720 samples;
// the newest overwrites the oldest, so the ring never grows past its first
// allocation (some 23 KB). Nothing is written to disk: a restarted server
// starts an empty ring, and the reply's "с" says since when it holds data.
// The ring itself is a plain record with no lock, so tests drive it with
// their own times; the sampler guards it with its mutex.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace сервер {

// One moment: Unix seconds, the 1-minute load average, bytes in use.
struct Образец {
    int64_t время = 0;
    double нагрузка = 0;
    int64_t память = 0;
    int64_t диск = 0;
};

// The last `вмещает` samples taken every `шаг` seconds; `начало` is where the
// oldest lies once the ring is full.
struct Кольцо {
    int64_t шаг = 5;
    int64_t с = 0;  // since when it holds data: its start, then its oldest sample
    std::vector<Образец> образцы;
    size_t вмещает = 720;
    size_t начало = 0;
};

// An empty ring started at `с`.
Кольцо новое_кольцо(int64_t с, int64_t шаг, size_t вмещает);
// Adds the sample, dropping the oldest when the ring is full.
void положить(Кольцо& кольцо, const Образец& образец);
// The reply body: {"с":T0,"шаг":5,"образцы":[…]}, oldest first.
std::string кольцо_json(const Кольцо& кольцо);

// The ring and the thread that fills it.
struct Летопись {
    Кольцо кольцо;
    std::mutex замок;
    std::condition_variable будильник;
    bool хватит = false;
    std::thread поток;
};

// Takes a first sample at once, then one every 5 seconds, of the served
// root's file system.
void начать_летопись(Летопись& л, int корень);
// Stops and joins the sampler.
void закончить_летопись(Летопись& л);
// The reply body of the ring as it stands.
std::string история_json(Летопись& л);

}  // namespace сервер
