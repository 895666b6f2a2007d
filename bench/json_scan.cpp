// Speed of the JSON path reader's scan: how fast `зоу::зоу_найти_позицию`
// skips the text before the value it looks for. The reply is a folder listing
// of 1000 entries (about 100 KB) in the server's JSON form, and the field
// asked for is the last entry's name, so nearly the whole text is skipped,
// value by value. Throughput is counted in bytes skipped (the position found).
//   build-json/bench_json_scan
#include "replies/json_path.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A listing reply as the server sends it: compact, names of mixed scripts,
// one folder in ten.
std::string ответ_со_списком(int записей) {
    std::string записи;
    for (int i = 0; i < записей; ++i) {
        const bool папка = i % 10 == 0;
        char номер[16];
        std::snprintf(номер, sizeof номер, "%04d", i);
        std::string имя = папка ? std::string("папка_") + номер
                         : i % 3 == 0 ? std::string("photo-") + номер + ".jpg"
                                      : std::string("отчёт_") + номер + ".pdf";
        if (i > 0) записи += ",";
        записи += зоу::зоу_объект(
            зоу::зоу_пара_текст("имя", имя) + "," + зоу::зоу_пара_логическое("папка", папка) + "," +
            зоу::зоу_пара_целое("размер", папка ? 0 : 1000 + int64_t{i} * 7919) + "," +
            зоу::зоу_пара_целое("изменён", 1700000000 + int64_t{i} * 3600));
    }
    return зоу::зоу_объект(зоу::зоу_пара("записи", зоу::зоу_массив(записи)) + "," +
                           зоу::зоу_пара_целое("всего", записей));
}

void найти_поле_последней_записи(benchmark::State& state) {
    const std::string ответ = ответ_со_списком(1000);
    const std::string путь = "записи.999.имя";
    int64_t позиция = -1;
    for (auto _ : state) {
        позиция = зоу::зоу_найти_позицию(ответ, путь);
        benchmark::DoNotOptimize(позиция);
    }
    if (позиция < 0) state.SkipWithError("the last entry's name was not found");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * позиция);
    state.counters["reply_bytes"] = static_cast<double>(ответ.size());
}
BENCHMARK(найти_поле_последней_записи);

// The whole array at once: what the listing code asks first.
void размер_списка(benchmark::State& state) {
    const std::string ответ = ответ_со_списком(1000);
    int64_t записей = 0;
    for (auto _ : state) {
        записей = зоу::зоу_размер(ответ, "записи").значение;
        benchmark::DoNotOptimize(записей);
    }
    if (записей != 1000) state.SkipWithError("wrong entry count");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(ответ.size()));
}
BENCHMARK(размер_списка);

}  // namespace

BENCHMARK_MAIN();
