// Tests of the request base and the Punycode host names.
//
// Expected encodings are the sample strings of RFC 3492, section 7.1, each
// checked against Python's independent "punycode" codec, and the examples
// the address rules give; the bases follow from those rules by hand.
#include "jobs/address.h"

#include "app/state.h"
#include "toolkit/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Случай {
    std::string вход;
    std::string ожидается;
};

}  // namespace

// --- the request base ---------------------------------------------------------

TEST(ОсноваАдреса, схема_по_виду_адреса) {
    const std::vector<Случай> случаи = {
        {"localhost", "http://localhost"},
        {"localhost:8080", "http://localhost:8080"},
        {"localhost/api", "http://localhost/api"},
        {"Localhost", "https://Localhost"},  // byte for byte: case matters
        {"example.com", "https://example.com"},
        {"192.168.1.10", "https://192.168.1.10"},
        {"192.168.1.10:8080", "http://192.168.1.10:8080"},
        {"example.com:8443", "http://example.com:8443"},
        {"example.com/a:b", "http://example.com/a:b"},  // a ":" anywhere
        {"https://example.com", "https://example.com"},
        {"http://example.com:80", "http://example.com:80"},
        {"HTTP://Example.COM", "HTTP://Example.COM"},
        {"ftp://files.example.com", "ftp://files.example.com"},
        {"", "https://"},
    };
    for (const auto& с : случаи) EXPECT_EQ(основа_адреса(с.вход), с.ожидается) << с.вход;
}

TEST(ОсноваАдреса, края_и_косые_черты_отброшены) {
    const std::vector<Случай> случаи = {
        {"https://example.com///", "https://example.com"},
        {"http://example.com/", "http://example.com"},
        {"example.com/api/", "https://example.com/api"},
        {"example.com/api//v2/", "https://example.com/api//v2"},  // inner ones stay
        {"  example.com \t\r\n", "https://example.com"},
        {" \tlocalhost:9000/ ", "http://localhost:9000"},
        {"   ", "https://"},
        {"///", "https://"},
        {"\n/\n", "https://"},
    };
    for (const auto& с : случаи) EXPECT_EQ(основа_адреса(с.вход), с.ожидается) << с.вход;
}

TEST(ОсноваАдреса, международный_хост_в_пуникоде) {
    const std::vector<Случай> случаи = {
        {"пример.рф", "https://xn--e1afmkfd.xn--p1ai"},
        {"ПРИМЕР.РФ", "https://xn--e1afmkfd.xn--p1ai"},
        {"  https://пример.рф///  ", "https://xn--e1afmkfd.xn--p1ai"},
        {"http://Ёлка.рф:8080/путь/", "http://xn--80atc1g.xn--p1ai:8080/путь"},
        {"сервер.рф:8443", "http://xn--b1afb6bcb.xn--p1ai:8443"},
        {"Files.пример.COM", "https://Files.xn--e1afmkfd.COM"},
        {"a-пример.ru/", "https://xn--a--olcluqhd.ru"},
        {"пример..рф", "https://xn--e1afmkfd..xn--p1ai"},
        // The host ends at the first "/" or ":"; what follows is left as typed.
        {"Example.com/Папка/Ёлка", "https://Example.com/Папка/Ёлка"},
        {"example.com:8080/Файлы", "http://example.com:8080/Файлы"},
        {"пример.рф/Папка", "https://xn--e1afmkfd.xn--p1ai/Папка"},
    };
    for (const auto& с : случаи) EXPECT_EQ(основа_адреса(с.вход), с.ожидается) << с.вход;
}

TEST(ОсноваАдреса, читает_адрес_состояния_и_не_меняет_его) {
    Состояние состояние;
    состояние.адрес = " Ёлка.рф:8080/ ";
    EXPECT_EQ(основа_адреса(состояние), "http://xn--80atc1g.xn--p1ai:8080");
    EXPECT_EQ(состояние.адрес, " Ёлка.рф:8080/ ");
}

// --- host names ----------------------------------------------------------------

TEST(ОшибкаАдреса, порт_только_от_1_до_65535) {
    const std::string вне = " — нужен от 1 до 65535";
    const std::vector<Случай> случаи = {
        {"127.0.0.1:181099", "Неверный порт: 181099" + вне},
        {"http://сервер.рф:65536/api", "Неверный порт: 65536" + вне},
        {"example.com:0", "Неверный порт: 0" + вне},
        {"example.com:8o8o", "Неверный порт: 8o8o" + вне},
        {"example.com:-1", "Неверный порт: -1" + вне},
        {"example.com:99999999999999999999999", "Неверный порт: 999999999999…" + вне},
        {"[::1]:70000", "Неверный порт: 70000" + вне},
        {"http://user:pw@host:123456", "Неверный порт: 123456" + вне},
        // Good ports, none, and colons that are no port separator.
        {"127.0.0.1:65535", ""},
        {"localhost:1", ""},
        {"example.com", ""},
        {"example.com:", ""},
        {"https://example.com/a:b", ""},
        {"[::1]", ""},
        {"[::1]:8080/", ""},
        {"http://user:pw@host", ""},
        {"", ""},
    };
    for (const auto& к : случаи) EXPECT_EQ(ошибка_адреса(к.вход), к.ожидается) << к.вход;
}

TEST(ХостВПуникод, меняются_только_не_ascii_метки) {
    const std::vector<Случай> случаи = {
        {"пример", "xn--e1afmkfd"},
        {"ПРИМЕР", "xn--e1afmkfd"},
        {"ПрИмЕр", "xn--e1afmkfd"},
        {"Ёлка", "xn--80atc1g"},
        {"ёлка", "xn--80atc1g"},
        {"a-пример", "xn--a--olcluqhd"},
        {"A-ПРИМЕР", "xn--a--olcluqhd"},  // ASCII capitals inside are lowered too
        {"WWW.Пример.COM", "WWW.xn--e1afmkfd.COM"},
        {"Example.COM", "Example.COM"},
        // Capitals of other scripts are not lowered: "Ä" and "ä" differ.
        {"äpfel", "xn--pfel-koa"},
        {"Äpfel", "xn--pfel-zja"},
        // Empty labels stay empty, so every dot stays where it was.
        {".пример.", ".xn--e1afmkfd."},
        {"..", ".."},
        {"", ""},
    };
    for (const auto& с : случаи) EXPECT_EQ(хост_в_пуникод(с.вход), с.ожидается) << с.вход;
}

TEST(ХостВПуникод, оборванный_символ_в_конце_метки) {
    // "пр" and the lead byte of a third letter whose second byte is missing:
    // the cut character is encoded as U+FFFD, nothing after the text is read.
    EXPECT_EQ(хост_в_пуникод("пр\xD0.рф"), "xn--o1ac9444q.xn--p1ai");
    EXPECT_EQ(хост_в_пуникод("\xF0\x9F"), "xn--zn7c");
}

// Overlong forms of "/", "@", ":" and "." inside a host: had they decoded to
// ASCII, the request would go to another host or path.
TEST(ОсноваАдреса, неверный_utf8_не_становится_разделителем) {
    for (const char* хвост : {"\xC0\xAF", "\xC1\x80", "\xC0\xBA", "\xC0\xAE", "\xE0\x80\xAF"}) {
        Состояние с;
        с.адрес = std::string("пример") + хвост + "evil";
        const std::string основа = основа_адреса(с);
        ASSERT_TRUE(начинается(основа, "https://xn--")) << основа;
        const std::string хост = основа.substr(8);
        EXPECT_EQ(хост.find_first_of("/@:"), std::string::npos) << основа;
        EXPECT_EQ(хост.find('.'), std::string::npos) << основа;
    }
}

// --- the encoder -------------------------------------------------------------------

TEST(Пуникод, образцы_RFC_3492) {
    const std::vector<Случай> случаи = {
        {"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639"
         "\u0631\u0628\u064A\u061F",
         "egbpdaj6bu4bxfgehfvwxn"},                                          // (A) Arabic
        {"他们为什么不说中文", "ihqwcrb4cv8a8dqg056pqjye"},                   // (B)
        {"他們爲什麽不說中文", "ihqwctvzc91f659drss3x8bo0yb"},                // (C)
        {"Pročprostěnemluvíčesky", "Proprostnemluvesky-uyb24dma41a"},        // (D) Czech
        {"למההםפשוטלאמדבריםעברית", "4dbcagdahymbxekheh6e0a7fei0b"},         // (E) Hebrew
        {"यहलोगहिन्दीक्योंनहींबोलसकतेहैं",
         "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},                      // (F) Hindi
        {"なぜみんな日本語を話してくれないのか", "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},  // (G)
        {"세계의모든사람들이한국어를이해한다면얼마나좋을까",
         "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},  // (H)
        // (I) Russian; the RFC's upper-case "D" is only a case annotation.
        {"почемужеонинеговорятпорусски", "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
        {"PorquénopuedensimplementehablarenEspañol",
         "PorqunopuedensimplementehablarenEspaol-fmd56a"},                     // (J) Spanish
        {"TạisaohọkhôngthểchỉnóitiếngViệt",
         "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},                      // (K)
        {"3年B組金八先生", "3B-ww4c5e180e575a65lsy2b"},                       // (L)
        {"安室奈美恵-with-SUPER-MONKEYS", "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},  // (M)
        {"Hello-Another-Way-それぞれの場所", "Hello-Another-Way--fc4qua05auwb3674vfr0b"},  // (N)
        {"ひとつ屋根の下2", "2-u9tlzr9756bt3uc0v"},                           // (O)
        {"MajiでKoiする5秒前", "MajiKoi5-783gue6qz075azm5e"},                 // (P)
        {"パフィーdeルンバ", "de-jg4avhby1noc0d"},                            // (Q)
        {"そのスピードで", "d9juau41awczczp"},                                // (R)
        {"-> $1.00 <-", "-> $1.00 <--"},                                      // (S) all basic
    };
    for (const auto& с : случаи) EXPECT_EQ(пуникод(с.вход), с.ожидается) << с.вход;
}

TEST(Пуникод, примеры_и_края) {
    const std::vector<Случай> случаи = {
        {"пример", "e1afmkfd"},
        {"ёлка", "80atc1g"},
        {"a-пример", "a--olcluqhd"},
        {"€", "lzg"},
        {"\U0010FFFF", "dn32g"},  // the largest code point
        {"", ""},
    };
    for (const auto& с : случаи) EXPECT_EQ(пуникод(с.вход), с.ожидается) << с.вход;
}

// --- the pieces ----------------------------------------------------------------------

TEST(КодовыеТочки, длина_по_ведущему_байту) {
    struct Разбор {
        std::string текст;
        std::vector<int64_t> точки;
    };
    const std::vector<Разбор> случаи = {
        {"", {}},
        {"Az~", {0x41, 0x7A, 0x7E}},
        {"Ёж", {0x401, 0x436}},
        {"€", {0x20AC}},
        {"😀", {0x1F600}},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", {0x61, 0xE9, 0x20AC, 0x1F600, 0x7A}},
        // A missing continuation byte: U+FFFD, and the next byte counts again.
        {"\xD0\x41", {0xFFFD, 0x41}},
        // Stray continuation bytes: one U+FFFD each.
        {"\xB0\x81", {0xFFFD, 0xFFFD}},
        // Overlong forms of "/" and "@" never decode to ASCII.
        {"a\xC0\xAF" "b", {0x61, 0xFFFD, 0xFFFD, 0x62}},
        {"\xC1\x80", {0xFFFD, 0xFFFD}},
        {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF0\x80\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        // Surrogates, past U+10FFFF, bytes no UTF-8 uses.
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xFE\xFF", {0xFFFD, 0xFFFD}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        // A character cut off at the end gives U+FFFD and ends the text.
        {"пр\xD0", {0x43F, 0x440, 0xFFFD}},
        {"a\xE2\x82", {0x61, 0xFFFD}},
        {"a\xE2", {0x61, 0xFFFD}},
        {"\xF0\x9F\x98", {0xFFFD}},
        {"ж\xF0", {0x436, 0xFFFD}},
    };
    for (const auto& с : случаи) {
        std::vector<int64_t> список;
        EXPECT_EQ(кодовые_точки(с.текст, список), static_cast<int64_t>(с.точки.size()));
        EXPECT_EQ(список, с.точки);
    }
}

TEST(КодовыеТочки, дописывает_к_списку) {
    std::vector<int64_t> список = {7, 8};
    EXPECT_EQ(кодовые_точки("я1", список), 4);
    EXPECT_EQ(список, (std::vector<int64_t>{7, 8, 0x44F, 0x31}));
}

TEST(ПуниЦифра, алфавит_из_36_знаков) {
    const std::string алфавит = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int64_t d = 0; d < 36; ++d) EXPECT_EQ(пуни_цифра(d), алфавит.substr(d, 1)) << d;
    EXPECT_EQ(пуни_цифра(-1), "");
    EXPECT_EQ(пуни_цифра(36), "");
}

TEST(СимволИзКода, только_печатные_ascii) {
    const std::vector<std::pair<int64_t, std::string>> случаи = {
        {32, " "}, {45, "-"}, {65, "A"}, {126, "~"},
        {31, ""}, {127, ""}, {0, ""}, {-1, ""}, {0x410, ""},
    };
    for (const auto& [код, текст] : случаи) EXPECT_EQ(символ_из_кода(код), текст) << код;
}

TEST(ЕстьНеAscii, любой_байт_от_0x80) {
    EXPECT_FALSE(есть_не_ascii(""));
    EXPECT_FALSE(есть_не_ascii("example.com:8080/~a"));
    EXPECT_FALSE(есть_не_ascii(std::string("a\x7F", 2)));
    EXPECT_TRUE(есть_не_ascii("example.рф"));
    EXPECT_TRUE(есть_не_ascii("abc\x80"));
    EXPECT_TRUE(есть_не_ascii("\xFF"));
}
