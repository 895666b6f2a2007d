// The request base made from the server address as the user typed it, and
// the international host names it needs: every host label holding a
// non-ASCII character becomes "xn--" and its Punycode (RFC 3492), written by
// our own encoder.
//
// Every request builder calls основа_адреса afresh before each request;
// nothing of the base is stored. Only the host is converted: the scheme, the
// port and the path stay exactly as typed. Everything but the `Состояние`
// wrapper works on plain texts, so the fuzzer links this file without SDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Состояние;

// The request base from состояние.адрес: scheme, "://", ASCII host, then the
// port and path as typed, without a trailing "/".
std::string основа_адреса(const Состояние& состояние);
// The same for a typed address text.
std::string основа_адреса(const std::string& адрес);
// What is wrong with a typed address before any request is made: a port
// that is not a number from 1 to 65535 ("Неверный порт: …"); "" when none.
std::string ошибка_адреса(const std::string& адрес);
// The host with every non-ASCII label replaced by "xn--" + its Punycode;
// ASCII labels and the dots between labels are kept as they are.
std::string хост_в_пуникод(const std::string& хост);
// The Punycode of one label (UTF-8, already lower-cased), without "xn--".
std::string пуникод(const std::string& метка);
// Appends the code points of a UTF-8 text to the list; returns its length.
// A character cut off at the end of the text gives U+FFFD.
int64_t кодовые_точки(const std::string& текст, std::vector<int64_t>& список);
// The Punycode digit of 0..35: "a".."z", then "0".."9"; "" outside that range.
std::string пуни_цифра(int64_t значение);
// The new bias after a code point has been written (RFC 3492 "adapt");
// `сколько`, the code points handled so far, is at least 1.
int64_t пуни_адаптация(int64_t дельта, int64_t сколько, bool впервые);
// The one-character text of a printable ASCII code point 32..126; else "".
std::string символ_из_кода(int64_t код);
// True when any byte of the text is 0x80 or above.
bool есть_не_ascii(const std::string& текст);
