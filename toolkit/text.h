// UTF-8 text helpers: cut, count, trim, lower-case and delete by character.
//
// A character is recognised by its lead byte: every byte outside 0x80..0xBF
// starts one. Nothing is validated further, so a stray continuation byte
// belongs to the character before it. Every routine returns a new text and
// none of them fails or reads outside its argument.
#pragma once

#include <cstdint>
#include <string>

// The first n characters and "…" when the text has more than n; else a copy.
std::string обрезать(const std::string& текст, int64_t n);
// "…" and the last n characters when the text has more than n; else a copy.
std::string хвост_символов(const std::string& текст, int64_t n);
// True for space, tab, line feed and carriage return only.
bool пробельный(unsigned char байт);
// The text without leading and trailing whitespace bytes.
std::string обрезать_края(const std::string& текст);
// A copy with A–Z, А–Я and Ё lowered; byte length unchanged.
std::string в_нижнем(const std::string& текст);
// Byte-wise prefix and suffix tests; an empty prefix or suffix always matches.
bool начинается(const std::string& текст, const std::string& начало);
bool оканчивается(const std::string& текст, const std::string& конец);
// `длина` bytes from byte `начало`; "" when the range is not inside the text.
std::string часть_текста(const std::string& текст, int64_t начало, int64_t длина);
// Number of characters (bytes that are not continuation bytes).
int64_t длина_символов(const std::string& текст);
// Byte position of character k, or the byte length when there are k or fewer.
int64_t смещение_символа(const std::string& текст, int64_t k);
// The noun's form that follows the count in Russian: `одна` after 1, 21,
// 31 …, `две` after 2–4, 22–24 …, `пять` after the rest (5–20, 11–14 …).
std::string форма_числа(int64_t количество, const std::string& одна, const std::string& две,
                        const std::string& пять);

namespace графика {
// The text without its last character (lead byte and its continuations).
std::string удалить_последний_символ(const std::string& текст);
}
