// The request base and international host names; see address.h.
//
// The Punycode encoder follows the encoding procedure of RFC 3492 with its
// standard parameters. Its arithmetic is 64-bit, so the overflow checks the
// RFC needs for 32-bit integers are not needed here: delta stays below
// (largest code point + 1) × (number of code points + 1), far inside 2^63
// for any text that fits in memory. The UTF-8 decoder takes the lead byte's
// word for a character's length and does not validate continuation bytes,
// but it never reads past the end of the text.
#include "jobs/address.h"

#include "app/state.h"
#include "toolkit/text.h"

#include <algorithm>
#include <limits>

namespace {

// RFC 3492, section 5: base, tmin, tmax, skew, damp, initial bias, initial n.
constexpr int64_t ОСНОВА = 36;
constexpr int64_t Т_МИН = 1;
constexpr int64_t Т_МАКС = 26;
constexpr int64_t ПЕРЕКОС = 38;
constexpr int64_t ГАШЕНИЕ = 700;
constexpr int64_t НАЧАЛЬНОЕ_СМЕЩЕНИЕ = 72;
constexpr int64_t ПЕРВЫЙ_НЕБАЗОВЫЙ = 128;

constexpr int64_t ЗАМЕНА = 0xFFFD;  // stands for a character cut off at the end

unsigned char байт(const std::string& текст, size_t i) {
    return static_cast<unsigned char>(текст[i]);
}

// The threshold t of the digit at position k of a variable-length number.
int64_t порог(int64_t k, int64_t смещение) {
    if (k <= смещение) return Т_МИН;
    if (k >= смещение + Т_МАКС) return Т_МАКС;
    return k - смещение;
}

}  // namespace

// --- the request base ---------------------------------------------------------

std::string основа_адреса(const Состояние& состояние) {
    return основа_адреса(состояние.адрес);
}

std::string основа_адреса(const std::string& адрес) {
    std::string текст = обрезать_края(адрес);
    while (!текст.empty() && текст.back() == '/') текст.pop_back();

    // A port or a local server means a plain HTTP server; anything else is
    // taken to be a public one behind TLS. "localhost" is compared byte for
    // byte, so "Localhost" gets "https://".
    if (текст.find("://") == std::string::npos) {
        const bool простой = текст.find(':') != std::string::npos || начинается(текст, "localhost");
        текст = (простой ? "http://" : "https://") + текст;
    }
    if (!есть_не_ascii(текст)) return текст;

    const size_t хост_с = текст.find("://") + 3;
    const size_t хост_по = текст.find_first_of("/:", хост_с);
    if (хост_по == std::string::npos)
        return текст.substr(0, хост_с) + хост_в_пуникод(текст.substr(хост_с));
    return текст.substr(0, хост_с) + хост_в_пуникод(текст.substr(хост_с, хост_по - хост_с)) +
           текст.substr(хост_по);
}

std::string ошибка_адреса(const std::string& адрес) {
    const std::string основа = основа_адреса(адрес);
    const size_t начало = основа.find("://") + 3;
    std::string хост_порт = основа.substr(начало, основа.find_first_of("/?#", начало) - начало);
    const size_t собака = хост_порт.rfind('@');
    if (собака != std::string::npos) хост_порт.erase(0, собака + 1);
    // An IPv6 host is bracketed and full of colons; the port follows "]".
    const size_t конец_хоста = хост_порт.empty() || хост_порт[0] != '[' ? 0 : хост_порт.find(']');
    if (конец_хоста == std::string::npos) return "";
    const size_t двоеточие = хост_порт.find(':', конец_хоста);
    // "host:" with nothing after it is the scheme's own port to curl.
    if (двоеточие == std::string::npos || двоеточие + 1 == хост_порт.size()) return "";
    const std::string порт = хост_порт.substr(двоеточие + 1);
    int64_t число = 0;
    for (const char знак : порт) {
        if (знак < '0' || знак > '9') {
            число = 0;
            break;
        }
        число = std::min<int64_t>(число * 10 + (знак - '0'), 65536);
    }
    if (число >= 1 && число <= 65535) return "";
    return "Неверный порт: " + обрезать(порт, 12) + " — нужен от 1 до 65535";
}

// --- host names ----------------------------------------------------------------

std::string хост_в_пуникод(const std::string& хост) {
    std::string итог;
    size_t начало = 0;
    for (;;) {
        const size_t точка = хост.find('.', начало);
        const std::string метка =
            хост.substr(начало, точка == std::string::npos ? std::string::npos : точка - начало);
        // в_нижнем lowers exactly A–Z, А–Я and Ё; capitals of other scripts
        // stay as they are.
        итог += есть_не_ascii(метка) ? "xn--" + пуникод(в_нижнем(метка)) : метка;
        if (точка == std::string::npos) return итог;
        итог += '.';
        начало = точка + 1;
    }
}

std::string пуникод(const std::string& метка) {
    std::vector<int64_t> точки;
    const int64_t всего = кодовые_точки(метка, точки);

    std::string итог;
    int64_t базовых = 0;
    for (const int64_t x : точки) {
        if (x >= ПЕРВЫЙ_НЕБАЗОВЫЙ) continue;
        итог += символ_из_кода(x);
        ++базовых;
    }
    if (базовых > 0) итог += '-';

    int64_t n = ПЕРВЫЙ_НЕБАЗОВЫЙ;
    int64_t дельта = 0;
    int64_t смещение = НАЧАЛЬНОЕ_СМЕЩЕНИЕ;
    int64_t h = базовых;
    while (h < всего) {
        int64_t m = std::numeric_limits<int64_t>::max();
        for (const int64_t x : точки)
            if (x >= n && x < m) m = x;
        дельта += (m - n) * (h + 1);
        n = m;
        for (const int64_t x : точки) {
            if (x < n) ++дельта;
            if (x != n) continue;
            int64_t q = дельта;
            for (int64_t k = ОСНОВА;; k += ОСНОВА) {
                const int64_t t = порог(k, смещение);
                if (q < t) break;
                итог += пуни_цифра(t + (q - t) % (ОСНОВА - t));
                q = (q - t) / (ОСНОВА - t);
            }
            итог += пуни_цифра(q);
            смещение = пуни_адаптация(дельта, h + 1, h == базовых);
            дельта = 0;
            ++h;
        }
        ++дельта;
        ++n;
    }
    return итог;
}

// --- Punycode pieces -------------------------------------------------------------

int64_t кодовые_точки(const std::string& текст, std::vector<int64_t>& список) {
    // Strict UTF-8: an overlong form, a surrogate, a code point past U+10FFFF,
    // a stray or missing continuation byte each become U+FFFD, one for every
    // ill-formed piece, so no byte sequence can decode to an ASCII "/", "@"
    // or ":" that would change the host.
    const size_t размер = текст.size();
    size_t i = 0;
    while (i < размер) {
        const unsigned char ведущий = байт(текст, i);
        if (ведущий < 0x80) {
            список.push_back(ведущий);
            ++i;
            continue;
        }
        size_t длина = 0;
        int64_t код = 0;
        unsigned char второй_от = 0x80;
        unsigned char второй_до = 0xBF;
        if (ведущий >= 0xC2 && ведущий <= 0xDF) {
            длина = 2;
            код = ведущий & 0x1F;
        } else if (ведущий >= 0xE0 && ведущий <= 0xEF) {
            длина = 3;
            код = ведущий & 0x0F;
            if (ведущий == 0xE0) второй_от = 0xA0;  // shorter forms are overlong
            if (ведущий == 0xED) второй_до = 0x9F;  // surrogates
        } else if (ведущий >= 0xF0 && ведущий <= 0xF4) {
            длина = 4;
            код = ведущий & 0x07;
            if (ведущий == 0xF0) второй_от = 0x90;
            if (ведущий == 0xF4) второй_до = 0x8F;  // past U+10FFFF
        }
        size_t взято = 1;
        while (длина > 0 && взято < длина && i + взято < размер) {
            const unsigned char следующий = байт(текст, i + взято);
            const unsigned char от = взято == 1 ? второй_от : 0x80;
            const unsigned char до = взято == 1 ? второй_до : 0xBF;
            if (следующий < от || следующий > до) break;
            код = (код << 6) | (следующий & 0x3F);
            ++взято;
        }
        if (длина > 0 && взято == длина) {
            список.push_back(код);
        } else {
            список.push_back(ЗАМЕНА);
            // A character cut off by the end of the text ends it.
            if (длина > 0 && i + взято == размер) break;
        }
        i += взято;
    }
    return static_cast<int64_t>(список.size());
}

std::string пуни_цифра(int64_t значение) {
    if (значение < 0 || значение >= ОСНОВА) return "";
    if (значение < 26) return std::string(1, static_cast<char>('a' + значение));
    return std::string(1, static_cast<char>('0' + (значение - 26)));
}

int64_t пуни_адаптация(int64_t дельта, int64_t сколько, bool впервые) {
    дельта = впервые ? дельта / ГАШЕНИЕ : дельта / 2;
    if (сколько > 0) дельта += дельта / сколько;
    int64_t k = 0;
    while (дельта > ((ОСНОВА - Т_МИН) * Т_МАКС) / 2) {
        дельта /= ОСНОВА - Т_МИН;
        k += ОСНОВА;
    }
    return k + (ОСНОВА - Т_МИН + 1) * дельта / (дельта + ПЕРЕКОС);
}

std::string символ_из_кода(int64_t код) {
    if (код < 32 || код > 126) return "";
    return std::string(1, static_cast<char>(код));
}

bool есть_не_ascii(const std::string& текст) {
    for (const char c : текст)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}
