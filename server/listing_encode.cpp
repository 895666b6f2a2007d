// The two reply forms; see listing_encode.h.
//
// A compact record is the fixed fields of wire/listing.h written by
// snprintf, then the name's bytes; the JSON form escapes every name. Both
// carry each name as names.h writes it, so a name the client sends back,
// from either form, comes to the same file.
#include "server/listing_encode.h"

#include <cstdio>
#include <string>

#include "server/names.h"
#include "wire/listing.h"

namespace сервер {

namespace {

// The names of the page as they go out.
using Имена = std::vector<std::string>;

bool помещается_в_компактный(const std::vector<Запись>& записи, const Имена& имена) {
    constexpr int64_t РАЗМЕР_ДО = наибольшее_в_поле(ПОЛЕ_РАЗМЕРА.ширина);
    // A sign takes one of the time's places.
    constexpr int64_t ВРЕМЯ_ОТ = -наибольшее_в_поле(ПОЛЕ_ВРЕМЕНИ.ширина - 1);
    constexpr int64_t ВРЕМЯ_ДО = наибольшее_в_поле(ПОЛЕ_ВРЕМЕНИ.ширина);
    constexpr size_t ИМЯ_ДО = наибольшее_в_поле(ПОЛЕ_ДЛИНЫ_ИМЕНИ.ширина);
    for (size_t i = 0; i < записи.size(); ++i) {
        const Запись& з = записи[i];
        if (з.размер > РАЗМЕР_ДО || з.изменён < ВРЕМЯ_ОТ || з.изменён > ВРЕМЯ_ДО ||
            имена[i].size() > ИМЯ_ДО)
            return false;
    }
    return true;
}

std::string компактный_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи,
                             const Имена& имена) {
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
    for (size_t i = 0; i < записи.size(); ++i) {
        const Запись& з = записи[i];
        std::snprintf(поле, sizeof поле, "%*d%*lld%*lld%*zu", ПОЛЕ_ПАПКИ.ширина, з.папка ? 1 : 0,
                      ПОЛЕ_РАЗМЕРА.ширина, static_cast<long long>(з.размер), ПОЛЕ_ВРЕМЕНИ.ширина,
                      static_cast<long long>(з.изменён), ПОЛЕ_ДЛИНЫ_ИМЕНИ.ширина, имена[i].size());
        т += поле;
        т += имена[i];
    }
    return т;
}

std::string json_текст(int64_t всего, bool обрезано, const std::vector<Запись>& записи,
                       const Имена& имена) {
    std::string т = "{\"всего\":" + std::to_string(всего);
    // Present only when the search stopped at its cap: the hits kept.
    if (обрезано) т += ",\"предел\":" + std::to_string(всего);
    т += ",\"записи\":[";
    for (size_t i = 0; i < записи.size(); ++i) {
        const Запись& з = записи[i];
        if (i > 0) т += ',';
        т += "{\"имя\":" + json_строка(имена[i]) + ",\"папка\":" + (з.папка ? "true" : "false") +
             ",\"размер\":" + std::to_string(з.размер) + ",\"изменён\":" +
             std::to_string(з.изменён) + "}";
    }
    т += "]}";
    return т;
}

}  // namespace

Ответ ответ_списка(int64_t всего, bool обрезано, const std::vector<Запись>& страница,
                   bool компактный) {
    Имена имена;
    имена.reserve(страница.size());
    for (const auto& з : страница) имена.push_back(имя_наружу(з.имя));
    Ответ о;
    if (компактный && помещается_в_компактный(страница, имена)) {
        о.тело = компактный_текст(всего, обрезано, страница, имена);
        о.тип = "text/plain; charset=utf-8";
    } else {
        о.тело = json_текст(всего, обрезано, страница, имена);
    }
    return о;
}

}  // namespace сервер
