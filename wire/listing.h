// The listing's wire format: the page size and the compact "СПИСОК1" record,
// shared by the server that writes it and the client that reads it.
//
// Included by the server's listing (server/listing.h, listing_encode.cpp) on
// one side, the client's reader (replies/listing.cpp) and page controls
// (browser/list_view.h) on the other; it holds nothing but the format, so
// neither side depends on the other's code.
// Must not miss: every field is read at a fixed byte offset (UTF-8 bytes, not
// characters), each field starting where the one before it ends, and a
// number is padded to its field's width; a value that needs more places than
// its field has cannot go out in this form (the server then answers as JSON).
#pragma once

#include <cstdint>
#include <string>

// The six orders of a listing, sent as the number `сорт`; any other number
// the server reads as order 0. Folders come first in every order, the name
// breaking ties in orders 2..5.
enum class Сортировка : int64_t {
    имя_вверх = 0,
    имя_вниз = 1,
    размер_вниз = 2,
    размер_вверх = 3,
    дата_вниз = 4,
    дата_вверх = 5,
};
inline constexpr int64_t ЧИСЛО_ПОРЯДКОВ = 6;

// Entries a page of a folder or of a search's hits holds.
inline constexpr int64_t ЗАПИСЕЙ_НА_СТРАНИЦЕ = 250;

// One fixed field: its first byte and its width in bytes.
struct Поле_списка {
    int начало = 0;
    int ширина = 0;
    constexpr int конец() const { return начало + ширина; }
};

// --- the header --------------------------------------------------------------

inline constexpr const char* МЕТКА_СПИСКА = "СПИСОК1";
inline constexpr Поле_списка ПОЛЕ_МЕТКИ{0, 13};  // six two-byte letters and the digit
static_assert(std::char_traits<char>::length(МЕТКА_СПИСКА) == ПОЛЕ_МЕТКИ.ширина);
// Entries of the folder or search over all pages; a cut search puts a "+"
// after the digits, in the field's last place.
inline constexpr Поле_списка ПОЛЕ_ВСЕГО{ПОЛЕ_МЕТКИ.конец(), 10};
inline constexpr Поле_списка ПОЛЕ_СКОЛЬКО{ПОЛЕ_ВСЕГО.конец(), 10};  // records in this reply
inline constexpr int НАЧАЛО_ЗАПИСЕЙ = ПОЛЕ_СКОЛЬКО.конец();

// --- a record, offsets from its first byte -----------------------------------

inline constexpr Поле_списка ПОЛЕ_ПАПКИ{0, 1};  // 1 folder, 0 file
inline constexpr Поле_списка ПОЛЕ_РАЗМЕРА{ПОЛЕ_ПАПКИ.конец(), 12};
inline constexpr Поле_списка ПОЛЕ_ВРЕМЕНИ{ПОЛЕ_РАЗМЕРА.конец(), 12};  // Unix seconds
inline constexpr Поле_списка ПОЛЕ_ДЛИНЫ_ИМЕНИ{ПОЛЕ_ВРЕМЕНИ.конец(), 3};
// The name follows, as many bytes as its length field says; the next record
// follows the name.
inline constexpr int ШАПКА_ЗАПИСИ = ПОЛЕ_ДЛИНЫ_ИМЕНИ.конец();

// The largest number a field of this width holds; a negative one gives a
// place to its sign.
constexpr int64_t наибольшее_в_поле(int ширина) {
    int64_t н = 0;
    for (int i = 0; i < ширина; ++i) н = н * 10 + 9;
    return н;
}
