// The editor's find: the folding that makes capitals and small letters,
// е and ё alike without moving a byte, and the count of matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/find.h"

TEST(Свернуть, регистр_и_ё_байт_в_байт) {
    struct Случай {
        std::string текст, итог;
    };
    const std::vector<Случай> случаи = {
        {"ABC xyz 09", "abc xyz 09"},
        {"АБВГДЕЖЗИЙКЛМНОП", "абвгдежзийклмноп"},
        {"РСТУФХЦЧШЩЪЫЬЭЮЯ", "рстуфхцчшщъыьэюя"},
        {"Ёлка ёж", "елка еж"},
        {"ЄІЇЎЂ", "єіїўђ"},
        {"ÀÉÖ×Þ", "àéö×þ"},
        {"\x80Я\xD0", "\x80я\xD0"},  // stray bytes and a cut sequence stay
    };
    for (const Случай& сл : случаи) {
        EXPECT_EQ(свернуть(сл.текст), сл.итог) << сл.текст;
        EXPECT_EQ(свернуть(сл.текст).size(), сл.текст.size()) << сл.текст;
    }
}

TEST(Число_совпадений, по_всем_строкам_без_наложений) {
    const Тексты строки = {"Ёлка у ели", "ааа", "", "ЕЛЬ"};
    EXPECT_EQ(число_совпадений(строки, "ел"), 3);
    EXPECT_EQ(число_совпадений(строки, "аа"), 1);
    EXPECT_EQ(число_совпадений(строки, "ель"), 1);
    EXPECT_EQ(число_совпадений(строки, ""), 0);
    EXPECT_EQ(число_совпадений(строки, "нет"), 0);
}
