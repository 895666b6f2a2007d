// Tests of the JSON path reader `зоу`: the byte helpers, the string and value
// scanners (word boundaries of the eight-byte string skip, every malformed
// shape of a number or container), string decoding with surrogates, path
// lookup, every getter with each of its messages, the builders, and replies
// nested a million levels deep, which must not exhaust the stack.
#include "replies/json_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace зоу;

namespace {

// Reserves the full size up front, so the million-level inputs below are built without growing the
// string step by step. A count of 0 gives "", which the offset loop over 0 to 40 relies on for its
// first round.
std::string повтор(const std::string& кусок, int64_t раз) {
    std::string итог;
    итог.reserve(кусок.size() * static_cast<size_t>(раз));
    for (int64_t i = 0; i < раз; ++i) итог += кусок;
    return итог;
}

// Kept as int64_t, the type the reader's positions are compared in, so that products such as 5 *
// МИЛЛИОН need no casts.
const int64_t МИЛЛИОН = 1000000;

}  // namespace

// --- bytes and positions -------------------------------------------------------

TEST(ЗоуБайты, кусок_даёт_пустое_вне_текста) {
    // A request that does not fit is refused whole, not clipped: start 3 with length 3 would need
    // byte 6 of a five-byte text, so it gives "" and not "lo". Start 5 with length 0 fits and
    // gives the same "", so an empty result alone does not tell a refusal from an empty piece. The
    // INT64_MAX rows rule out a bounds check that adds start and length, since that sum would
    // overflow.
    struct Случай { int64_t начало, длина; const char* итог; };
    const Случай случаи[] = {
        {1, 3, "ell"}, {0, 5, "hello"}, {5, 0, ""}, {0, 0, ""}, {4, 1, "o"},
        {-1, 2, ""}, {1, -1, ""}, {3, 3, ""}, {6, 0, ""}, {INT64_MAX, 1, ""}, {1, INT64_MAX, ""},
    };
    for (const auto& с : случаи) {
        EXPECT_EQ(зоу_кусок("hello", с.начало, с.длина), с.итог) << с.начало << "," << с.длина;
    }
}

TEST(ЗоуБайты, байт_без_знака_и_минус_один_снаружи) {
    // Rests on the source being UTF-8, where é takes two bytes. Both are above 0x7F, so a plain
    // signed char would turn them negative and 0xFF could not be told from the -1 that means
    // "outside the text".
    const std::string т = "aé";  // 'a', 0xC3, 0xA9
    EXPECT_EQ(зоу_байт(т, 0), 'a');
    EXPECT_EQ(зоу_байт(т, 1), 0xC3);
    EXPECT_EQ(зоу_байт(т, 2), 0xA9);
    EXPECT_EQ(зоу_байт(т, 3), -1);
    EXPECT_EQ(зоу_байт(т, -1), -1);
    EXPECT_EQ(зоу_байт("", 0), -1);
}

TEST(ЗоуБайты, пробелами_считаются_только_четыре_байта) {
    // The result is the position of the first byte that is not a space, or the text's size when
    // nothing else follows: three spaces from 0 give 3. A negative start comes back unchanged, as
    // in the last row. Vertical tab and form feed stop the skip, because JSON does not count them
    // as whitespace.
    struct Случай { const char* текст; int64_t с, итог; };
    const Случай случаи[] = {
        {" \t\r\nx", 0, 4}, {"   ", 0, 3}, {"x  ", 1, 3}, {"", 0, 0}, {"ab", 1, 1},
        {"\v", 0, 0}, {"\f", 0, 0}, {" ", -1, -1},
    };
    for (const auto& с : случаи) {
        EXPECT_EQ(зоу_пропустить_пробелы(с.текст, с.с), с.итог) << с.текст;
    }
}

TEST(ЗоуБайты, цифры_и_шестнадцатеричные) {
    // The slash and the colon are the neighbours of '0' and '9' in ASCII. The argument is a wide
    // integer: -1, the answer for a byte outside the text, must not pass as a digit, and neither
    // must '0' + 256, which would turn into '0' if it were narrowed to a byte.
    EXPECT_TRUE(зоу_это_цифра('0'));
    EXPECT_TRUE(зоу_это_цифра('9'));
    EXPECT_FALSE(зоу_это_цифра('/'));
    EXPECT_FALSE(зоу_это_цифра(':'));
    EXPECT_FALSE(зоу_это_цифра(-1));
    EXPECT_FALSE(зоу_это_цифра('0' + 256));

    // The refused characters sit right at the edges of the three accepted ranges: '/' and ':'
    // around the digits, '@' and 'G' around the capitals, '`' and 'g' around the small letters.
    // 0xE0 is a byte above ASCII.
    struct Случай { int64_t байт, значение; };
    const Случай случаи[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
        {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'`', -1}, {'@', -1}, {-1, -1}, {0xE0, -1},
    };
    for (const auto& с : случаи) EXPECT_EQ(зоу_шестнадцатеричная(с.байт), с.значение) << с.байт;
}

TEST(ЗоуБайты, четыре_цифры) {
    // Exactly four digits are needed from the position on: "1234" from 1 has three left and gives
    // -1. Good results lie between 0 and 0xFFFF, so -1 cannot be mistaken for a value.
    struct Случай { const char* текст; int64_t позиция, итог; };
    const Случай случаи[] = {
        {"00e9", 0, 0xE9}, {"FFFF", 0, 0xFFFF}, {"x1234", 1, 0x1234}, {"aBcD", 0, 0xABCD},
        {"12g4", 0, -1}, {"123", 0, -1}, {"1234", 1, -1}, {"1234", -1, -1}, {"1234", 9, -1},
    };
    for (const auto& с : случаи) {
        EXPECT_EQ(зоу_четыре_цифры(с.текст, с.позиция), с.итог) << с.текст << " @" << с.позиция;
    }
}

// --- string end ----------------------------------------------------------------

TEST(ЗоуСтрока, конец_строки) {
    // The result is the position just past the closing quote, not that of the quote. In x"ab" from
    // 1, the quotes stand at 1 and 4, so the answer is 5. A failure of either kind, a broken
    // string or a start that is not on a quote, gives -1.
    struct Случай { std::string текст; int64_t позиция, итог; };
    const Случай случаи[] = {
        {R"("abc")", 0, 5},
        {R"("")", 0, 2},
        {R"(x"ab")", 1, 5},
        {R"("a\"b")", 0, 6},          // an escaped quote does not end it
        {R"("a\\")", 0, 5},           // an escaped backslash does not escape the quote
        {R"("\u0041")", 0, 8},
        {"\"é\x7F\"", 0, 5},          // bytes of 0x7F and above pass
        {R"("abc)", 0, -1},           // no closing quote
        {R"("a\)", 0, -1},            // backslash as the last byte
        {R"("a\")", 0, -1},           // backslash as the second-to-last byte
        {"\"a\nb\"", 0, -1},          // raw control bytes break a string
        {"\"\t\"", 0, -1},
        {std::string("\"\0\"", 3), 0, -1},
        {"\"\x1F\"", 0, -1},
        {"\" \"", 0, 3},              // 0x20 is the first allowed byte
        {R"(x"a")", 0, -1},           // not at a quote
        {R"("a")", -1, -1},
        {R"("a")", 3, -1},
    };
    for (const auto& с : случаи) {
        EXPECT_EQ(зоу_конец_строки(с.текст, с.позиция), с.итог) << с.текст;
    }
}

// The string skip takes eight bytes at a time: the byte that ends or breaks
// a string must be found at every offset within and across those words.
TEST(ЗоуСтрока, особый_байт_на_любом_смещении) {
    // Lengths 0 to 40 move the special byte through every offset of five eight-byte words.
    for (int n = 0; n <= 40; ++n) {
        const std::string а = повтор("a", n);
        // Filler after the closing quote keeps whole words readable there, so the quote is also
        // met inside a full word and not just in the last few bytes of the text. The end is n
        // letters plus two quotes.
        EXPECT_EQ(зоу_конец_строки("\"" + а + "\"zzzzzzzzzzzzzzzz", 0), n + 2) << n;
        // The escaped quote must be stepped over at each offset as well: opening quote, n letters,
        // backslash, quote, b and closing quote make n + 5.
        EXPECT_EQ(зоу_конец_строки("\"" + а + "\\\"b\"", 0), n + 5) << n;
        EXPECT_EQ(зоу_конец_строки("\"" + а + "\nzzzzzzzzzzzzzz\"", 0), -1) << n;
        // The zero byte is added as a std::string of length 1, because inside a literal it would
        // cut the text short when converted.
        EXPECT_EQ(зоу_конец_строки("\"" + а + std::string(1, '\0') + "zzzzzzzz\"", 0), -1) << n;
        EXPECT_EQ(зоу_конец_строки("\"" + а + "\x1Fzzzzzzzzzzzzzzzz\"", 0), -1) << n;
        // 0x7F, 0x80 and 0xFF are ordinary string bytes, but they are the ones a word-wide
        // comparison with 0x20 could misjudge through the top bit or a carry. Space is the lowest
        // allowed byte. Four such bytes and two quotes give n + 6.
        EXPECT_EQ(зоу_конец_строки("\"" + а + " \x7F\x80\xFF\"zzzzzzzzzzzzzzzz", 0), n + 6) << n;
        // Here the text stops right after the letters, so the skip has to notice the end at each
        // offset and must not run past it.
        EXPECT_EQ(зоу_конец_строки("\"" + а, 0), -1) << n;
        EXPECT_EQ(зоу_конец_строки("\"" + а + "\\", 0), -1) << n;
    }
    // Every byte that may stand raw in a string, in one string.
    std::string все = "\"";
    // The counter is an int because a char could not reach 0xFF on platforms where it is signed.
    // Quote and backslash are left out, as they would end the string or start an escape.
    for (int б = 0x20; б <= 0xFF; ++б) {
        if (б != '"' && б != '\\') все += static_cast<char>(б);
    }
    все += "\"";
    EXPECT_EQ(зоу_конец_строки(все, 0), static_cast<int64_t>(все.size()));
}

// --- value end -----------------------------------------------------------------

TEST(ЗоуЗначение, конец_значения) {
    // The scanner measures one value starting exactly at the position and returns the place after
    // it. Leading spaces are not skipped, so " 1" fails, and trailing ones are not counted: the
    // object with inner spaces ends at 23, before its last space. A number ends at the first byte
    // that cannot continue it, so "1.5.3" gives 3, but a fraction or exponent begun without digits
    // fails: "1." gives -1, not 1. Leading zeros are accepted.
    struct Случай { std::string текст; int64_t итог; };
    const Случай случаи[] = {
        // containers
        {"{}", 2}, {"{ }", 3}, {"[]", 2}, {"[ \n]", 4},
        {R"({"a":1})", 7}, {R"({ "a" : 1 , "b" : [ ] } )", 23}, {"[1,2]", 5}, {"[[],{}]", 7},
        {R"([{"a":[{"b":null}]},"]"])", 24},
        {"[1,]", -1}, {R"({"a":1,})", -1}, {R"({"a"1})", -1}, {"{a:1}", -1}, {R"({"a":})", -1},
        {"[1 2]", -1}, {"[", -1}, {R"({"a":1)", -1}, {"[}", -1}, {"{]", -1}, {"[{]}", -1},
        {R"({"a":[}])", -1}, {"[,1]", -1}, {R"({,"a":1})", -1}, {R"({"a":1 "b":2})", -1},
        {R"({"a)", -1}, {R"([")", -1}, {"[1,2", -1},
        // words: what follows a word is not looked at
        {"true", 4}, {"false", 5}, {"null", 4}, {"truex", 4}, {"null]", 4},
        {"tru", -1}, {"nul", -1}, {"fals", -1}, {"trux", -1}, {"True", -1}, {"NULL", -1},
        // numbers
        {"0", 1}, {"-0", 2}, {"007", 3}, {"1.5e+10", 7}, {"-1.25E-3", 8}, {"1e5", 3},
        {"12abc", 2}, {"1.5.3", 3}, {"3,", 1},
        {"+1", -1}, {".5", -1}, {"1.", -1}, {"1.e5", -1}, {"1e", -1}, {"1e+", -1}, {"1E-", -1},
        {"-", -1}, {"-a", -1}, {"--1", -1},
        // no value at all
        {"", -1}, {" 1", -1}, {"}", -1}, {",", -1}, {"'a'", -1},
    };
    for (const auto& с : случаи) {
        EXPECT_EQ(зоу_конец_значения(с.текст, 0), с.итог) << с.текст;
    }
}

TEST(ЗоуЗначение, конец_значения_с_середины_и_вне_текста) {
    // Positions are counted from the start of the whole text, not from the value: "23" begins at 3
    // and ends at 5, and the inner object begins at 5 and is seven bytes long, which gives 12. A
    // start at or beyond the end of the text holds no value.
    EXPECT_EQ(зоу_конец_значения("[1,23]", 3), 5);
    EXPECT_EQ(зоу_конец_значения(R"({"a":{"b":2}})", 5), 12);
    EXPECT_EQ(зоу_конец_значения("[1]", -1), -1);
    EXPECT_EQ(зоу_конец_значения("[1]", 3), -1);
    EXPECT_EQ(зоу_конец_значения("[1]", 99), -1);
}

// Digit runs are skipped eight bytes a step: the first byte after the digits
// must be found at every offset.
TEST(ЗоуЗначение, конец_длинного_числа) {
    // Up to 24 digits fill three whole words, with all the partial lengths in between.
    for (int n = 1; n <= 24; ++n) {
        const std::string цифры = повтор("7", n);
        EXPECT_EQ(зоу_конец_значения(цифры, 0), n) << n;
        EXPECT_EQ(зоу_конец_значения(цифры + "/zzzzzzzz", 0), n) << n;   // '/' is just below '0'
        EXPECT_EQ(зоу_конец_значения(цифры + ":zzzzzzzz", 0), n) << n;   // ':' is just above '9'
        // The middle dot begins with 0xC2 in UTF-8, so this is the case of a byte with its top bit
        // set right after the digits.
        EXPECT_EQ(зоу_конец_значения(цифры + "·zzzzzzz", 0), n) << n;
        // Puts a run of n digits both before the fraction and in the exponent: the minus, n
        // digits, the four bytes ".5e-" and n more digits make 2n + 5. The closing bracket is not
        // part of the number.
        EXPECT_EQ(зоу_конец_значения("-" + цифры + ".5e-" + цифры + "]", 0), 2 * n + 5) << n;
    }
}

// The kinds of open containers are kept one bit a level, 64 levels a word:
// a wrong closer must be caught at every level, across word boundaries.
TEST(ЗоуЗначение, неверная_скобка_на_любом_уровне) {
    // 200 levels fill three words of 64 and reach into a fourth, so the borders at 64, 128 and 192
    // are all crossed.
    const int уровни = 200;
    std::string открытие;
    std::vector<char> закрытия;
    for (int i = 0; i < уровни; ++i) {
        // Every third level is an object. As 3 does not divide 64, the pattern of kinds differs
        // from one word to the next, and a level looked up in the wrong word is likely to show the
        // wrong kind.
        const bool объект = i % 3 == 1;
        открытие += объект ? R"({"k":)" : "[";
        закрытия.push_back(объект ? '}' : ']');
    }
    // Builds the nested text with the closer of one level swapped for the other kind; -1 matches
    // no level and leaves the text correct. Closers are written from the innermost level out, the
    // reverse of the openers.
    auto собрать = [&](int сломанный) {
        std::string т = открытие + "0";
        for (int i = уровни - 1; i >= 0; --i) {
            char с = закрытия[static_cast<size_t>(i)];
            if (i == сломанный) с = с == '}' ? ']' : '}';
            т += с;
        }
        return т;
    };
    // The intact text has to pass first, otherwise the -1 results in the loop could come from a
    // mistake in building it.
    const std::string верный = собрать(-1);
    EXPECT_EQ(зоу_конец_значения(верный, 0), static_cast<int64_t>(верный.size()));
    for (int сломанный = 0; сломанный < уровни; ++сломанный) {
        EXPECT_EQ(зоу_конец_значения(собрать(сломанный), 0), -1) << сломанный;
    }
}

// --- decoding --------------------------------------------------------------------

TEST(ЗоуРазбор, разобрать_строку) {
    // A surrogate pair is joined as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): for d83d
    // and de00 that is 0x10000 + 0xF400 + 0x200 = 0x1F600. A half without its partner is written
    // as a three-byte sequence of its own, and the text after it is decoded as usual. Malformed
    // input gives "", the same as a truly empty string. In the expected bytes, "\xBD" and "A" are
    // separate literals because the hex escape would otherwise take in the A.
    struct Случай { std::string текст; std::string итог; };
    const Случай случаи[] = {
        {R"("abc")", "abc"},
        {R"("")", ""},
        {R"("пример")", "пример"},
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\x08\x0C\x0A\x0D\x09"},
        {R"("\x\q\'")", "xq'"},                                 // other letters stand for themselves
        {R"("\u0041")", "A"},
        {R"("\u00e9\u00E9")", "éé"},
        {R"("\u041f\u0440\u0438")", "При"},
        {R"("\u20AC")", "€"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},             // U+1F600, one four-byte sequence
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},             // U+10FFFF
        {R"("\ud83dx")", "\xED\xA0\xBDx"},                     // lone high surrogate on its own
        {R"("\ude00")", "\xED\xB8\x80"},                       // lone low surrogate
        {R"("\ud83d\u0041")", "\xED\xA0\xBD" "A"},             // not followed by a low half
        {R"("\ud83d\ud83d")", "\xED\xA0\xBD\xED\xA0\xBD"},
        {R"("\ud83d\n")", "\xED\xA0\xBD\n"},
        {R"("\u007f\u0080\u07FF\u0800\uFFFF")", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {R"("\u12")", "?12"},                                  // too few digits: "?" and the rest
        {R"("\u12G4x")", "?12G4x"},
        {R"("\u")", "?"},
        {R"("\uzzzz")", "?zzzz"},
        {R"("\u12\n")", "?12\n"},
        {R"("ab\u0000cd")", "ab"},                             // code point 0 ends the text
        {R"("\u0000")", ""},
        {R"("abc)", ""},                                       // malformed
        {"\"a\nb\"", ""},
        {R"(abc")", ""},                                       // not at a quote
    };
    for (const auto& с : случаи) {
        EXPECT_EQ(зоу_разобрать_строку(с.текст, 0), с.итог) << с.текст;
    }
    // The position may point into the middle of a text, as long as a quote stands there; a
    // negative one gives "".
    EXPECT_EQ(зоу_разобрать_строку(R"(x"ok")", 1), "ok");
    EXPECT_EQ(зоу_разобрать_строку(R"("ok")", -1), "");
}

TEST(ЗоуРазбор, записать_фпю8) {
    // The codes stand on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800,
    // 0xFFFF and 0x10000, up to 0x10FFFF, the last code point of Unicode.
    struct Случай { int64_t код; std::string байты; };
    const Случай случаи[] = {
        {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0x41F, "П"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& с : случаи) {
        // Starts with two bytes already in the buffer: writing at its end has to extend it, keep
        // "xy" and return the position after the new bytes, ready for the next write.
        std::string буфер = "xy";
        EXPECT_EQ(зоу_записать_фпю8(буфер, 2, с.код), 2 + static_cast<int64_t>(с.байты.size()));
        EXPECT_EQ(буфер, "xy" + с.байты) << с.код;
    }
    // In the middle of the buffer the write replaces bytes in place and does not insert: Z takes
    // the place of b, and "cd" stays where it was.
    std::string буфер = "abcd";
    EXPECT_EQ(зоу_записать_фпю8(буфер, 1, 'Z'), 2);
    EXPECT_EQ(буфер, "aZcd");
    // A code below 0 or above 0x10FFFF writes nothing and returns the position it was given, so
    // the buffer is compared once more below.
    EXPECT_EQ(зоу_записать_фпю8(буфер, 1, -5), 1);
    EXPECT_EQ(зоу_записать_фпю8(буфер, 1, 0x110000), 1);
    EXPECT_EQ(буфер, "aZcd");
}

// --- path lookup -----------------------------------------------------------------

TEST(ЗоуПуть, найти_позицию) {
    // The spaces around each token show that the result is the first byte of the value itself: the
    // array of "a" opens at 9, and its first number stands at 11, after a space.
    const std::string вложенный = R"( { "a" : [ 10 , { "b" : "x" } , 30 ] , "c" : 5 } )";
    // An index segment is read by its leading number: " 1" and "+1" mean 1, "-0" means 0 and
    // "2abc" means 2, while "x" has no number and fails. An index too large for an integer finds
    // nothing. To reach an element or member, those before it are scanned to their ends, so a
    // fault ahead of the target gives -1 while one behind it goes unnoticed.
    struct Случай { std::string текст, путь; int64_t итог; };
    const Случай случаи[] = {
        {"  {}  ", "", 2},
        {"", "", 0},
        {вложенный, "a", 9},
        {вложенный, "a.0", 11},
        {вложенный, "a.1", 16},
        {вложенный, "a.1.b", 24},
        {вложенный, "a.2", 32},
        {вложенный, "c", 45},
        {вложенный, "a.3", -1},
        {вложенный, "d", -1},
        {вложенный, "c.0", -1},            // a number while segments remain
        {вложенный, "a.1.b.x", -1},        // a string while segments remain
        {вложенный, "a.", 9},              // a trailing full stop adds nothing
        {вложенный, ".a", -1},             // a leading one is an empty segment
        {вложенный, "a..0", -1},
        {"[5,6,7]", "0", 1}, {"[5,6,7]", "2", 5}, {"[5,6,7]", "3", -1},
        {"[5,6,7]", "-1", -1}, {"[5,6,7]", "x", -1}, {"[5,6,7]", "2abc", 5},
        {"[5,6,7]", " 1", 3}, {"[5,6,7]", "+1", 3}, {"[5,6,7]", "-0", 1}, {"[5,6,7]", ".", -1},
        {"[5,6,7]", "99999999999999999999", -1},
        {"[]", "0", -1}, {"[ ]", "0", -1},
        {"[1,,3]", "2", -1}, {"[1 2]", "1", -1}, {"[1]", "1", -1},
        {"[[1,2],[3,[4,5]]]", "1.1.0", 11},
        {R"({"":7})", ".", 4},             // the empty segment is the empty key
        {R"({"a":1,"a":2})", "a", 5},      // the first occurrence wins
        {R"({"a":1,"b":})", "a", 5},       // members after the match are not examined
        {R"({"a":1,"b":2)", "b", 11},      // nor is the rest of the object
        {R"({"a":[1,,"b":2})", "b", -1},   // a malformed member before the wanted one
        {"{\"a\":\"x\ny\",\"b\":1}", "b", -1},
        {"{a:1}", "a", -1}, {R"({"a" 1})", "a", -1}, {R"({"a")", "a", -1},
        {"5", "a", -1}, {R"("s")", "0", -1}, {"", "a", -1},
        {R"({"\u043a\u043b\u044e\u0447":7})", "ключ", 28},  // keys are compared decoded
        {R"({"a\"b":1})", "a\"b", 8},
        {R"({"ab":1})", "a", -1}, {R"({"a":1})", "ab", -1},
        {R"({"a\u0000b":1})", "a", 12},    // a decoded key ends at code point 0
    };
    // A position says where a value would start, not that a valid one is there: for an empty text
    // and an empty path it is 0, which is already the end of the text.
    for (const auto& с : случаи) {
        EXPECT_EQ(зоу_найти_позицию(с.текст, с.путь), с.итог) << с.текст << " / " << с.путь;
    }
}

// --- getters and their messages --------------------------------------------------

TEST(ЗоуПолучатели, каждое_сообщение) {
    const std::string нет = "в ЗОУ нет значения по пути 'b'";
    const std::string плохо = "некорректный ЗОУ";
    // The broken member "m" stands last, so "a" and "s" before it can still be read. A search for
    // "b" stops at it and reports a missing value, not a malformed text.
    const std::string т = R"({"a":1,"s":"5","m":[1,})";

    EXPECT_EQ(зоу_значение(т, "b").ошибка, нет);
    EXPECT_EQ(зоу_текст(т, "b").ошибка, нет);
    EXPECT_EQ(зоу_целое(т, "b").ошибка, нет);
    EXPECT_EQ(зоу_дробное(т, "b").ошибка, нет);
    EXPECT_EQ(зоу_логическое(т, "b").ошибка, нет);
    EXPECT_EQ(зоу_размер(т, "b").ошибка, нет);

    // The value has an array's opening bracket but is broken. These getters report the fault and
    // not the wrong type, so the value is checked whole before its kind is judged.
    EXPECT_EQ(зоу_значение(т, "m").ошибка, плохо);
    EXPECT_EQ(зоу_целое(т, "m").ошибка, плохо);
    EXPECT_EQ(зоу_дробное(т, "m").ошибка, плохо);
    EXPECT_EQ(зоу_логическое(т, "m").ошибка, плохо);
    EXPECT_EQ(зоу_размер(т, "m").ошибка, плохо);
    // Tried on an unclosed string, because the text getter judges the kind by the first byte: on
    // the array at "m" it would answer "not a string".
    EXPECT_EQ(зоу_текст(R"({"s":"abc)", "s").ошибка, плохо);

    // Here each value is well formed and merely of another kind, which gives each getter its own
    // message.
    EXPECT_EQ(зоу_текст(т, "a").ошибка, "по пути 'a' лежит не строка");
    EXPECT_EQ(зоу_целое(т, "s").ошибка, "по пути 's' лежит не целое число");
    EXPECT_EQ(зоу_дробное(т, "s").ошибка, "по пути 's' лежит не число");
    EXPECT_EQ(зоу_логическое(т, "a").ошибка, "по пути 'a' лежит не true/false");
    EXPECT_EQ(зоу_размер(т, "a").ошибка, "по пути 'a' лежит не массив и не объект");

    // The message quotes the whole path asked for, not the segment at which the search stopped.
    EXPECT_EQ(зоу_целое(т, "записи.0.имя").ошибка, "в ЗОУ нет значения по пути 'записи.0.имя'");

    // A failure carries no value to trust and success carries no message.
    EXPECT_FALSE(зоу_целое(т, "s").успех);
    const auto а = зоу_целое(т, "a");
    EXPECT_TRUE(а.успех);
    EXPECT_EQ(а.значение, 1);
    EXPECT_EQ(а.ошибка, "");
}

TEST(ЗоуПолучатели, значение_даёт_сырой_текст) {
    // A raw literal, so the \n inside it is a backslash and a letter: the getter has to return the
    // string undecoded, with its quotes, and the object with its inner spaces. The text has no
    // spaces around it, which lets the empty path return exactly all of it.
    const std::string т = R"({"s" : "a\nb" , "o": { "x" : [1, 2] }, "n": -1.5e3, "w":null})";
    struct Случай { const char* путь; const char* сырое; };
    const Случай случаи[] = {
        {"s", R"("a\nb")"}, {"o", R"({ "x" : [1, 2] })"}, {"o.x", "[1, 2]"}, {"o.x.1", "2"},
        {"n", "-1.5e3"}, {"w", "null"}, {"", т.c_str()},
    };
    for (const auto& с : случаи) {
        const auto р = зоу_значение(т, с.путь);
        EXPECT_TRUE(р.успех) << с.путь;
        EXPECT_EQ(р.значение, с.сырое) << с.путь;
    }
}

TEST(ЗоуПолучатели, текст) {
    const std::string т = "{\"a\":\"при\\u0432ет\",\"e\":\"\",\"bad\":\"x\ny\",\"n\":5}";
    EXPECT_EQ(зоу_текст(т, "a").значение, "привет");
    // An empty string is a found value, so the success flag, not the text, tells it from a
    // failure.
    EXPECT_TRUE(зоу_текст(т, "e").успех);
    EXPECT_EQ(зоу_текст(т, "e").значение, "");
    // A raw LF inside the string at the path is malformed; standing before
    // the wanted member it hides everything after it.
    EXPECT_EQ(зоу_текст(т, "bad").ошибка, "некорректный ЗОУ");
    EXPECT_EQ(зоу_целое(т, "n").ошибка, "в ЗОУ нет значения по пути 'n'");
}

TEST(ЗоуПолучатели, целое) {
    // The number is read up to the first byte that is not a digit: 12.7 gives 12 and 1e3 gives 1,
    // since neither fraction nor exponent is applied. Numbers beyond the range stop at INT64_MAX
    // or INT64_MIN and still count as a success, so a caller cannot see from the flag that the
    // value was limited.
    struct Случай { const char* значение; bool успех; int64_t число; };
    const Случай случаи[] = {
        {"12.7", true, 12}, {"1e3", true, 1}, {"-5", true, -5}, {"007", true, 7}, {"-0", true, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", true, INT64_MAX},
        {"99999999999999999999", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"-99999999999999999999", true, INT64_MIN},
        {R"("5")", false, 0}, {"true", false, 0}, {"{}", false, 0}, {"[1]", false, 0}, {"null", false, 0},
    };
    for (const auto& с : случаи) {
        const auto р = зоу_целое(std::string(R"({"v":)") + с.значение + "}", "v");
        EXPECT_EQ(р.успех, с.успех) << с.значение;
        // The number is compared on success alone; a failed result is judged by its flag.
        if (с.успех) {
            EXPECT_EQ(р.значение, с.число) << с.значение;
        }
    }
}

TEST(ЗоуПолучатели, дробное) {
    // Unlike the integer getter, this one applies the exponent: -1.5e2 is -150. 1e999 overflows to
    // HUGE_VAL and still succeeds. The comparison treats -0.0 and 0.0 as equal, so the sign of
    // zero is not tested.
    struct Случай { const char* значение; bool успех; double число; };
    const Случай случаи[] = {
        {"12.7", true, 12.7}, {"5", true, 5.0}, {"-1.5e2", true, -150.0}, {"1E-2", true, 0.01},
        {"-0", true, 0.0}, {"1e999", true, HUGE_VAL},
        {R"("1.5")", false, 0}, {"true", false, 0}, {"[1.5]", false, 0}, {"null", false, 0},
    };
    for (const auto& с : случаи) {
        const auto р = зоу_дробное(std::string(R"({"v":)") + с.значение + "}", "v");
        EXPECT_EQ(р.успех, с.успех) << с.значение;
        if (с.успех) {
            EXPECT_DOUBLE_EQ(р.значение, с.число) << с.значение;
        }
    }
}

TEST(ЗоуПолучатели, логическое) {
    // Nothing is converted: null, the string "true" and the numbers 1 and 0 are failures, not true
    // or false.
    struct Случай { const char* значение; bool успех; bool флаг; };
    const Случай случаи[] = {
        {"true", true, true}, {"false", true, false},
        {"null", false, false}, {R"("true")", false, false}, {"1", false, false}, {"0", false, false},
    };
    for (const auto& с : случаи) {
        const auto р = зоу_логическое(std::string(R"({"v":)") + с.значение + "}", "v");
        EXPECT_EQ(р.успех, с.успех) << с.значение;
        if (с.успех) {
            EXPECT_EQ(р.значение, с.флаг) << с.значение;
        }
    }
}

TEST(ЗоуПолучатели, размер) {
    // Counts the direct children: in [ 1 , [2, 3] , {} ] the inner array is one element, so the
    // answer is 3. The count walks over the whole container, which is why a fault in any element
    // or a missing closer makes it fail. Its check of objects is looser than that of the value
    // scanner, which refuses {"a"1}, so a size is no proof that the text is valid.
    struct Случай { const char* текст; const char* путь; bool успех; int64_t число; };
    const Случай случаи[] = {
        {"  {}  ", "", true, 0}, {"[ ]", "", true, 0},
        {"[1,2,3]", "", true, 3}, {" [ 1 , [2, 3] , {} ] ", "", true, 3}, {"[[],[]]", "", true, 2},
        {R"({"a":1,"b":[2,3]})", "", true, 2}, {R"({ "a" : 1 })", "", true, 1},
        {R"({"x":{"y":[1,2]}})", "x.y", true, 2},
        {R"({"a"x1})", "", true, 1},       // the byte after a key is passed over unread
        {"[1,]", "", false, 0}, {"[1", "", false, 0}, {"[1 2]", "", false, 0}, {"[1,,2]", "", false, 0},
        {R"({"a":1,})", "", false, 0}, {"{a:1}", "", false, 0}, {R"({"a)", "", false, 0},
        {R"({"a")", "", false, 0}, {R"([1}")", "", false, 0}, {R"({"a":1])", "", false, 0},
    };
    for (const auto& с : случаи) {
        const auto р = зоу_размер(с.текст, с.путь);
        EXPECT_EQ(р.успех, с.успех) << с.текст;
        if (с.успех) {
            EXPECT_EQ(р.значение, с.число) << с.текст;
        } else {
            EXPECT_EQ(р.ошибка, "некорректный ЗОУ") << с.текст;
        }
    }
}

TEST(ЗоуПолучатели, есть_и_верен) {
    // Existence means that the path leads to a value and that this value is complete.
    EXPECT_TRUE(зоу_есть(R"({"a":[1,{}]})", "a"));
    EXPECT_TRUE(зоу_есть(R"({"a":[1,{}]})", "a.1"));
    EXPECT_FALSE(зоу_есть(R"({"a":[1,{}]})", "a.2"));
    EXPECT_FALSE(зоу_есть(R"({"a":[1,{})", "a"));    // found but never closed
    EXPECT_FALSE(зоу_есть("[1,", "1"));               // the index lands on the end of the text

    // The whole text has to be one value with nothing but whitespace around it. The value scanner
    // ends "truex" at 4 and is content; here the x left over makes the text invalid.
    struct Случай { std::string текст; bool верен; };
    const Случай случаи[] = {
        {"  [1, {\"a\": null}]  \n", true}, {R"("a")", true}, {"0", true}, {"{}", true},
        {"1 2", false}, {"", false}, {"   ", false}, {"{}x", false}, {R"({"a":1,})", false},
        {"-", false}, {"[1]]", false}, {"truex", false},
    };
    for (const auto& с : случаи) EXPECT_EQ(зоу_верен(с.текст), с.верен) << с.текст;
}

TEST(ЗоуПолучатели, пустой_текст_некорректен) {
    // On an empty text the empty path still yields position 0, so none of these reports a missing
    // value. The raw getter then finds nothing to scan, while the text and size getters look at
    // the first byte and complain of the kind.
    EXPECT_EQ(зоу_значение("", "").ошибка, "некорректный ЗОУ");
    EXPECT_EQ(зоу_текст("   ", "").ошибка, "по пути '' лежит не строка");
    EXPECT_EQ(зоу_размер("", "").ошибка, "по пути '' лежит не массив и не объект");
}

// A reply of the folder listing's shape, read the way the listing code reads it.
TEST(ЗоуПолучатели, ответ_со_списком) {
    // The two raw literals join into one text, a single line of JSON with two records.
    const std::string ответ =
        R"({"записи":[{"имя":"отчёт.pdf","папка":false,"размер":1536,"изменён":1700000000},)"
        R"({"имя":"фото","папка":true,"размер":0,"изменён":0}],"всего":2})";
    EXPECT_TRUE(зоу_верен(ответ));
    EXPECT_EQ(зоу_размер(ответ, "записи").значение, 2);
    EXPECT_EQ(зоу_текст(ответ, "записи.0.имя").значение, "отчёт.pdf");
    EXPECT_EQ(зоу_целое(ответ, "записи.0.размер").значение, 1536);
    EXPECT_EQ(зоу_целое(ответ, "записи.0.изменён").значение, 1700000000);
    EXPECT_FALSE(зоу_логическое(ответ, "записи.0.папка").значение);
    EXPECT_TRUE(зоу_логическое(ответ, "записи.1.папка").значение);
    EXPECT_EQ(зоу_целое(ответ, "всего").значение, 2);
    // There are two records, so index 2 is the first past the end; the lookup fails before the
    // name is looked for.
    EXPECT_FALSE(зоу_текст(ответ, "записи.2.имя").успех);
}

// --- replies nested a million levels deep --------------------------------------

TEST(ЗоуГлубина, миллион_массивов) {
    const std::string т = повтор("[", МИЛЛИОН) + повтор("]", МИЛЛИОН);
    // Each level adds two bytes, so the value ends at two million. Starting one bracket further
    // in, the matching closer is one byte earlier.
    EXPECT_EQ(зоу_конец_значения(т, 0), 2 * МИЛЛИОН);
    EXPECT_EQ(зоу_конец_значения(т, 1), 2 * МИЛЛИОН - 1);
    EXPECT_TRUE(зоу_верен(т));
    EXPECT_TRUE(зоу_есть(т, ""));
    EXPECT_EQ(зоу_найти_позицию(т, ""), 0);
    EXPECT_EQ(зоу_значение(т, "").значение, т);
    // Each array except the innermost holds one element, the next array, so the count is 1 both at
    // the top and three levels down.
    EXPECT_EQ(зоу_размер(т, "").значение, 1);
    EXPECT_EQ(зоу_размер(т, "0.0.0").значение, 1);
    // The text is valid, so each getter has to get through the scan and then name the wrong kind.
    EXPECT_EQ(зоу_текст(т, "").ошибка, "по пути '' лежит не строка");
    EXPECT_EQ(зоу_целое(т, "").ошибка, "по пути '' лежит не целое число");
    EXPECT_EQ(зоу_дробное(т, "").ошибка, "по пути '' лежит не число");
    EXPECT_EQ(зоу_логическое(т, "").ошибка, "по пути '' лежит не true/false");

    const std::string открытый = повтор("[", МИЛЛИОН);
    EXPECT_EQ(зоу_конец_значения(открытый, 0), -1);
    EXPECT_FALSE(зоу_верен(открытый));
    EXPECT_FALSE(зоу_есть(открытый, ""));
    EXPECT_EQ(зоу_значение(открытый, "").ошибка, "некорректный ЗОУ");
    // The first byte is enough for the text getter to answer, so it names the wrong kind even
    // though the array never closes. The getters after it scan the value first and report it as
    // malformed.
    EXPECT_EQ(зоу_текст(открытый, "").ошибка, "по пути '' лежит не строка");
    EXPECT_EQ(зоу_целое(открытый, "").ошибка, "некорректный ЗОУ");
    EXPECT_EQ(зоу_дробное(открытый, "").ошибка, "некорректный ЗОУ");
    EXPECT_EQ(зоу_логическое(открытый, "").ошибка, "некорректный ЗОУ");
    EXPECT_EQ(зоу_размер(открытый, "").ошибка, "некорректный ЗОУ");

    // The outermost closer of the wrong kind, found after a million levels.
    const std::string чужой = повтор("[", МИЛЛИОН) + повтор("]", МИЛЛИОН - 1) + "}";
    EXPECT_FALSE(зоу_верен(чужой));
}

TEST(ЗоуГлубина, миллион_объектов) {
    const std::string т = повтор(R"({"a":)", МИЛЛИОН) + R"("дно")" + повтор("}", МИЛЛИОН);
    std::string путь = "a";
    // Starts at 1 because the first "a" is already there: a million segments for a million
    // objects.
    for (int64_t i = 1; i < МИЛЛИОН; ++i) путь += ".a";

    EXPECT_TRUE(зоу_верен(т));
    // Each opening {"a": takes five bytes, so the innermost value begins at five million.
    EXPECT_EQ(зоу_найти_позицию(т, путь), 5 * МИЛЛИОН);
    EXPECT_TRUE(зоу_есть(т, путь));
    EXPECT_EQ(зоу_значение(т, путь).значение, R"("дно")");
    EXPECT_EQ(зоу_текст(т, путь).значение, "дно");
    // The message carries the whole path, here about two million characters long.
    EXPECT_EQ(зоу_целое(т, путь).ошибка, "по пути '" + путь + "' лежит не целое число");
    EXPECT_FALSE(зоу_дробное(т, путь).успех);
    EXPECT_FALSE(зоу_логическое(т, путь).успех);
    EXPECT_FALSE(зоу_размер(т, путь).успех);
    EXPECT_EQ(зоу_размер(т, "").значение, 1);
    EXPECT_EQ(зоу_размер(т, "a.a").значение, 1);
    // One segment more than there are objects: the value at the bottom is a string and cannot be
    // entered.
    EXPECT_FALSE(зоу_есть(т, путь + ".a"));

    // Never closed: the lookup still reaches the bottom, every check of the
    // whole value fails.
    const std::string открытый = повтор(R"({"a":)", МИЛЛИОН) + "7";
    EXPECT_FALSE(зоу_верен(открытый));
    // The 7 is complete at the end of the text, and the getter checks just the value at the path,
    // so the missing closers of the objects around it do not matter.
    EXPECT_EQ(зоу_целое(открытый, путь).значение, 7);
    EXPECT_EQ(зоу_дробное(открытый, путь).значение, 7.0);
    // One level down is again an object that never closes, so returning its raw text fails.
    EXPECT_EQ(зоу_значение(открытый, "a").ошибка, "некорректный ЗОУ");
    EXPECT_EQ(зоу_размер(открытый, "").ошибка, "некорректный ЗОУ");
    EXPECT_EQ(зоу_текст(открытый, "a").ошибка, "по пути 'a' лежит не строка");
    EXPECT_EQ(зоу_логическое(открытый, "a").ошибка, "некорректный ЗОУ");
    EXPECT_EQ(зоу_целое(открытый, "").ошибка, "некорректный ЗОУ");
}

// --- writing ---------------------------------------------------------------------

TEST(ЗоуЗапись, в_кавычках) {
    // Quote, backslash, line feed, carriage return and tab are escaped. Any other byte below 0x20
    // is replaced by a space, so it is lost on reading back: "a\x1F\bb" becomes a, two spaces and
    // b. The slash, 0x7F and UTF-8 bytes pass as they are.
    struct Случай { std::string текст, итог; };
    const Случай случаи[] = {
        {"", R"("")"}, {"abc", R"("abc")"}, {"a\"b", R"("a\"b")"}, {"a\\b", R"("a\\b")"},
        {"\n\r\t", R"("\n\r\t")"}, {"\x01", R"(" ")"}, {"a\x1F\bb", R"("a  b")"},
        {std::string("a\0b", 3), R"("a b")"}, {"\x7F", "\"\x7F\""}, {"пример/", R"("пример/")"},
    };
    for (const auto& с : случаи) EXPECT_EQ(зоу_в_кавычках(с.текст), с.итог) << с.текст;
}

TEST(ЗоуЗапись, строители) {
    // The value goes in as given, without quotes or checks, so it has to be JSON already; the text
    // variant on the next line quotes and escapes its value itself.
    EXPECT_EQ(зоу_пара("a", "[1]"), R"("a":[1])");
    EXPECT_EQ(зоу_пара_текст("имя", "x\"y"), R"("имя":"x\"y")");
    EXPECT_EQ(зоу_пара_целое("n", -42), R"("n":-42)");
    // INT64_MIN has no positive counterpart in 64 bits, so writing it by flipping the sign first
    // would overflow.
    EXPECT_EQ(зоу_пара_целое("n", INT64_MIN), R"("n":-9223372036854775808)");
    EXPECT_EQ(зоу_пара_логическое("f", true), R"("f":true)");
    EXPECT_EQ(зоу_пара_логическое("f", false), R"("f":false)");
    // The object and array builders just put brackets around their content; the commas between
    // members come from the caller.
    EXPECT_EQ(зоу_объект(R"("a":1,"b":2)"), R"({"a":1,"b":2})");
    EXPECT_EQ(зоу_объект(""), "{}");
    EXPECT_EQ(зоу_массив("1,2"), "[1,2]");
    EXPECT_EQ(зоу_массив(""), "[]");
}

// What the builders write, the reader reads back.
TEST(ЗоуЗапись, построенное_читается) {
    std::string все;
    // All byte values except 0, including those from 0x80 up, which do not form valid UTF-8 in
    // this order but have to come back unchanged.
    for (int б = 1; б <= 0xFF; ++б) все += static_cast<char>(б);
    std::string ожидаемое = все;
    for (char& с : ожидаемое) {
        // The expected text repeats the writer's rule for control bytes. The cast is needed where
        // char is signed: bytes from 0x80 up would be negative there, count as below 0x20 and be
        // replaced as well.
        if (static_cast<unsigned char>(с) < 0x20 && с != '\n' && с != '\r' && с != '\t') с = ' ';
    }
    // The key contains quotes, so it has to be escaped on writing and decoded again when the path
    // is compared with it. It has no full stop, which would split it into two segments.
    const std::string т = зоу_объект(зоу_пара_текст("ключ \"1\"", все) + "," +
                                     зоу_пара_целое("n", INT64_MAX) + "," +
                                     зоу_пара_логическое("f", true) + "," +
                                     зоу_пара("м", зоу_массив(зоу_в_кавычках("x") + ",2")));
    EXPECT_TRUE(зоу_верен(т));
    EXPECT_EQ(зоу_текст(т, "ключ \"1\"").значение, ожидаемое);
    EXPECT_EQ(зоу_целое(т, "n").значение, INT64_MAX);
    EXPECT_TRUE(зоу_логическое(т, "f").значение);
    EXPECT_EQ(зоу_текст(т, "м.0").значение, "x");
    EXPECT_EQ(зоу_размер(т, "м").значение, 2);
    // The four pairs are joined by hand-written commas; a comma inside the long text or the inner
    // array must not be counted as a separator.
    EXPECT_EQ(зоу_размер(т, "").значение, 4);
}
