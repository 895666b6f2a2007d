// libFuzzer target for the international host names and the request base:
// the fuzzed bytes are used whole as a host, a label and a typed address.
//
// Every input must give an ASCII host, and a base whose host part is ASCII
// and that has no trailing "/". On well-formed UTF-8 the outputs are checked
// against references of this file's own: a strict UTF-8 decoder, and the
// decoding procedure of RFC 3492, which must give back the very code points
// the encoder was handed; the same text with its last character cut must
// decode to U+FFFD in that character's place. Other malformed UTF-8 is only
// required not to crash or read out of bounds.
#include "jobs/address.h"

#include "fuzz/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

bool только_ascii(const std::string& текст) {
    for (const char c : текст)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF,
// no cut end.
bool строгий_utf8(const std::string& текст, std::vector<int64_t>& точки) {
    size_t i = 0;
    while (i < текст.size()) {
        const auto б = static_cast<unsigned char>(текст[i]);
        size_t хвост = 0;
        int64_t код = 0;
        int64_t наименьший = 0;
        if (б < 0x80) {
            код = б;
        } else if (б >= 0xC2 && б <= 0xDF) {
            хвост = 1, код = б & 0x1F, наименьший = 0x80;
        } else if (б >= 0xE0 && б <= 0xEF) {
            хвост = 2, код = б & 0x0F, наименьший = 0x800;
        } else if (б >= 0xF0 && б <= 0xF4) {
            хвост = 3, код = б & 0x07, наименьший = 0x10000;
        } else {
            return false;
        }
        if (хвост > текст.size() - i - 1) return false;
        for (size_t j = 1; j <= хвост; ++j) {
            const auto п = static_cast<unsigned char>(текст[i + j]);
            if ((п & 0xC0) != 0x80) return false;
            код = (код << 6) | (п & 0x3F);
        }
        if (код < наименьший || код > 0x10FFFF || (код >= 0xD800 && код <= 0xDFFF)) return false;
        точки.push_back(код);
        i += хвост + 1;
    }
    return true;
}

// The lowering the host conversion applies, stated on code points.
int64_t нижняя(int64_t код) {
    if ((код >= 'A' && код <= 'Z') || (код >= 0x410 && код <= 0x42F)) return код + 0x20;
    if (код == 0x401) return 0x451;
    return код;
}

// RFC 3492, section 6.2, written apart from the encoder under test.
int64_t адаптация(int64_t d, int64_t точек, bool первый) {
    d = первый ? d / 700 : d / 2;
    d += d / точек;
    int64_t k = 0;
    for (; d > 455; k += 36) d /= 35;
    return k + 36 * d / (d + 38);
}

// The encoder writes only the printable basic code points, so the basic
// ones come from the original label and only the digits from the output.
bool раскодировать(const std::vector<int64_t>& базовые, const std::string& код,
                   std::vector<int64_t>& итог) {
    constexpr int64_t МАКС = std::numeric_limits<int64_t>::max();
    итог = базовые;
    size_t позиция = 0;
    int64_t n = 128, i = 0, смещение = 72;
    while (позиция < код.size()) {
        const int64_t прежнее = i;
        int64_t w = 1;
        for (int64_t k = 36;; k += 36) {
            if (позиция >= код.size()) return false;
            const char c = код[позиция++];
            int64_t цифра = -1;
            if (c >= 'a' && c <= 'z') цифра = c - 'a';
            if (c >= '0' && c <= '9') цифра = c - '0' + 26;
            if (цифра < 0 || цифра > (МАКС - i) / w) return false;
            i += цифра * w;
            const int64_t t = k <= смещение ? 1 : k >= смещение + 26 ? 26 : k - смещение;
            if (цифра < t) break;
            if (w > МАКС / (36 - t)) return false;
            w *= 36 - t;
        }
        const auto длина = static_cast<int64_t>(итог.size()) + 1;
        смещение = адаптация(i - прежнее, длина, прежнее == 0);
        n += i / длина;
        i %= длина;
        итог.insert(итог.begin() + i, n);
        ++i;
    }
    return true;
}

// The output must be the printable basic code points, "-" when there is any
// basic one, then digits that decode back to every code point of the label.
void проверить_кодирование(const std::vector<int64_t>& точки, const std::string& код) {
    std::vector<int64_t> базовые;
    std::string начало;
    for (const int64_t x : точки) {
        if (x >= 128) continue;
        базовые.push_back(x);
        if (x >= 32 && x <= 126) начало += static_cast<char>(x);
    }
    if (!базовые.empty()) начало += '-';
    требовать(код.compare(0, начало.size(), начало) == 0);
    std::vector<int64_t> вышло;
    требовать(раскодировать(базовые, код.substr(начало.size()), вышло));
    требовать(вышло == точки);
}

std::vector<std::string> метки(const std::string& хост) {
    std::vector<std::string> итог(1);
    for (const char c : хост) {
        if (c == '.')
            итог.emplace_back();
        else
            итог.back() += c;
    }
    return итог;
}

void проверить_хост(const std::string& хост) {
    const std::string итог = хост_в_пуникод(хост);
    требовать(только_ascii(итог));

    std::vector<int64_t> точки;
    if (!строгий_utf8(хост, точки)) return;
    const auto до = метки(хост);
    const auto после = метки(итог);
    требовать(до.size() == после.size());  // dots stay where they were
    for (size_t j = 0; j < до.size(); ++j) {
        if (только_ascii(до[j])) {
            требовать(после[j] == до[j]);
            continue;
        }
        требовать(после[j].compare(0, 4, "xn--") == 0);
        std::vector<int64_t> ждём;
        строгий_utf8(до[j], ждём);
        for (auto& x : ждём) x = нижняя(x);
        проверить_кодирование(ждём, после[j].substr(4));
    }
}

void проверить_метку(const std::string& метка) {
    std::vector<int64_t> точки;
    const int64_t всего = кодовые_точки(метка, точки);
    требовать(всего == static_cast<int64_t>(точки.size()));
    требовать(всего <= static_cast<int64_t>(метка.size()));
    for (const int64_t x : точки) требовать(x >= 0 && x <= 0x1FFFFF);

    const std::string код = пуникод(метка);
    требовать(только_ascii(код));

    std::vector<int64_t> строгие;
    if (!строгий_utf8(метка, строгие)) return;
    требовать(строгие == точки);
    проверить_кодирование(строгие, код);

    // Every cut of the last character, when it has more than one byte.
    if (строгие.empty() || строгие.back() < 0x80) return;
    size_t ведущий = метка.size() - 1;
    while ((static_cast<unsigned char>(метка[ведущий]) & 0xC0) == 0x80) --ведущий;
    std::vector<int64_t> ждём(строгие.begin(), строгие.end() - 1);
    ждём.push_back(0xFFFD);
    for (size_t конец = ведущий + 1; конец < метка.size(); ++конец) {
        std::vector<int64_t> оборванные;
        кодовые_точки(метка.substr(0, конец), оборванные);
        требовать(оборванные == ждём);
    }
}

void проверить_адрес(const std::string& адрес) {
    const std::string основа = основа_адреса(адрес);
    const size_t схема = основа.find("://");
    требовать(схема != std::string::npos);
    const size_t хост_с = схема + 3;
    const size_t хост_по = основа.find_first_of("/:", хост_с);
    требовать(только_ascii(основа.substr(хост_с, хост_по == std::string::npos
                                                        ? std::string::npos
                                                        : хост_по - хост_с)));
    требовать(основа == "https://" || основа.back() != '/');
}

}  // namespace

// Each input runs the encoder three times, and its passes take time
// quadratic in a label's length, so long inputs only slow the search: 64
// bytes hold the longest DNS label (63) and several short labels with their
// dots, and keep a CI run of the default count to about twenty seconds.
constexpr size_t НАИБОЛЬШИЙ_ВХОД = 64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* данные, size_t размер) {
    if (размер > НАИБОЛЬШИЙ_ВХОД) return 0;
    const std::string текст(reinterpret_cast<const char*>(данные), размер);
    проверить_хост(текст);
    проверить_метку(текст);
    проверить_адрес(текст);
    return 0;
}
