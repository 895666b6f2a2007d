// The reversible escape of file names; see names.h.
//
// Well-formed UTF-8 here is what RFC 3629 allows: no overlong forms, no
// surrogates (U+D800..U+DFFF), nothing past U+10FFFF.
#include "server/names.h"

#include <cstddef>

namespace сервер {

namespace {

// The first code point of the escapes: U+F700 + the byte.
constexpr unsigned ОСНОВА_ЗАМЕН = 0xF700;

unsigned байт(const std::string& т, size_t i) { return static_cast<unsigned char>(т[i]); }

// Length of the well-formed sequence at `i` and its code point in `точка`;
// 0 when the byte at `i` starts none.
size_t длина_знака(const std::string& т, size_t i, unsigned& точка) {
    unsigned б = байт(т, i);
    if (б < 0x80) {
        точка = б;
        return 1;
    }
    size_t n;
    unsigned наименьшая;
    if (б >= 0xC2 && б <= 0xDF) {
        n = 2, наименьшая = 0x80, точка = б & 0x1F;
    } else if (б >= 0xE0 && б <= 0xEF) {
        n = 3, наименьшая = 0x800, точка = б & 0x0F;
    } else if (б >= 0xF0 && б <= 0xF4) {
        n = 4, наименьшая = 0x10000, точка = б & 0x07;
    } else {
        return 0;
    }
    if (i + n > т.size()) return 0;
    for (size_t к = 1; к < n; ++к) {
        unsigned п = байт(т, i + к);
        if ((п & 0xC0) != 0x80) return 0;
        точка = (точка << 6) | (п & 0x3F);
    }
    if (точка < наименьшая || точка > 0x10FFFF || (точка >= 0xD800 && точка <= 0xDFFF)) return 0;
    return n;
}

bool замена(unsigned точка) { return точка >= ОСНОВА_ЗАМЕН + 0x80 && точка <= ОСНОВА_ЗАМЕН + 0xFF; }

void дописать_замену(std::string& итог, unsigned б) {
    unsigned т = ОСНОВА_ЗАМЕН + б;
    итог += static_cast<char>(0xE0 | (т >> 12));
    итог += static_cast<char>(0x80 | ((т >> 6) & 0x3F));
    итог += static_cast<char>(0x80 | (т & 0x3F));
}

}  // namespace

std::string имя_наружу(const std::string& имя) {
    std::string итог;
    итог.reserve(имя.size());
    for (size_t i = 0; i < имя.size();) {
        unsigned точка = 0;
        size_t n = длина_знака(имя, i, точка);
        if (n == 0 || замена(точка)) {
            size_t конец = n == 0 ? i + 1 : i + n;
            for (; i < конец; ++i) дописать_замену(итог, байт(имя, i));
            continue;
        }
        итог.append(имя, i, n);
        i += n;
    }
    return итог;
}

std::string имя_внутрь(const std::string& текст) {
    std::string итог;
    итог.reserve(текст.size());
    for (size_t i = 0; i < текст.size();) {
        unsigned точка = 0;
        size_t n = длина_знака(текст, i, точка);
        if (n == 0) {
            итог += текст[i++];
            continue;
        }
        if (замена(точка))
            итог += static_cast<char>(точка - ОСНОВА_ЗАМЕН);
        else
            итог.append(текст, i, n);
        i += n;
    }
    return итог;
}

}  // namespace сервер
