// Case folding and the keys of names: a table of lowered letters, the
// digits of a number written so that keys order by value, "ё" placed after "е".
//
// Called through listing_fold.h. Lowering runs once for every name of a
// folder that is ordered, so the letters below U+0800 are looked up in a
// table built once, and a key is written into a bound and cut after instead
// of growing byte by byte.
#include "server/listing_fold.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace сервер {

namespace {

uint32_t нижняя(uint32_t к) {
    if (к < 0x80) return (к >= 'A' && к <= 'Z') ? к + 32 : к;
    if (к >= 0xC0 && к <= 0xDE && к != 0xD7) return к + 32;
    if (к >= 0x100 && к <= 0x17F) {
        if (к == 0x130) return 'i';
        if (к == 0x178) return 0xFF;
        bool нечётные = (к >= 0x139 && к <= 0x148) || (к >= 0x179 && к <= 0x17E);
        if (к == 0x131 || к == 0x138 || к == 0x149 || к == 0x17F) return к;
        return нечётные ? (к % 2 ? к + 1 : к) : (к % 2 ? к : к + 1);
    }
    if (к >= 0x391 && к <= 0x3AB && к != 0x3A2) return к + 32;
    if (к == 0x386) return 0x3AC;
    if (к >= 0x388 && к <= 0x38A) return к + 37;
    if (к == 0x38C) return 0x3CC;
    if (к == 0x38E || к == 0x38F) return к + 63;
    if (к >= 0x410 && к <= 0x42F) return к + 32;
    if (к >= 0x400 && к <= 0x40F) return к + 80;
    if ((к >= 0x460 && к <= 0x481) || (к >= 0x48A && к <= 0x4BF) || (к >= 0x4D0 && к <= 0x52F))
        return к % 2 ? к : к + 1;
    if (к == 0x4C0) return 0x4CF;
    if (к >= 0x4C1 && к <= 0x4CE) return к % 2 ? к + 1 : к;
    return к;
}

// Lowering keeps a letter below U+0800 below it, so one or two bytes suffice.
char* дописать_utf8(char* т, uint32_t к) {
    if (к < 0x80) {
        *т++ = static_cast<char>(к);
    } else {
        *т++ = static_cast<char>(0xC0 | (к >> 6));
        *т++ = static_cast<char>(0x80 | (к & 0x3F));
    }
    return т;
}

// нижняя of every code a two-byte sequence can hold, worked out once: a
// look-up costs less than its chain of ranges, once per letter of every name.
const std::array<uint16_t, 0x800>& нижние() {
    static const std::array<uint16_t, 0x800> таблица = [] {
        std::array<uint16_t, 0x800> т{};
        for (uint32_t к = 0; к < т.size(); ++к) т[к] = static_cast<uint16_t>(нижняя(к));
        return т;
    }();
    return таблица;
}

// Follows "е" in a key where "ё" stands: no valid UTF-8 text holds this
// byte, so "ё" comes after "е" followed by anything, and before "ж".
constexpr char ПОСЛЕ_Е = '\xFF';

// A run of digits in a key: a mark of how many digits its number has, then
// the digits without leading zeros; so a number with fewer digits comes
// first, numbers of one length go by their digits, and numbers of equal
// value give equal keys (their names then decide, byte by byte). The mark
// is a digit itself, so a number sorts among other characters as a digit
// does. Counts from 9 on are marked '9' followed by the count written the
// same way, which keeps any length in order without a fixed width.
char* дописать_число(const char* цифры, size_t длина, char* куда) {
    if (длина < 9) {
        *куда++ = static_cast<char>('0' + длина);
    } else {
        char счёт[24];
        int n = std::snprintf(счёт, sizeof счёт, "%zu", длина);
        *куда++ = '9';
        куда = дописать_число(счёт, static_cast<size_t>(n), куда);
    }
    std::memcpy(куда, цифры, длина);
    return куда + длина;
}

}  // namespace

template <bool ДЛЯ_ПОРЯДКА>
void понизить(const char* текст, size_t n, std::string& итог) {
    const std::array<uint16_t, 0x800>& таблица = нижние();
    // Lowered, no letter grows; in a key, no character or run of digits
    // more than doubles ("1" → "11", "ё" → "е" and ПОСЛЕ_Е, nine digits
    // → twelve). So the text is written into that bound and cut after:
    // no growth checks on every byte.
    итог.resize(ДЛЯ_ПОРЯДКА ? 2 * n : n);
    char* const начало = итог.data();
    char* куда = начало;
    size_t i = 0;
    while (i < n) {
        unsigned char б = static_cast<unsigned char>(текст[i]);
        if (б < 0x80) {
            if (ДЛЯ_ПОРЯДКА && б >= '0' && б <= '9') {
                size_t конец = i;
                while (конец < n && текст[конец] >= '0' && текст[конец] <= '9') ++конец;
                while (i < конец && текст[i] == '0') ++i;
                куда = дописать_число(текст + i, конец - i, куда);
                i = конец;
                continue;
            }
            *куда++ = static_cast<char>((б >= 'A' && б <= 'Z') ? б + 32 : б);
            ++i;
            continue;
        }
        // Two- and three-byte sequences hold every letter lowered here; any
        // other byte (a longer sequence, a stray or broken one) is copied.
        if ((б & 0xE0) == 0xC0 && i + 1 < n && (текст[i + 1] & 0xC0) == 0x80) {
            uint32_t к = ((б & 0x1Fu) << 6) | (static_cast<unsigned char>(текст[i + 1]) & 0x3Fu);
            if (к >= 0x80) {
                uint32_t н = таблица[к];
                i += 2;
                if (ДЛЯ_ПОРЯДКА && н == 0x451) {
                    куда = дописать_utf8(куда, 0x435);
                    *куда++ = ПОСЛЕ_Е;
                    continue;
                }
                // "ё" written decomposed, "е" and a combining diaeresis (macOS
                // stores names so), is the same letter.
                if (ДЛЯ_ПОРЯДКА && н == 0x308 && куда - начало >= 2 && куда[-2] == '\xD0' &&
                    куда[-1] == '\xB5') {
                    *куда++ = ПОСЛЕ_Е;
                    continue;
                }
                куда = дописать_utf8(куда, н);
                continue;
            }
        }
        *куда++ = static_cast<char>(б);
        ++i;
    }
    assert(куда - начало <= static_cast<std::ptrdiff_t>(итог.size()));
    итог.resize(static_cast<size_t>(куда - начало));
}

template void понизить<false>(const char*, size_t, std::string&);
template void понизить<true>(const char*, size_t, std::string&);

namespace {

std::string без_регистра(const std::string& текст) {
    std::string итог;
    итог.reserve(текст.size());
    понизить<false>(текст.data(), текст.size(), итог);
    return итог;
}

}  // namespace

std::string ключ_имени(const std::string& текст) {
    std::string итог;
    понизить<true>(текст.data(), текст.size(), итог);
    return итог;
}

std::string ключ_поиска(const std::string& текст) {
    // Rewritten in place: "ё" and "е" take two bytes each, so the text only
    // shrinks, and the write position never passes the read position. The
    // same "ё" written decomposed, as "е" and a combining diaeresis (CC 88;
    // macOS stores names so), loses the mark.
    static const char е[] = "е";
    std::string к = без_регистра(текст);
    size_t куда = 0;
    for (size_t i = 0; i < к.size(); ++i) {
        if (к.compare(i, 2, "ё") == 0) {
            к[куда++] = е[0];
            к[куда++] = е[1];
            ++i;
        } else if (к.compare(i, 2, "\xCC\x88") == 0 && куда >= 2 &&
                   к.compare(куда - 2, 2, е) == 0) {
            ++i;
        } else {
            к[куда++] = к[i];
        }
    }
    к.resize(куда);
    return к;
}

}  // namespace сервер
