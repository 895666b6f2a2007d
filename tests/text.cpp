// Tests of the UTF-8 text helpers: counting by lead bytes, "…" as one
// character, lower-casing of exactly Latin A–Z, Russian А–Я and Ё, byte
// pieces that never reach outside the text, and deleting the last character.
//
// Malformed UTF-8 is part of every table: a stray continuation byte belongs
// to the character before it and an invalid lead byte is a character alone.
#include "toolkit/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int64_t МАКС64 = std::numeric_limits<int64_t>::max();
constexpr int64_t МИН64 = std::numeric_limits<int64_t>::min();

struct ТекстЧисло {
    std::string текст;
    int64_t n;
    std::string итог;
};

// Bytes shown as hex, so a failure on malformed text is readable.
std::string байты(const std::string& т) {
    static const char* цифры = "0123456789abcdef";
    std::string итог;
    for (const unsigned char б : т) {
        итог += цифры[б >> 4];
        итог += цифры[б & 15];
        итог += ' ';
    }
    return итог;
}

}  // namespace

TEST(Текст, обрезать_по_символам) {
    const std::vector<ТекстЧисло> случаи = {
        {"abcde", 3, "abc…"},
        {"abc", 3, "abc"},  // exactly n characters come back whole
        {"abcd", 3, "abc…"},
        {"abc", 0, "…"},
        {"", 3, ""},
        {"", 0, ""},
        {"привет", 3, "при…"},  // cut between two-byte letters
        {"при", 3, "при"},
        {"при", 2, "пр…"},
        {"€€€€", 2, "€€…"},
        {"a…", 2, "a…"},  // the ellipsis is one character
        {"a…b", 2, "a……"},
        {"😀😀", 1, "😀…"},
        {"a\x80\x80" "b", 1, "a\x80\x80…"},  // continuations stay with their character
        {"\x80\x80" "ab", 1, "\x80\x80" "a…"},
        {"\x80\x80", 0, "\x80\x80"},  // no lead byte: no character to cut at
        {"\xff\xfe\xfd", 2, "\xff\xfe…"},  // invalid lead bytes count alone
        {"ab\xd0", 2, "ab…"},
        {"ab\xd0", 3, "ab\xd0"},
    };
    for (const auto& с : случаи)
        EXPECT_EQ(байты(обрезать(с.текст, с.n)), байты(с.итог)) << с.текст << " / " << с.n;
}

TEST(Текст, хвост_символов) {
    const std::vector<ТекстЧисло> случаи = {
        {"abcdef", 4, "…cdef"},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "…bcde"},
        {"abcd", 0, "…"},
        {"", 0, ""},
        {"", 4, ""},
        {"приветик", 4, "…етик"},
        {"€€€", 2, "…€€"},
        {"€€", 2, "€€"},
        {"x…yz", 3, "……yz"},
        {"x…yz", 2, "…yz"},
        {"a\x80\x80" "bc", 2, "…bc"},
        {"a\x80\x80" "bc", 3, "a\x80\x80" "bc"},
        {"ab\x80", 1, "…b\x80"},  // the stray byte belongs to "b"
        {"\x80\x80", 1, "\x80\x80"},
        // Leading continuation bytes belong to no character: the scan stops
        // short of them, so they are cut and the cut is marked.
        {"\x80" "ab", 2, "…ab"},
    };
    for (const auto& с : случаи)
        EXPECT_EQ(байты(хвост_символов(с.текст, с.n)), байты(с.итог)) << с.текст << " / " << с.n;
}

TEST(Текст, пробельный_только_четыре_байта) {
    for (int б = 0; б < 256; ++б) {
        const bool ждём = б == ' ' || б == '\t' || б == '\n' || б == '\r';
        EXPECT_EQ(пробельный(static_cast<unsigned char>(б)), ждём) << б;
    }
}

TEST(Текст, обрезать_края) {
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"\t  \r\nтекст \n", "текст"},
        {"    ", ""},
        {"\r\n\t ", ""},
        {"", ""},
        {"a b", "a b"},
        {" a\t \nb ", "a\t \nb"},  // inner whitespace stays
        {"\vx\f", "\vx\f"},         // vertical tab and form feed are not whitespace
        {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},  // nor is the no-break space
        {" x", "x"},
        {"x ", "x"},
    };
    for (const auto& [текст, итог] : случаи) EXPECT_EQ(байты(обрезать_края(текст)), байты(итог)) << текст;
}

TEST(Текст, в_нижнем_по_таблице) {
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"ЁЖИК", "ёжик"},
        {"Hello МИР, Ёлка!", "hello мир, ёлка!"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
        {"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
        {"абв xyz ё", "абв xyz ё"},
        {"@[`{", "@[`{"},             // the bytes either side of A–Z and a–z
        {"Ї", "Ї"},                   // U+0407
        {"ЄІЎЂЅЈЉЊЋЌЍЏЀ", "ЄІЎЂЅЈЉЊЋЌЍЏЀ"},  // the other capitals of U+0400–U+040F
        {"ÀÉÖ", "ÀÉÖ"},
        {"ΑΒΓ", "ΑΒΓ"},
        {"ѢѲ", "ѢѲ"},                 // capitals beyond U+042F
        {"\xd0", "\xd0"},             // a lone last 0xD0 is copied
        {"\xd1", "\xd1"},
        {"A\xd0", "a\xd0"},
        {"\xd0" "A", "\xd0" "A"},     // taken as a pair with 0xD0 and copied
        {"\xd1" "\xd0\x90", "\xd1" "\xd0\x90"},
        {"\xd0\xd0\x90", "\xd0\xd0\x90"},
        {"\x80Ж", "\x80ж"},
    };
    for (const auto& [текст, итог] : случаи) {
        const std::string нижний = в_нижнем(текст);
        EXPECT_EQ(байты(нижний), байты(итог)) << текст;
        EXPECT_EQ(нижний.size(), текст.size()) << текст;
    }
}

TEST(Текст, в_нижнем_не_трогает_ничего_кроме_таблицы) {
    // Every single byte and every two-byte sequence C0..DF 80..BF, against
    // the table written in code points: U+0041–U+005A and U+0410–U+042F go
    // up by 0x20, U+0401 becomes U+0451, all else stays.
    for (int б = 0; б < 256; ++б) {
        const std::string один(1, static_cast<char>(б));
        const std::string ждём = (б >= 'A' && б <= 'Z') ? std::string(1, static_cast<char>(б + 32)) : один;
        EXPECT_EQ(в_нижнем(один), ждём) << б;
    }
    for (int первый = 0xC0; первый <= 0xDF; ++первый) {
        for (int второй = 0x80; второй <= 0xBF; ++второй) {
            int точка = ((первый & 0x1F) << 6) | (второй & 0x3F);
            if (точка >= 0x410 && точка <= 0x42F) точка += 0x20;
            else if (точка == 0x401) точка = 0x451;
            const std::string пара = {static_cast<char>(первый), static_cast<char>(второй)};
            const std::string ждём = {static_cast<char>(0xC0 | (точка >> 6)),
                                      static_cast<char>(0x80 | (точка & 0x3F))};
            ASSERT_EQ(байты(в_нижнем(пара)), байты(ждём)) << байты(пара);
        }
    }
}

TEST(Текст, начинается_и_оканчивается) {
    struct Случай {
        std::string текст, кусок;
        bool начало, конец;
    };
    const std::vector<Случай> случаи = {
        {"abc", "ab", true, false},
        {"abc", "bc", false, true},
        {"abc", "abc", true, true},
        {"abc", "", true, true},
        {"", "", true, true},
        {"", "a", false, false},
        {"ab", "abc", false, false},
        {"abc", "xabc", false, false},
        {"Abc", "a", false, false},  // case matters
        {"file.TXT", ".txt", false, false},
        {"file.txt", ".txt", false, true},
        {"привет", "при", true, false},
        {"привет", "\xd0", true, false},  // byte-wise, not by character
        {"привет", "\x82", false, true},
    };
    for (const auto& с : случаи) {
        EXPECT_EQ(начинается(с.текст, с.кусок), с.начало) << с.текст << " / " << с.кусок;
        EXPECT_EQ(оканчивается(с.текст, с.кусок), с.конец) << с.текст << " / " << с.кусок;
    }
}

TEST(Текст, часть_текста_только_внутри_текста) {
    struct Случай {
        std::string текст;
        int64_t начало, длина;
        std::string итог;
    };
    const std::vector<Случай> случаи = {
        {"abc", 1, 5, ""},  // not the two bytes that exist
        {"abc", 0, 3, "abc"},
        {"abc", 1, 2, "bc"},
        {"abc", 2, 1, "c"},
        {"abc", 0, 1, "a"},
        {"abc", 2, 2, ""},
        {"abc", 3, 1, ""},
        {"abc", 3, 0, ""},
        {"abc", 0, 0, ""},
        {"abc", 0, -1, ""},
        {"abc", -1, 2, ""},
        {"abc", -1, 4, ""},
        {"", 0, 1, ""},
        {"abc", МАКС64, 1, ""},
        {"abc", 1, МАКС64, ""},
        {"abc", МИН64, МАКС64, ""},
        {"abc", МАКС64, МАКС64, ""},
        {"привет", 1, 2, "\xbf\xd1"},  // byte positions, characters may split
        {"привет", 2, 4, "ри"},
    };
    for (const auto& с : случаи)
        EXPECT_EQ(байты(часть_текста(с.текст, с.начало, с.длина)), байты(с.итог))
            << с.текст << " " << с.начало << " " << с.длина;
}

TEST(Текст, длина_и_смещение_символов) {
    struct Случай {
        std::string текст;
        int64_t символов;
        std::vector<int64_t> смещения;  // for k = 0, 1, 2, …
    };
    const std::vector<Случай> случаи = {
        {"абв", 3, {0, 2, 4, 6, 6}},
        {"", 0, {0, 0}},
        {"a€b", 3, {0, 1, 4, 5}},
        {"…", 1, {0, 3}},
        {"😀x", 2, {0, 4, 5}},
        {"\x80\x80", 0, {2, 2}},  // continuation bytes only: no character
        {"\x80" "a", 1, {1, 2}},
        {"a\x80\x80" "b", 2, {0, 3, 4}},
        {"\xff\xfe", 2, {0, 1, 2}},
        {"ab\xd0", 3, {0, 1, 2, 3}},
    };
    for (const auto& с : случаи) {
        EXPECT_EQ(длина_символов(с.текст), с.символов) << байты(с.текст);
        for (size_t k = 0; k < с.смещения.size(); ++k)
            EXPECT_EQ(смещение_символа(с.текст, static_cast<int64_t>(k)), с.смещения[k])
                << байты(с.текст) << " k = " << k;
    }
}

TEST(Текст, удалить_последний_символ) {
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"a€", "a"},  // all three bytes of the euro sign
        {"€", ""},
        {"a", ""},
        {"", ""},
        {"при", "пр"},
        {"x…", "x"},
        {"😀a😀", "😀a"},
        {"\x80\x80\x80", ""},  // continuation bytes only
        {"\x80", ""},
        {"ab\x80\x80", "a"},
        {"a\xe2\x82", "a"},  // a three-byte character cut short
        {"ab\xd0", "ab"},
        {"\xff\xfe", "\xff"},
    };
    for (const auto& [текст, итог] : случаи)
        EXPECT_EQ(байты(графика::удалить_последний_символ(текст)), байты(итог)) << байты(текст);
}
