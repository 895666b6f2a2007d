// Speed of reading listing replies into the page's entries, the work the listing
// acceptor does on the frame that a reply arrives: a 1000-entry JSON reply
// (the reader's cap, about 110 KB) and a 250-entry compact page (one page of
// the server's compact form). Each iteration fills the entries from scratch,
// texts and formatted sizes and dates included. For scale, the JSON reply is
// also read the slow way, field by field through path lookups that each scan
// from the start of the reply.
//   build-list/bench_listing --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/state.h"
#include "replies/json_path.h"
#include "replies/listing.h"

namespace {

// Names of mixed scripts and lengths, one folder in ten, as a real folder.
std::string имя_записи(int i, bool папка) {
    char номер[16];
    std::snprintf(номер, sizeof номер, "%04d", i);
    if (папка) return std::string("папка_") + номер;
    if (i % 3 == 0) return std::string("photo-") + номер + ".jpg";
    if (i % 7 == 0) return std::string("установщик_") + номер + ".AppImage";
    return std::string("отчёт за квартал ") + номер + ".pdf";
}

std::string json_ответ(int записей) {
    std::string записи;
    for (int i = 0; i < записей; ++i) {
        const bool папка = i % 10 == 0;
        if (i > 0) записи += ",";
        записи += зоу::зоу_объект(
            зоу::зоу_пара_текст("имя", имя_записи(i, папка)) + "," +
            зоу::зоу_пара_логическое("папка", папка) + "," +
            зоу::зоу_пара_целое("размер", папка ? 0 : 1000 + int64_t{i} * 7919) + "," +
            зоу::зоу_пара_целое("изменён", 1700000000 + int64_t{i} * 3600));
    }
    return зоу::зоу_объект(зоу::зоу_пара_целое("всего", записей) + "," +
                           зоу::зоу_пара("записи", зоу::зоу_массив(записи)));
}

std::string число(int64_t значение, int ширина) {
    char текст[32];
    std::snprintf(текст, sizeof текст, "%*lld", ширина, static_cast<long long>(значение));
    return текст;
}

std::string компактный_ответ(int всего, int записей) {
    std::string ответ = "СПИСОК1" + число(всего, 10) + число(записей, 10);
    for (int i = 0; i < записей; ++i) {
        const bool папка = i % 10 == 0;
        const std::string имя = имя_записи(i, папка);
        ответ += std::string(папка ? "1" : "0") + число(папка ? 0 : 1000 + int64_t{i} * 7919, 12) +
                 число(1700000000 + int64_t{i} * 3600, 12) +
                 число(static_cast<int64_t>(имя.size()), 3) + имя;
    }
    return ответ;
}

void json_1000_записей(benchmark::State& state) {
    const std::string ответ = json_ответ(1000);
    Записи записи;
    int64_t прочитано = 0;
    for (auto _ : state) {
        прочитано = разобрать_список(ответ, записи);
        benchmark::DoNotOptimize(записи.data());
    }
    if (прочитано != 1000) state.SkipWithError("not all 1000 entries were read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(ответ.size()));
    state.counters["reply_bytes"] = static_cast<double>(ответ.size());
}
BENCHMARK(json_1000_записей)->Unit(benchmark::kMillisecond);

void компактный_250_записей(benchmark::State& state) {
    const std::string ответ = компактный_ответ(600, 250);
    Записи записи;
    int64_t прочитано = 0;
    for (auto _ : state) {
        прочитано = разобрать_компактный(ответ, записи, 0);
        benchmark::DoNotOptimize(записи.data());
    }
    if (прочитано != 250) state.SkipWithError("not all 250 records were read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(ответ.size()));
    state.counters["reply_bytes"] = static_cast<double>(ответ.size());
}
BENCHMARK(компактный_250_записей)->Unit(benchmark::kMillisecond);

// The same 1000 entries, every field looked up by its own path.
void json_1000_записей_по_путям(benchmark::State& state) {
    const std::string ответ = json_ответ(1000);
    Записи записи;
    for (auto _ : state) {
        записи.clear();
        const int64_t n = зоу::зоу_размер(ответ, "записи").значение;
        for (int64_t i = 0; i < n && i < 1000; ++i) {
            const std::string п = "записи." + std::to_string(i) + ".";
            const auto папка = зоу::зоу_логическое(ответ, п + "папка");
            добавить_запись(записи, текст_поля(ответ, п + "имя"),
                            папка.успех && папка.значение ? 1 : 0, число_поля(ответ, п + "размер"),
                            число_поля(ответ, п + "изменён"));
        }
        benchmark::DoNotOptimize(записи.data());
    }
    if (записи.size() != 1000) state.SkipWithError("not all 1000 entries were read");
}
BENCHMARK(json_1000_записей_по_путям)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
