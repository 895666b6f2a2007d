// The JSON path reader `зоу`; see json_path.h. Every lookup rescans the reply
// from its start, so the scanners below are the hot path of reading a folder
// listing: strings and digit runs are skipped many bytes a step (the byte that
// ends or breaks a string is searched for, not walked to), and the value-end
// scan is a loop over an explicit stack of open containers (one bit a level,
// on the heap past 64 levels) rather than a recursion, so that no reply can
// exhaust the call stack. Internally the scanners work on byte pointers and
// give nullptr for "malformed"; the public routines turn that into -1.
#include "replies/json_path.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string_view>
#include <vector>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace зоу {
namespace {

using Б = unsigned char;

const Б* данные(const std::string& текст) { return reinterpret_cast<const Б*>(текст.data()); }

bool пробел(Б б) { return б == ' ' || б == '\t' || б == '\n' || б == '\r'; }
bool цифра(Б б) { return б >= '0' && б <= '9'; }

inline const Б* пробелы_у(const Б* p, const Б* к) {
    if (p < к && *p > ' ') return p;  // compact replies have no blanks at all
    while (p < к && пробел(*p)) ++p;
    return p;
}

// --- strings ---------------------------------------------------------------------

// A flag (the top bit of its byte) for each of the eight bytes that is a
// quote, a backslash or below 0x20. The classic zero-byte test may also flag a
// byte above a true hit, never below one, so the lowest flag is exact.
uint64_t особые_в_слове(uint64_t слово) {
    const uint64_t единицы = 0x0101010101010101ull;
    const uint64_t верхи = 0x8080808080808080ull;
    const uint64_t кавычки = слово ^ (единицы * '"');
    const uint64_t обратные = слово ^ (единицы * '\\');
    return ((кавычки - единицы) & ~кавычки & верхи) | ((обратные - единицы) & ~обратные & верхи) |
           ((слово - единицы * 0x20) & ~слово & верхи);
}

bool особый(Б б) { return б == '"' || б == '\\' || б < 0x20; }

// The first byte at or after p that can end or break a string, or к.
// Sixteen bytes a step where SSE2 is there (every x86-64), then eight, then
// one; the shorter steps also finish the last bytes of the text.
const Б* до_особого(const Б* p, const Б* к) {
#if defined(__SSE2__)
    const __m128i кавычка = _mm_set1_epi8('"');
    const __m128i обратная = _mm_set1_epi8('\\');
    const __m128i управляющий = _mm_set1_epi8(0x1F);
    while (к - p >= 16) {
        const __m128i байты = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // min(b, 0x1F) == b exactly when b is below 0x20, unsigned.
        const __m128i особые =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(байты, кавычка), _mm_cmpeq_epi8(байты, обратная)),
                         _mm_cmpeq_epi8(_mm_min_epu8(байты, управляющий), байты));
        const int маска = _mm_movemask_epi8(особые);
        if (маска != 0) return p + __builtin_ctz(static_cast<unsigned>(маска));
        p += 16;
    }
#endif
    while (к - p >= 8) {
        uint64_t слово;
        std::memcpy(&слово, p, 8);
        const uint64_t флаги = особые_в_слове(слово);
        if (флаги != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return p + __builtin_ctzll(флаги) / 8;
#else
            break;
#endif
        }
        p += 8;
    }
    while (p < к && !особый(*p)) ++p;
    return p;
}

// p is at an opening quote. A backslash takes the next byte along, whatever it
// is; a raw control byte or the end of the text makes the string malformed.
inline const Б* конец_строки_у(const Б* p, const Б* к) {
    ++p;
    for (;;) {
        p = до_особого(p, к);
        if (p == к) return nullptr;
        if (*p == '"') return p + 1;
        if (*p != '\\' || к - p < 2) return nullptr;
        p += 2;
    }
}

int64_t шестнадцатеричная(int64_t б) {
    if (б >= '0' && б <= '9') return б - '0';
    if (б >= 'a' && б <= 'f') return б - 'a' + 10;
    if (б >= 'A' && б <= 'F') return б - 'A' + 10;
    return -1;
}

int64_t четыре_у(const Б* p, const Б* к) {
    if (к - p < 4) return -1;
    int64_t число = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t ц = шестнадцатеричная(p[i]);
        if (ц < 0) return -1;
        число = число * 16 + ц;
    }
    return число;
}

// The UTF-8 bytes of a code point into `байты`; their count, 0 when out of range.
int фпю8(int64_t код, char байты[4]) {
    if (код < 0 || код > 0x10FFFF) return 0;
    if (код < 0x80) {
        байты[0] = static_cast<char>(код);
        return 1;
    }
    if (код < 0x800) {
        байты[0] = static_cast<char>(0xC0 | (код >> 6));
        байты[1] = static_cast<char>(0x80 | (код & 0x3F));
        return 2;
    }
    if (код < 0x10000) {
        байты[0] = static_cast<char>(0xE0 | (код >> 12));
        байты[1] = static_cast<char>(0x80 | ((код >> 6) & 0x3F));
        байты[2] = static_cast<char>(0x80 | (код & 0x3F));
        return 3;
    }
    байты[0] = static_cast<char>(0xF0 | (код >> 18));
    байты[1] = static_cast<char>(0x80 | ((код >> 12) & 0x3F));
    байты[2] = static_cast<char>(0x80 | ((код >> 6) & 0x3F));
    байты[3] = static_cast<char>(0x80 | (код & 0x3F));
    return 4;
}

// Decodes the string from the opening quote q to just past its closing quote
// e. Escapes never lengthen the text. Texts hold no zero byte, so an escaped
// code point 0 ends the decoded text there.
std::string разобрать_у(const Б* q, const Б* e) {
    const Б* i = q + 1;
    const Б* конец = e - 1;
    std::string итог;
    итог.reserve(static_cast<size_t>(конец - i));
    while (i < конец) {
        const Б* обратная = static_cast<const Б*>(std::memchr(i, '\\', static_cast<size_t>(конец - i)));
        if (обратная == nullptr) {
            итог.append(reinterpret_cast<const char*>(i), static_cast<size_t>(конец - i));
            break;
        }
        итог.append(reinterpret_cast<const char*>(i), static_cast<size_t>(обратная - i));
        i = обратная;
        // The string end skipped the byte after every backslash, so i[1] is
        // still inside the content.
        const Б знак = i[1];
        i += 2;
        switch (знак) {
            case 'b': итог += '\b'; break;
            case 'f': итог += '\f'; break;
            case 'n': итог += '\n'; break;
            case 'r': итог += '\r'; break;
            case 't': итог += '\t'; break;
            case 'u': {
                const int64_t старший = четыре_у(i, конец);
                if (старший < 0) {
                    итог += '?';
                    break;
                }
                i += 4;
                int64_t код = старший;
                if (старший >= 0xD800 && старший <= 0xDBFF && конец - i >= 6 && i[0] == '\\' &&
                    i[1] == 'u') {
                    const int64_t младший = четыре_у(i + 2, конец);
                    if (младший >= 0xDC00 && младший <= 0xDFFF) {
                        код = 0x10000 + (старший - 0xD800) * 1024 + (младший - 0xDC00);
                        i += 6;
                    }
                }
                if (код == 0) return итог;
                char байты[4];
                итог.append(байты, static_cast<size_t>(фпю8(код, байты)));
                break;
            }
            default: итог += static_cast<char>(знак); break;
        }
    }
    return итог;
}

// Whether the key string from q to e decodes to exactly `сегмент`. Plain keys
// (no backslash) are compared in place, with no copy.
bool ключ_равен(const Б* q, const Б* e, std::string_view сегмент) {
    const Б* сырой = q + 1;
    const size_t длина = static_cast<size_t>(e - 1 - сырой);
    if (длина < сегмент.size()) return false;  // decoding only shortens
    if (std::memchr(сырой, '\\', длина) == nullptr) {
        return длина == сегмент.size() && std::memcmp(сырой, сегмент.data(), длина) == 0;
    }
    return разобрать_у(q, e) == сегмент;
}

// --- values ----------------------------------------------------------------------

// The kinds of the open containers, innermost last: one bit a level, set for
// an object. The first 64 levels need no allocation.
struct Вложенность {
    int64_t глубина = 0;
    uint64_t ближние = 0;
    std::vector<uint64_t> дальние;
};

void войти(Вложенность& в, bool объект) {
    const int64_t уровень = в.глубина++;
    uint64_t* слово = &в.ближние;
    if (уровень >= 64) {
        const size_t номер = static_cast<size_t>((уровень - 64) / 64);
        if (номер == в.дальние.size()) в.дальние.push_back(0);
        слово = &в.дальние[номер];
    }
    const uint64_t бит = 1ull << (уровень % 64);
    *слово = объект ? (*слово | бит) : (*слово & ~бит);
}

bool в_объекте(const Вложенность& в) {
    const int64_t уровень = в.глубина - 1;
    const uint64_t слово =
        уровень < 64 ? в.ближние : в.дальние[static_cast<size_t>((уровень - 64) / 64)];
    return (слово >> (уровень % 64)) & 1;
}

// From a member's first byte (blanks allowed): past the key, the colon and
// the blanks after it, at the member's value; nullptr when any is missing.
inline const Б* ключ_и_двоеточие(const Б* p, const Б* к) {
    p = пробелы_у(p, к);
    if (p == к || *p != '"') return nullptr;
    p = конец_строки_у(p, к);
    if (p == nullptr) return nullptr;
    p = пробелы_у(p, к);
    if (p == к || *p != ':') return nullptr;
    return пробелы_у(p + 1, к);
}

// The first byte at or after p that is no decimal digit, or к; long runs
// such as Unix times are taken eight bytes at a time.
const Б* после_цифр(const Б* p, const Б* к) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t верхи = 0x8080808080808080ull;
    while (к - p >= 8) {
        uint64_t слово;
        std::memcpy(&слово, p, 8);
        // Digits become 0..9; a byte above 9 (or with its top bit set) is
        // flagged, each byte on its own, with no carry between bytes.
        const uint64_t сдвиг = слово ^ 0x3030303030303030ull;
        const uint64_t флаги = (((сдвиг & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | сдвиг) & верхи;
        if (флаги != 0) return p + __builtin_ctzll(флаги) / 8;
        p += 8;
    }
#endif
    while (p < к && цифра(*p)) ++p;
    return p;
}

// A word or number at p (not a string or container): the end, or nullptr.
const Б* конец_простого(const Б* p, const Б* к) {
    const size_t осталось = static_cast<size_t>(к - p);
    switch (*p) {
        case 't': return осталось >= 4 && std::memcmp(p, "true", 4) == 0 ? p + 4 : nullptr;
        case 'f': return осталось >= 5 && std::memcmp(p, "false", 5) == 0 ? p + 5 : nullptr;
        case 'n': return осталось >= 4 && std::memcmp(p, "null", 4) == 0 ? p + 4 : nullptr;
        default: break;
    }
    if (*p == '-') ++p;
    const Б* начало = p;
    p = после_цифр(p, к);
    if (p == начало) return nullptr;
    if (p < к && *p == '.') {
        начало = ++p;
        while (p < к && цифра(*p)) ++p;
        if (p == начало) return nullptr;
    }
    if (p < к && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < к && (*p == '+' || *p == '-')) ++p;
        начало = p;
        while (p < к && цифра(*p)) ++p;
        if (p == начало) return nullptr;
    }
    return p;
}

// From a value's first byte: just past the value, or nullptr. Each turn of the
// outer loop reads one value; the inner loop then closes containers until one
// continues with a comma or the outermost value is done.
const Б* конец_значения_у(const Б* p, const Б* к) {
    Вложенность открытые;
    for (;;) {
        if (p >= к) return nullptr;
        if (*p == '"') {
            p = конец_строки_у(p, к);
        } else if (*p == '{' || *p == '[') {
            const bool объект = *p == '{';
            const Б* внутри = пробелы_у(p + 1, к);
            if (внутри < к && *внутри == (объект ? '}' : ']')) {
                p = внутри + 1;
            } else {
                войти(открытые, объект);
                p = объект ? ключ_и_двоеточие(внутри, к) : внутри;
                if (p == nullptr) return nullptr;
                continue;
            }
        } else {
            p = конец_простого(p, к);
        }
        if (p == nullptr) return nullptr;

        for (;;) {
            if (открытые.глубина == 0) return p;
            p = пробелы_у(p, к);
            if (p == к) return nullptr;
            const bool объект = в_объекте(открытые);
            if (*p == (объект ? '}' : ']')) {
                --открытые.глубина;
                ++p;
                continue;
            }
            if (*p != ',') return nullptr;
            p = объект ? ключ_и_двоеточие(p + 1, к) : пробелы_у(p + 1, к);
            if (p == nullptr) return nullptr;
            break;
        }
    }
}

// --- integers in text --------------------------------------------------------------

// The leading decimal integer as strtol reads it in base 10 (C white space,
// then a sign), saturated to 64 bits; false when no digit stands there.
bool целое_из_начала(std::string_view т, int64_t& итог) {
    size_t i = 0;
    while (i < т.size() && (т[i] == ' ' || (т[i] >= '\t' && т[i] <= '\r'))) ++i;
    bool минус = false;
    if (i < т.size() && (т[i] == '+' || т[i] == '-')) минус = т[i++] == '-';
    const uint64_t предел = static_cast<uint64_t>(INT64_MAX) + 1;
    uint64_t величина = 0;
    const size_t начало = i;
    for (; i < т.size() && цифра(static_cast<Б>(т[i])); ++i) {
        const uint64_t ц = static_cast<uint64_t>(т[i] - '0');
        величина = величина <= (предел - ц) / 10 ? величина * 10 + ц : предел;
    }
    if (i == начало) return false;
    if (минус) {
        итог = величина >= предел ? INT64_MIN : -static_cast<int64_t>(величина);
    } else {
        итог = величина >= предел ? INT64_MAX : static_cast<int64_t>(величина);
    }
    return true;
}

// --- path lookup -------------------------------------------------------------------

const Б* член_объекта(const Б* p, const Б* к, std::string_view сегмент) {
    const Б* q = пробелы_у(p + 1, к);
    for (;;) {
        if (q == к || *q != '"') return nullptr;
        const Б* конец_ключа = конец_строки_у(q, к);
        if (конец_ключа == nullptr) return nullptr;
        const Б* значение = пробелы_у(конец_ключа, к);
        if (значение == к || *значение != ':') return nullptr;
        значение = пробелы_у(значение + 1, к);
        if (ключ_равен(q, конец_ключа, сегмент)) return значение;
        const Б* конец = конец_значения_у(значение, к);
        if (конец == nullptr) return nullptr;
        q = пробелы_у(конец, к);
        if (q == к || *q != ',') return nullptr;
        q = пробелы_у(q + 1, к);
    }
}

const Б* элемент_массива(const Б* p, const Б* к, std::string_view сегмент) {
    int64_t индекс = 0;
    if (!целое_из_начала(сегмент, индекс) || индекс < 0) return nullptr;
    const Б* q = пробелы_у(p + 1, к);
    for (int64_t счёт = 0;; ++счёт) {
        if (q < к && *q == ']') return nullptr;
        if (счёт == индекс) return q;
        const Б* конец = конец_значения_у(q, к);
        if (конец == nullptr) return nullptr;
        q = пробелы_у(конец, к);
        if (q == к || *q != ',') return nullptr;
        q = пробелы_у(q + 1, к);
    }
}

const Б* найти_у(const std::string& текст, const std::string& путь) {
    const Б* к = данные(текст) + текст.size();
    const Б* p = пробелы_у(данные(текст), к);
    size_t курсор = 0;
    while (курсор < путь.size()) {
        size_t точка = путь.find('.', курсор);
        if (точка == std::string::npos) точка = путь.size();
        const std::string_view сегмент(путь.data() + курсор, точка - курсор);
        курсор = точка + 1;
        if (p == к) return nullptr;
        if (*p == '{') {
            p = член_объекта(p, к, сегмент);
        } else if (*p == '[') {
            p = элемент_массива(p, к, сегмент);
        } else {
            return nullptr;
        }
        if (p == nullptr) return nullptr;
    }
    return p;
}

// --- getters' messages ---------------------------------------------------------

const char* const НЕКОРРЕКТНЫЙ = "некорректный ЗОУ";

std::string нет_значения(const std::string& путь) {
    return "в ЗОУ нет значения по пути '" + путь + "'";
}

std::string лежит_не(const std::string& путь, const char* что) {
    return "по пути '" + путь + "' лежит не " + что;
}

template <typename Т>
Результат<Т> неудача(std::string ошибка) {
    Результат<Т> итог;
    итог.ошибка = std::move(ошибка);
    return итог;
}

template <typename Т>
Результат<Т> удача(Т значение) {
    Результат<Т> итог;
    итог.успех = true;
    итог.значение = std::move(значение);
    return итог;
}

// strtod as the C locale reads it: the separator is "." whatever the user set.
double дробное_по_си(const char* начало, char** конец) {
    static const locale_t си = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(начало, конец, си);
}

}  // namespace

// --- bytes and positions -------------------------------------------------------

std::string зоу_кусок(const std::string& текст, int64_t начало, int64_t длина) {
    const auto размер = static_cast<int64_t>(текст.size());
    if (начало < 0 || длина < 0 || начало > размер || длина > размер - начало) return "";
    return текст.substr(static_cast<size_t>(начало), static_cast<size_t>(длина));
}

int64_t зоу_байт(const std::string& текст, int64_t позиция) {
    if (позиция < 0 || позиция >= static_cast<int64_t>(текст.size())) return -1;
    return static_cast<Б>(текст[static_cast<size_t>(позиция)]);
}

int64_t зоу_пропустить_пробелы(const std::string& текст, int64_t позиция) {
    while (зоу_байт(текст, позиция) >= 0 && пробел(static_cast<Б>(зоу_байт(текст, позиция)))) {
        ++позиция;
    }
    return позиция;
}

bool зоу_это_цифра(int64_t байт) { return байт >= '0' && байт <= '9'; }

int64_t зоу_шестнадцатеричная(int64_t байт) { return шестнадцатеричная(байт); }

int64_t зоу_четыре_цифры(const std::string& текст, int64_t позиция) {
    if (позиция < 0 || позиция > static_cast<int64_t>(текст.size())) return -1;
    return четыре_у(данные(текст) + позиция, данные(текст) + текст.size());
}

// --- scanning ------------------------------------------------------------------

int64_t зоу_конец_строки(const std::string& текст, int64_t позиция) {
    if (зоу_байт(текст, позиция) != '"') return -1;
    const Б* конец = конец_строки_у(данные(текст) + позиция, данные(текст) + текст.size());
    return конец == nullptr ? -1 : конец - данные(текст);
}

int64_t зоу_конец_значения(const std::string& текст, int64_t позиция) {
    if (зоу_байт(текст, позиция) < 0) return -1;
    const Б* конец = конец_значения_у(данные(текст) + позиция, данные(текст) + текст.size());
    return конец == nullptr ? -1 : конец - данные(текст);
}

int64_t зоу_записать_фпю8(std::string& буфер, int64_t позиция, int64_t код) {
    char байты[4];
    const int сколько = фпю8(код, байты);
    if (позиция < 0 || сколько == 0) return позиция;
    const auto место = static_cast<size_t>(позиция);
    if (буфер.size() < место + static_cast<size_t>(сколько)) буфер.resize(место + static_cast<size_t>(сколько));
    буфер.replace(место, static_cast<size_t>(сколько), байты, static_cast<size_t>(сколько));
    return позиция + сколько;
}

std::string зоу_разобрать_строку(const std::string& текст, int64_t позиция) {
    const int64_t конец = зоу_конец_строки(текст, позиция);
    if (конец < 0) return "";
    return разобрать_у(данные(текст) + позиция, данные(текст) + конец);
}

// --- reading by path -------------------------------------------------------------

int64_t зоу_найти_позицию(const std::string& текст, const std::string& путь) {
    const Б* p = найти_у(текст, путь);
    return p == nullptr ? -1 : p - данные(текст);
}

bool зоу_верен(const std::string& текст) {
    const Б* к = данные(текст) + текст.size();
    const Б* конец = конец_значения_у(пробелы_у(данные(текст), к), к);
    return конец != nullptr && пробелы_у(конец, к) == к;
}

bool зоу_есть(const std::string& текст, const std::string& путь) {
    const Б* p = найти_у(текст, путь);
    return p != nullptr && конец_значения_у(p, данные(текст) + текст.size()) != nullptr;
}

Результат<std::string> зоу_значение(const std::string& текст, const std::string& путь) {
    const Б* p = найти_у(текст, путь);
    if (p == nullptr) return неудача<std::string>(нет_значения(путь));
    const Б* конец = конец_значения_у(p, данные(текст) + текст.size());
    if (конец == nullptr) return неудача<std::string>(НЕКОРРЕКТНЫЙ);
    return удача(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(конец - p)));
}

Результат<std::string> зоу_текст(const std::string& текст, const std::string& путь) {
    const Б* p = найти_у(текст, путь);
    if (p == nullptr) return неудача<std::string>(нет_значения(путь));
    const Б* к = данные(текст) + текст.size();
    if (p == к || *p != '"') return неудача<std::string>(лежит_не(путь, "строка"));
    const Б* конец = конец_строки_у(p, к);
    if (конец == nullptr) return неудача<std::string>(НЕКОРРЕКТНЫЙ);
    return удача(разобрать_у(p, конец));
}

Результат<int64_t> зоу_целое(const std::string& текст, const std::string& путь) {
    const Результат<std::string> сырое = зоу_значение(текст, путь);
    if (!сырое.успех) return неудача<int64_t>(сырое.ошибка);
    int64_t число = 0;
    if (!целое_из_начала(сырое.значение, число)) {
        return неудача<int64_t>(лежит_не(путь, "целое число"));
    }
    return удача(число);
}

Результат<double> зоу_дробное(const std::string& текст, const std::string& путь) {
    const Результат<std::string> сырое = зоу_значение(текст, путь);
    if (!сырое.успех) return неудача<double>(сырое.ошибка);
    // The raw text of a value never holds a zero byte, so strtod sees it whole.
    const char* начало = сырое.значение.c_str();
    char* конец = nullptr;
    const double число = дробное_по_си(начало, &конец);
    if (конец == начало || конец != начало + сырое.значение.size()) {
        return неудача<double>(лежит_не(путь, "число"));
    }
    return удача(число);
}

Результат<bool> зоу_логическое(const std::string& текст, const std::string& путь) {
    const Результат<std::string> сырое = зоу_значение(текст, путь);
    if (!сырое.успех) return неудача<bool>(сырое.ошибка);
    if (сырое.значение == "true") return удача(true);
    if (сырое.значение == "false") return удача(false);
    return неудача<bool>(лежит_не(путь, "true/false"));
}

Результат<int64_t> зоу_размер(const std::string& текст, const std::string& путь) {
    const Б* p = найти_у(текст, путь);
    if (p == nullptr) return неудача<int64_t>(нет_значения(путь));
    const Б* к = данные(текст) + текст.size();
    if (p == к || (*p != '[' && *p != '{')) {
        return неудача<int64_t>(лежит_не(путь, "массив и не объект"));
    }
    const bool объект = *p == '{';
    const Б закрывающая = объект ? '}' : ']';
    p = пробелы_у(p + 1, к);
    if (p < к && *p == закрывающая) return удача<int64_t>(0);
    for (int64_t счёт = 1;; ++счёт) {
        if (объект) {
            // The key must open a string; the byte after it stands for the
            // colon and is passed over unread.
            if (p == к || *p != '"') return неудача<int64_t>(НЕКОРРЕКТНЫЙ);
            p = конец_строки_у(p, к);
            if (p == nullptr) return неудача<int64_t>(НЕКОРРЕКТНЫЙ);
            p = пробелы_у(p, к);
            p = пробелы_у(p == к ? к : p + 1, к);
        }
        p = конец_значения_у(p, к);
        if (p == nullptr) return неудача<int64_t>(НЕКОРРЕКТНЫЙ);
        p = пробелы_у(p, к);
        if (p < к && *p == закрывающая) return удача(счёт);
        if (p == к || *p != ',') return неудача<int64_t>(НЕКОРРЕКТНЫЙ);
        p = пробелы_у(p + 1, к);
    }
}

// --- writing ---------------------------------------------------------------------

std::string зоу_в_кавычках(const std::string& текст) {
    std::string итог;
    итог.reserve(текст.size() + 2);
    итог += '"';
    for (const char знак : текст) {
        switch (знак) {
            case '"': итог += "\\\""; break;
            case '\\': итог += "\\\\"; break;
            case '\n': итог += "\\n"; break;
            case '\r': итог += "\\r"; break;
            case '\t': итог += "\\t"; break;
            default: итог += static_cast<Б>(знак) < 0x20 ? ' ' : знак; break;
        }
    }
    итог += '"';
    return итог;
}

std::string зоу_пара(const std::string& ключ, const std::string& значение) {
    return зоу_в_кавычках(ключ) + ":" + значение;
}

std::string зоу_пара_текст(const std::string& ключ, const std::string& текст) {
    return зоу_пара(ключ, зоу_в_кавычках(текст));
}

std::string зоу_пара_целое(const std::string& ключ, int64_t число) {
    return зоу_пара(ключ, std::to_string(static_cast<long long>(число)));
}

std::string зоу_пара_логическое(const std::string& ключ, bool флаг) {
    return зоу_пара(ключ, флаг ? "true" : "false");
}

std::string зоу_объект(const std::string& члены) { return "{" + члены + "}"; }

std::string зоу_массив(const std::string& элементы) { return "[" + элементы + "]"; }

}  // namespace зоу
