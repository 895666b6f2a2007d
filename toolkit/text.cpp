// UTF-8 text helpers; see text.h. The rule every loop here keeps: a byte in
// 0x80..0xBF continues a character, any other byte starts one.
#include "toolkit/text.h"

namespace {

// Cuts, trims, lower-cases and measures UTF-8 strings by looking at raw bytes, without decoding
// them or checking that they are valid. A character here is one code point, so a combining mark
// counts separately. Some routines count characters and others take byte offsets; смещение_символа
// converts a character index into the byte offset that часть_текста expects. The functions keep no
// state between calls and return new strings, leaving their arguments untouched.
const std::string многоточие = "…";

bool продолжение(unsigned char байт) { return байт >= 0x80 && байт <= 0xBF; }

}  // namespace

// --- cutting to fit ------------------------------------------------------------

std::string обрезать(const std::string& текст, int64_t n) {
    int64_t символ = 0;
    for (size_t i = 0; i < текст.size(); ++i) {
        if (продолжение(static_cast<unsigned char>(текст[i]))) continue;
        // Reaching the start of character n proves the text is longer than n, so exactly n
        // characters are kept: "абв" with n = 2 stops at byte 4 and gives "аб…". The mark comes on
        // top of n. A negative n never matches and returns the text whole.
        if (символ == n) return текст.substr(0, i) + многоточие;
        ++символ;
    }
    return текст;
}

std::string хвост_символов(const std::string& текст, int64_t n) {
    int64_t найдено = 0;
    size_t i = текст.size();
    while (i > 0 && найдено < n) {
        --i;
        if (!продолжение(static_cast<unsigned char>(текст[i]))) ++найдено;
    }
    // A text of n characters or fewer is walked back to its first byte and gets no mark. With n =
    // 0 a non-empty text becomes "…" alone.
    if (i == 0) return текст;
    return многоточие + текст.substr(i);
}

// --- whitespace and case -------------------------------------------------------

bool пробельный(unsigned char байт) {
    return байт == ' ' || байт == '\t' || байт == '\n' || байт == '\r';
}

std::string обрезать_края(const std::string& текст) {
    size_t начало = 0;
    size_t конец = текст.size();
    while (начало < конец && пробельный(static_cast<unsigned char>(текст[начало]))) ++начало;
    while (конец > начало && пробельный(static_cast<unsigned char>(текст[конец - 1]))) --конец;
    return текст.substr(начало, конец - начало);
}

std::string в_нижнем(const std::string& текст) {
    std::string итог = текст;
    for (size_t i = 0; i < итог.size(); ++i) {
        const auto б = static_cast<unsigned char>(итог[i]);
        if (б >= 'A' && б <= 'Z') {
            итог[i] = static_cast<char>(б + 0x20);
        } else if ((б == 0xD0 || б == 0xD1) && i + 1 < итог.size()) {
            const auto в = static_cast<unsigned char>(итог[i + 1]);
            if (б == 0xD0 && в >= 0x90 && в <= 0x9F) {          // А–П
                итог[i + 1] = static_cast<char>(в + 0x20);
            } else if (б == 0xD0 && в >= 0xA0 && в <= 0xAF) {   // Р–Я
                // Lower-case р–я lie under the other lead byte, so both bytes change: Р is D0 A0
                // and becomes D1 80. The byte length stays the same.
                итог[i] = static_cast<char>(0xD1);
                итог[i + 1] = static_cast<char>(в - 0x20);
            } else if (б == 0xD0 && в == 0x81) {                // Ё
                итог[i] = static_cast<char>(0xD1);
                итог[i + 1] = static_cast<char>(0x91);
            }
            ++i;  // the pair is taken whole, mapped or not
        }
    }
    return итог;
}

// --- byte-wise tests and pieces -----------------------------------------------

bool начинается(const std::string& текст, const std::string& начало) {
    return текст.size() >= начало.size() && текст.compare(0, начало.size(), начало) == 0;
}

bool оканчивается(const std::string& текст, const std::string& конец) {
    // The size test must come first: the unsigned subtraction below would wrap for a longer
    // ending, and compare would throw.
    return текст.size() >= конец.size() &&
           текст.compare(текст.size() - конец.size(), конец.size(), конец) == 0;
}

std::string часть_текста(const std::string& текст, int64_t начало, int64_t длина) {
    const auto размер = static_cast<int64_t>(текст.size());
    // A range that does not fit gives "", not a shortened piece. Subtracting начало avoids the
    // overflow that начало + длина could cause.
    if (длина < 1 || начало < 0 || начало > размер || длина > размер - начало) return "";
    return текст.substr(static_cast<size_t>(начало), static_cast<size_t>(длина));
}

// --- characters and bytes ---------------------------------------------------

int64_t длина_символов(const std::string& текст) {
    int64_t n = 0;
    for (const char c : текст)
        if (!продолжение(static_cast<unsigned char>(c))) ++n;
    return n;
}

int64_t смещение_символа(const std::string& текст, int64_t k) {
    int64_t символ = 0;
    for (size_t i = 0; i < текст.size(); ++i) {
        if (продолжение(static_cast<unsigned char>(текст[i]))) continue;
        if (символ == k) return static_cast<int64_t>(i);
        ++символ;
    }
    // An index at or past the end, or a negative one, gives the byte size.
    return static_cast<int64_t>(текст.size());
}

std::string форма_числа(int64_t количество, const std::string& одна, const std::string& две,
                        const std::string& пять) {
    const int64_t последняя = количество % 10;
    const int64_t две_цифры = количество % 100;
    // 21 takes одна, but 11 falls through to пять; likewise 22 takes две and 112 takes пять.
    if (последняя == 1 && две_цифры != 11) return одна;
    if (последняя >= 2 && последняя <= 4 && (две_цифры < 10 || две_цифры >= 20)) return две;
    return пять;
}

std::string графика::удалить_последний_символ(const std::string& текст) {
    if (текст.empty()) return "";
    // Steps back over continuation bytes to the lead byte: "аб" goes from byte 3 to 2, leaving
    // "а".
    size_t i = текст.size() - 1;
    while (i > 0 && продолжение(static_cast<unsigned char>(текст[i]))) --i;
    return текст.substr(0, i);
}
