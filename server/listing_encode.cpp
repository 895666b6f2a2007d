// The two reply forms; see listing_encode.h.
//
// A compact record is the fixed fields of wire/listing.h written by
// snprintf, then the name's bytes; the JSON form escapes every name.
#include "server/listing_encode.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "wire/listing.h"

namespace сервер {

namespace {

bool помещается_в_компактный(const std::vector<Запись>& записи) {
    constexpr int64_t РАЗМЕР_ДО = наибольшее_в_поле(ПОЛЕ_РАЗМЕРА.ширина);
    // A sign takes one of the time's places.
    constexpr int64_t ВРЕМЯ_ОТ = -наибольшее_в_поле(ПОЛЕ_ВРЕМЕНИ.ширина - 1);
    constexpr int64_t ВРЕМЯ_ДО = наибольшее_в_поле(ПОЛЕ_ВРЕМЕНИ.ширина);
    constexpr size_t ИМЯ_ДО = наибольшее_в_поле(ПОЛЕ_ДЛИНЫ_ИМЕНИ.ширина);
    return std::all_of(записи.begin(), записи.end(), [](const Запись& з) {
        return з.размер <= РАЗМЕР_ДО && з.изменён >= ВРЕМЯ_ОТ && з.изменён <= ВРЕМЯ_ДО &&
               з.имя.size() <= ИМЯ_ДО;
    });
}

std::string компактный_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи) {
    std::string т = МЕТКА_СПИСКА;
    char поле[64];
    static_assert(НАЧАЛО_ЗАПИСЕЙ - ПОЛЕ_ВСЕГО.начало < sizeof поле && ШАПКА_ЗАПИСИ < sizeof поле);
    // A cut search says so by a "+" after the digits of its total: a reader
    // of the field stops at the first byte that is not a digit, so it still
    // reads the number.
    std::snprintf(поле, sizeof поле, обрезано ? "%*lld+%*lld" : "%*lld%*lld",
                  обрезано ? ПОЛЕ_ВСЕГО.ширина - 1 : ПОЛЕ_ВСЕГО.ширина,
                  static_cast<long long>(всего), ПОЛЕ_СКОЛЬКО.ширина,
                  static_cast<long long>(записи.size()));
    т += поле;
    for (const auto& з : записи) {
        std::snprintf(поле, sizeof поле, "%*d%*lld%*lld%*zu", ПОЛЕ_ПАПКИ.ширина, з.папка ? 1 : 0,
                      ПОЛЕ_РАЗМЕРА.ширина, static_cast<long long>(з.размер), ПОЛЕ_ВРЕМЕНИ.ширина,
                      static_cast<long long>(з.изменён), ПОЛЕ_ДЛИНЫ_ИМЕНИ.ширина, з.имя.size());
        т += поле;
        т += з.имя;
    }
    return т;
}

std::string json_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи) {
    std::string т = "{\"всего\":" + std::to_string(всего);
    // Present only when the search stopped at its cap: the hits kept.
    if (обрезано) т += ",\"предел\":" + std::to_string(всего);
    т += ",\"записи\":[";
    bool первая = true;
    for (const auto& з : записи) {
        if (!первая) т += ',';
        первая = false;
        т += "{\"имя\":" + json_строка(з.имя) + ",\"папка\":" + (з.папка ? "true" : "false") +
             ",\"размер\":" + std::to_string(з.размер) + ",\"изменён\":" +
             std::to_string(з.изменён) + "}";
    }
    т += "]}";
    return т;
}

}  // namespace

Ответ ответ_списка(int64_t всего, bool обрезано, const std::vector<Запись>& страница,
                   bool компактный) {
    Ответ о;
    if (компактный && помещается_в_компактный(страница)) {
        о.тело = компактный_текст(всего, обрезано, страница);
        о.тип = "text/plain; charset=utf-8";
    } else {
        о.тело = json_текст(всего, обрезано, страница);
    }
    return о;
}

}  // namespace сервер
