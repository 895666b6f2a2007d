// The JSON path reader `зоу`: answers "which value lies at this path of this
// reply" by scanning the reply text from its start, with no tree and no cache,
// plus a few builders of JSON text. Called by the listing, server-panel and
// action replies through their field readers; knows nothing of the client.
//
// What a reader must not miss: nothing here faults on malformed or cut-off
// input. A position is a byte offset and -1 means "none"; every scanning
// routine accepts -1 or a position past the end and then simply fails. The
// value-end scan keeps its nesting on the heap, so a reply nested a million
// levels deep costs memory in proportion, never stack.
#pragma once

#include <cstdint>
#include <string>

namespace зоу {

// What every typed getter gives: `значение` counts only when `успех` is true;
// otherwise `ошибка` holds the Russian message, and it is empty on success.
template <typename Т>
struct Результат {
    bool успех = false;
    Т значение{};
    std::string ошибка;
};

// --- bytes and positions -------------------------------------------------------

// `длина` bytes from `начало`; "" when either is negative or the range runs out.
std::string зоу_кусок(const std::string& текст, int64_t начало, int64_t длина);
// The byte at the position as 0–255, or -1 outside the text.
int64_t зоу_байт(const std::string& текст, int64_t позиция);
// The first position at or after the given one that holds no blank
// (space, TAB, LF, CR); the text's length when only blanks follow.
int64_t зоу_пропустить_пробелы(const std::string& текст, int64_t позиция);
// True for the bytes "0" to "9".
bool зоу_это_цифра(int64_t байт);
// 0–15 for a hexadecimal digit of either case, else -1.
int64_t зоу_шестнадцатеричная(int64_t байт);
// The number written by the four hexadecimal digits at the position, or -1.
int64_t зоу_четыре_цифры(const std::string& текст, int64_t позиция);

// --- scanning ------------------------------------------------------------------

// From an opening quote: the position just past the closing quote, or -1.
int64_t зоу_конец_строки(const std::string& текст, int64_t позиция);
// From a value's first byte: the position just past that value, or -1.
int64_t зоу_конец_значения(const std::string& текст, int64_t позиция);
// Writes the code point's UTF-8 form at `позиция` of `буфер` (growing it when
// needed) and gives the position after it; a code point outside 0..0x10FFFF
// writes nothing.
int64_t зоу_записать_фпю8(std::string& буфер, int64_t позиция, int64_t код);
// From an opening quote: the decoded string, or "" when it is malformed.
std::string зоу_разобрать_строку(const std::string& текст, int64_t позиция);

// --- reading by path -------------------------------------------------------------

// The first byte of the value at the path ("a.0.b"; "" is the whole text), or
// -1. The value reached is not checked; the getters check it.
int64_t зоу_найти_позицию(const std::string& текст, const std::string& путь);
// True when the text is exactly one well-formed value between blanks.
bool зоу_верен(const std::string& текст);
// True when the path leads to a well-formed value.
bool зоу_есть(const std::string& текст, const std::string& путь);
// The raw text of the value at the path (a string keeps quotes and escapes).
Результат<std::string> зоу_значение(const std::string& текст, const std::string& путь);
// The decoded string at the path.
Результат<std::string> зоу_текст(const std::string& текст, const std::string& путь);
// The leading integer of the value (12.7 reads 12), saturated to 64 bits.
Результат<int64_t> зоу_целое(const std::string& текст, const std::string& путь);
// The number at the path; integers are accepted; "." is always the separator.
Результат<double> зоу_дробное(const std::string& текст, const std::string& путь);
// true or false at the path.
Результат<bool> зоу_логическое(const std::string& текст, const std::string& путь);
// The number of elements of the array, or members of the object, at the path.
Результат<int64_t> зоу_размер(const std::string& текст, const std::string& путь);

// --- writing ---------------------------------------------------------------------

// The text as a JSON string in quotes; control bytes other than LF, CR and TAB
// become spaces.
std::string зоу_в_кавычках(const std::string& текст);
// Quoted key, ":" and the JSON text unchanged.
std::string зоу_пара(const std::string& ключ, const std::string& значение);
// Quoted key, ":" and the quoted text.
std::string зоу_пара_текст(const std::string& ключ, const std::string& текст);
// Quoted key, ":" and the integer in decimal.
std::string зоу_пара_целое(const std::string& ключ, int64_t число);
// Quoted key and ":true" or ":false".
std::string зоу_пара_логическое(const std::string& ключ, bool флаг);
// "{" + members + "}"; the members are joined by the caller with ",".
std::string зоу_объект(const std::string& члены);
// "[" + elements + "]"; the elements are joined by the caller with ",".
std::string зоу_массив(const std::string& элементы);

}  // namespace зоу
