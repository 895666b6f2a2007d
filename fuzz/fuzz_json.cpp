// libFuzzer target for the JSON path reader `зоу`. The input's first line is
// the path and the rest the reply text (no line feed: empty path, all text).
// Every getter and scanner runs on it; beyond "no fault", the fast scanners
// are checked against a plain byte-by-byte, recursive rendering of the same
// rules (`эталон`), and the getters against each other. The recursion of the
// reference is capped, so deeper inputs are only run, not compared.
#include "replies/json_path.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace зоу;

namespace эталон {

const int64_t ГЛУБЖЕ = -2;  // the reference gave up; nothing to compare
const int ПРЕДЕЛ = 1500;

int64_t б(const std::string& т, int64_t p) { return зоу_байт(т, p); }
bool пробел(int64_t x) { return x == ' ' || x == '\t' || x == '\n' || x == '\r'; }
int64_t пропуск(const std::string& т, int64_t p) {
    while (пробел(б(т, p))) ++p;
    return p;
}

int64_t конец_строки(const std::string& т, int64_t p) {
    if (б(т, p) != '"') return -1;
    for (int64_t i = p + 1; i < static_cast<int64_t>(т.size());) {
        const int64_t x = б(т, i);
        if (x == '"') return i + 1;
        if (x == '\\') {
            i += 2;
        } else if (x < 0x20) {
            return -1;
        } else {
            ++i;
        }
    }
    return -1;
}

bool слово(const std::string& т, int64_t p, const std::string& с) {
    return зоу_кусок(т, p, static_cast<int64_t>(с.size())) == с;
}

int64_t цифры(const std::string& т, int64_t p) {
    const int64_t начало = p;
    while (зоу_это_цифра(б(т, p))) ++p;
    return p == начало ? -1 : p;
}

int64_t конец_значения(const std::string& т, int64_t p, int глубина) {
    if (глубина > ПРЕДЕЛ) return ГЛУБЖЕ;
    const int64_t x = б(т, p);
    if (x == '"') return конец_строки(т, p);
    if (x == '{' || x == '[') {
        const int64_t закрытие = x == '{' ? '}' : ']';
        int64_t q = пропуск(т, p + 1);
        if (б(т, q) == закрытие) return q + 1;
        for (;;) {
            q = пропуск(т, q);
            if (x == '{') {
                if (б(т, q) != '"') return -1;
                q = конец_строки(т, q);
                if (q < 0) return -1;
                q = пропуск(т, q);
                if (б(т, q) != ':') return -1;
                q = пропуск(т, q + 1);
            }
            q = конец_значения(т, q, глубина + 1);
            if (q < 0) return q;
            q = пропуск(т, q);
            if (б(т, q) == ',') {
                ++q;
                continue;
            }
            return б(т, q) == закрытие ? q + 1 : -1;
        }
    }
    if (слово(т, p, "true") || слово(т, p, "null")) return p + 4;
    if (слово(т, p, "false")) return p + 5;
    int64_t q = p;
    if (б(т, q) == '-') ++q;
    q = цифры(т, q);
    if (q < 0) return -1;
    if (б(т, q) == '.') {
        q = цифры(т, q + 1);
        if (q < 0) return -1;
    }
    if (б(т, q) == 'e' || б(т, q) == 'E') {
        ++q;
        if (б(т, q) == '+' || б(т, q) == '-') ++q;
        q = цифры(т, q);
    }
    return q;
}

std::string разобрать(const std::string& т, int64_t p) {
    const int64_t e = конец_строки(т, p);
    if (e < 0) return "";
    std::string итог;
    for (int64_t i = p + 1; i < e - 1;) {
        const int64_t x = б(т, i);
        if (x != '\\') {
            итог += static_cast<char>(x);
            ++i;
            continue;
        }
        const int64_t y = б(т, i + 1);
        i += 2;
        if (y == 'b') итог += '\b';
        else if (y == 'f') итог += '\f';
        else if (y == 'n') итог += '\n';
        else if (y == 'r') итог += '\r';
        else if (y == 't') итог += '\t';
        else if (y != 'u') итог += static_cast<char>(y);
        else {
            const int64_t h = зоу_четыре_цифры(т, i);
            if (h < 0) {
                итог += '?';
                continue;
            }
            i += 4;
            int64_t код = h;
            if (h >= 0xD800 && h <= 0xDBFF && б(т, i) == '\\' && б(т, i + 1) == 'u') {
                const int64_t l = зоу_четыре_цифры(т, i + 2);
                if (l >= 0xDC00 && l <= 0xDFFF) {
                    код = 0x10000 + (h - 0xD800) * 1024 + (l - 0xDC00);
                    i += 6;
                }
            }
            if (код == 0) return итог;
            зоу_записать_фпю8(итог, static_cast<int64_t>(итог.size()), код);
        }
    }
    return итог;
}

int64_t найти(const std::string& т, const std::string& путь) {
    int64_t p = пропуск(т, 0);
    size_t курсор = 0;
    while (курсор < путь.size()) {
        size_t точка = путь.find('.', курсор);
        if (точка == std::string::npos) точка = путь.size();
        const std::string сегмент = путь.substr(курсор, точка - курсор);
        курсор = точка + 1;
        if (б(т, p) == '{') {
            int64_t q = пропуск(т, p + 1);
            for (;;) {
                if (б(т, q) != '"') return -1;
                const std::string ключ = разобрать(т, q);
                q = конец_строки(т, q);
                if (q < 0) return -1;
                q = пропуск(т, q);
                if (б(т, q) != ':') return -1;
                q = пропуск(т, q + 1);
                if (ключ == сегмент) break;
                q = конец_значения(т, q, 0);
                if (q < 0) return q;
                q = пропуск(т, q);
                if (б(т, q) != ',') return -1;
                q = пропуск(т, q + 1);
            }
            p = q;
        } else if (б(т, p) == '[') {
            // strtol needs a terminated text and the segment is one.
            char* конец = nullptr;
            const long индекс = std::strtol(сегмент.c_str(), &конец, 10);
            if (конец == сегмент.c_str() || индекс < 0) return -1;
            int64_t q = пропуск(т, p + 1);
            for (long счёт = 0;; ++счёт) {
                if (б(т, q) == ']') return -1;
                if (счёт == индекс) break;
                q = конец_значения(т, q, 0);
                if (q < 0) return q;
                q = пропуск(т, q);
                if (б(т, q) != ',') return -1;
                q = пропуск(т, q + 1);
            }
            p = q;
        } else {
            return -1;
        }
    }
    return p;
}

}  // namespace эталон

namespace {

// The line of the broken check goes to stderr before the abort.
void требовать_в(bool условие, int строка) {
    if (условие) return;
    std::fprintf(stderr, "fuzz_json: check at line %d failed\n", строка);
    std::abort();
}
#define требовать(условие) требовать_в((условие), __LINE__)

// Neither a found value with a message nor a failure without one.
template <typename Т>
void согласован(const Результат<Т>& р, int строка) {
    требовать_в(р.успех == р.ошибка.empty(), строка);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string вход(reinterpret_cast<const char*>(data), size);
    const size_t перевод = вход.find('\n');
    const std::string путь = перевод == std::string::npos ? "" : вход.substr(0, перевод);
    const std::string т = перевод == std::string::npos ? вход : вход.substr(перевод + 1);
    const auto длина = static_cast<int64_t>(т.size());

    // Scanners against the reference, from the start and a few positions in.
    for (int64_t p = -1; p <= длина && p < 12; ++p) {
        const int64_t ожидаемое = эталон::конец_значения(т, p, 0);
        if (ожидаемое != эталон::ГЛУБЖЕ) требовать(зоу_конец_значения(т, p) == ожидаемое);
        требовать(зоу_конец_строки(т, p) == эталон::конец_строки(т, p));
        требовать(зоу_разобрать_строку(т, p) == эталон::разобрать(т, p));
        требовать(зоу_пропустить_пробелы(т, p) == эталон::пропуск(т, p));
    }
    const int64_t начало = зоу_пропустить_пробелы(т, 0);
    const int64_t конец = эталон::конец_значения(т, начало, 0);
    if (конец != эталон::ГЛУБЖЕ) {
        требовать(зоу_верен(т) == (конец >= 0 && эталон::пропуск(т, конец) == длина));
    }

    // Lookup against the reference; the getters against each other.
    const int64_t позиция = зоу_найти_позицию(т, путь);
    const int64_t ожидаемая = эталон::найти(т, путь);
    if (ожидаемая != эталон::ГЛУБЖЕ) требовать(позиция == ожидаемая);

    const auto значение = зоу_значение(т, путь);
    const auto текст = зоу_текст(т, путь);
    const auto целое = зоу_целое(т, путь);
    const auto дробное = зоу_дробное(т, путь);
    const auto логическое = зоу_логическое(т, путь);
    const auto размер = зоу_размер(т, путь);
    согласован(значение, __LINE__);
    согласован(текст, __LINE__);
    согласован(целое, __LINE__);
    согласован(дробное, __LINE__);
    согласован(логическое, __LINE__);
    согласован(размер, __LINE__);
    требовать(зоу_есть(т, путь) == значение.успех);
    требовать(!целое.успех || значение.успех);
    требовать(!дробное.успех || значение.успех);
    требовать(!логическое.успех || значение.значение == (логическое.значение ? "true" : "false"));
    if (значение.успех) {
        // A found value is exactly one well-formed value, cut from the text.
        const auto n = static_cast<int64_t>(значение.значение.size());
        требовать(зоу_верен(значение.значение));
        требовать(зоу_кусок(т, позиция, n) == значение.значение);
        требовать(зоу_конец_значения(т, позиция) == позиция + n);
        const char первый = значение.значение[0];
        if (первый == '"') {
            требовать(текст.успех && текст.значение.size() + 2 <= значение.значение.size());
        }
        if (первый == '[' || первый == '{') {
            требовать(размер.успех);
            // For an array, every index below the count is found and the count is not.
            if (первый == '[' && размер.значение < 64) {
                for (int64_t i = 0; i <= размер.значение; ++i) {
                    const bool найден = зоу_найти_позицию(значение.значение, std::to_string(i)) >= 0;
                    требовать(найден == (i < размер.значение));
                }
            }
        }
    }
    if (текст.успех) требовать(текст.значение == эталон::разобрать(т, позиция));

    // What the writer quotes, the reader reads back.
    std::string ожидаемый_текст = т;
    for (char& с : ожидаемый_текст) {
        if (static_cast<unsigned char>(с) < 0x20 && с != '\n' && с != '\r' && с != '\t') с = ' ';
    }
    const std::string в_кавычках = зоу_в_кавычках(т);
    требовать(зоу_верен(в_кавычках));
    требовать(зоу_разобрать_строку(в_кавычках, 0) == ожидаемый_текст);
    // A path without full stops or control bytes is one key the builder keeps intact.
    bool один_ключ = !путь.empty();
    for (const char с : путь) один_ключ = один_ключ && с != '.' && static_cast<unsigned char>(с) >= 0x20;
    if (один_ключ) {
        const std::string объект = зоу_объект(зоу_пара_текст(путь, т) + "," + зоу_пара_целое(путь, 1));
        требовать(зоу_текст(объект, путь).значение == ожидаемый_текст);
        требовать(зоу_размер(объект, "").значение == 2);
    }

    // The byte helpers at both ends of the text.
    for (int64_t p = -1; p <= длина && p < 8; ++p) {
        требовать(зоу_байт(т, p) == (p >= 0 && p < длина ? static_cast<unsigned char>(т[p]) : -1));
        зоу_четыре_цифры(т, p);
        зоу_кусок(т, p, длина - p);
    }
    return 0;
}
