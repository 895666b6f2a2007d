// libFuzzer target for the UTF-8 text helpers: every helper on a fuzzed text
// with fuzzed counts and byte positions, checked against invariants that
// hold for any bytes at all, valid UTF-8 or not.
//
// Input layout: a selector byte; a count byte; a character index, a byte
// start and a length, each one byte or a full 64 bits by the selector's
// bits; a byte that splits off a second text; then the text. ASan guards
// the "never reads outside the text" promise; the checks guard the results.
#include "toolkit/text.h"

#include "fuzz/fuzz_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string многоточие = "…";

bool продолжение(unsigned char б) { return б >= 0x80 && б <= 0xBF; }

int64_t символов(const std::string& т) {
    int64_t n = 0;
    for (const unsigned char б : т) n += продолжение(б) ? 0 : 1;
    return n;
}

void проверить_обрезать(const std::string& т, int64_t n) {
    const std::string r = обрезать(т, n);
    if (символов(т) <= n) {
        требовать(r == т);
        return;
    }
    // Exactly n characters of the text, cut at a lead byte, then "…".
    требовать(r.size() >= многоточие.size() && r.size() <= т.size() + многоточие.size());
    требовать(r.compare(r.size() - 3, 3, многоточие) == 0);
    const std::string голова = r.substr(0, r.size() - 3);
    требовать(т.compare(0, голова.size(), голова) == 0);
    требовать(голова.size() < т.size() && !продолжение(static_cast<unsigned char>(т[голова.size()])));
    требовать(символов(голова) == n && символов(r) == n + 1);
}

void проверить_хвост(const std::string& т, int64_t n) {
    const std::string r = хвост_символов(т, n);
    // Whole when the backward scan reaches the start: fewer than n characters,
    // or exactly n with the first of them at byte 0. Leading continuation
    // bytes belong to no character and are cut with the rest.
    const int64_t всего = символов(т);
    if (всего < n || (всего == n && (т.empty() || !продолжение(static_cast<unsigned char>(т[0]))))) {
        требовать(r == т);
        return;
    }
    // "…" and a suffix of the text that starts at a lead byte and holds n characters.
    требовать(r.compare(0, 3, многоточие) == 0);
    const std::string конец = r.substr(3);
    требовать(конец.size() < т.size());
    требовать(т.compare(т.size() - конец.size(), конец.size(), конец) == 0);
    требовать(символов(конец) == n);
    требовать(n == 0 || !продолжение(static_cast<unsigned char>(конец[0])));
}

void проверить_края(const std::string& т) {
    const std::string r = обрезать_края(т);
    size_t слева = 0;
    while (слева < т.size() && пробельный(static_cast<unsigned char>(т[слева]))) ++слева;
    if (слева == т.size()) {
        требовать(r.empty());
        return;
    }
    требовать(!r.empty() && т.compare(слева, r.size(), r) == 0);
    требовать(!пробельный(static_cast<unsigned char>(r.front())));
    требовать(!пробельный(static_cast<unsigned char>(r.back())));
    for (size_t i = слева + r.size(); i < т.size(); ++i)
        требовать(пробельный(static_cast<unsigned char>(т[i])));
}

void проверить_нижний(const std::string& т) {
    const std::string r = в_нижнем(т);
    требовать(r.size() == т.size());
    требовать(символов(r) == символов(т));
    требовать(в_нижнем(r) == r);  // lower case is outside the table's domain
    for (size_t i = 0; i < т.size(); ++i) {
        const auto было = static_cast<unsigned char>(т[i]);
        const auto стало = static_cast<unsigned char>(r[i]);
        if (было == стало) continue;
        // A change is an ASCII capital lowered, or a byte of a 0xD0 pair.
        const bool ascii = было >= 'A' && было <= 'Z' && стало == было + 0x20;
        const bool ведущий = было == 0xD0 && стало == 0xD1 && i + 1 < т.size();
        const bool второй = i > 0 && static_cast<unsigned char>(т[i - 1]) == 0xD0 &&
                            продолжение(было) && продолжение(стало);
        требовать(ascii || ведущий || второй);
    }
}

void проверить_края_сравнения(const std::string& т, const std::string& другой, size_t m) {
    m = т.empty() ? 0 : m % (т.size() + 1);
    требовать(начинается(т, т.substr(0, m)));
    требовать(оканчивается(т, т.substr(т.size() - m)));
    требовать(начинается(т, "") && оканчивается(т, ""));
    требовать(начинается(т, другой) ==
              (другой.size() <= т.size() && std::memcmp(т.data(), другой.data(), другой.size()) == 0));
    требовать(оканчивается(т, другой) ==
              (другой.size() <= т.size() &&
               std::memcmp(т.data() + т.size() - другой.size(), другой.data(), другой.size()) == 0));
    if (!т.empty()) требовать(!начинается(т.substr(0, т.size() - 1), т));
}

void проверить_часть(const std::string& т, int64_t начало, int64_t длина) {
    const std::string r = часть_текста(т, начало, длина);
    const auto размер = static_cast<__int128>(т.size());
    const bool внутри = длина >= 1 && начало >= 0 && __int128(начало) + длина <= размер;
    if (!внутри) {
        требовать(r.empty());
        return;
    }
    требовать(static_cast<int64_t>(r.size()) == длина);
    требовать(std::memcmp(r.data(), т.data() + начало, r.size()) == 0);
}

void проверить_символы(const std::string& т, int64_t k) {
    const int64_t n = длина_символов(т);
    требовать(n == символов(т) && n >= 0 && n <= static_cast<int64_t>(т.size()));
    const int64_t позиция = смещение_символа(т, k);
    if (k >= n) {
        требовать(позиция == static_cast<int64_t>(т.size()));
        return;
    }
    требовать(позиция >= 0 && позиция < static_cast<int64_t>(т.size()));
    требовать(!продолжение(static_cast<unsigned char>(т[static_cast<size_t>(позиция)])));
    требовать(символов(т.substr(0, static_cast<size_t>(позиция))) == k);
}

void проверить_удаление(const std::string& т) {
    const std::string r = графика::удалить_последний_символ(т);
    if (т.empty()) {
        требовать(r.empty());
        return;
    }
    // A proper prefix; what goes is one lead byte and its continuations, or
    // a text of continuations only.
    требовать(r.size() < т.size() && т.compare(0, r.size(), r) == 0);
    const std::string ушло = т.substr(r.size());
    требовать(символов(ушло) == (символов(т) > 0 ? 1 : 0));
    требовать(символов(т) == 0 || !продолжение(static_cast<unsigned char>(ушло[0])));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* данные, size_t размер) {
    Чтец ч{данные, размер};
    const uint8_t выбор = ч.байт();
    const int64_t n = ч.байт();                        // callers pass counts ≥ 0
    const int64_t k = (выбор & 1) ? ч.байт() : ч.полное() & 0x7FFFFFFFFFFFFFFF;
    const int64_t начало = (выбор & 2) ? ч.полное() : ч.малое();
    const int64_t длина = (выбор & 4) ? ч.полное() : ч.малое();
    const size_t деление = ч.байт();

    // Copies sized exactly, so ASan sees a read past the end of the text.
    // Longer texts find nothing that 1 KB does not and only slow each run.
    const std::string т(reinterpret_cast<const char*>(ч.данные), std::min<size_t>(ч.размер, 1024));
    const size_t граница = т.empty() ? 0 : деление % (т.size() + 1);
    const std::string другой = т.substr(0, граница);
    const std::string остаток = т.substr(граница);

    проверить_обрезать(т, n);
    проверить_обрезать(т, символов(т));
    проверить_хвост(т, n);
    проверить_края(т);
    проверить_нижний(т);
    проверить_края_сравнения(т, остаток, деление);
    проверить_края_сравнения(другой, остаток, деление);
    проверить_часть(т, начало, длина);
    проверить_символы(т, k);
    проверить_символы(т, n);
    // Deleting again and again empties the text after one step per
    // character, plus one for continuation bytes with no character to join.
    std::string стираемый = т;
    int64_t шагов = 0;
    const int64_t предел = т.size() <= 16 ? 17 : 2;
    while (!стираемый.empty() && шагов < предел) {
        проверить_удаление(стираемый);
        стираемый = графика::удалить_последний_символ(стираемый);
        ++шагов;
    }
    if (стираемый.empty())
        требовать(шагов == символов(т) + (!т.empty() && продолжение(static_cast<unsigned char>(т[0]))));
    пробельный(выбор);
    return 0;
}
