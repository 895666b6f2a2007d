// Editing a one-line field at a caret, as a table of keys on small fields:
// moving, deleting and inserting by whole UTF-8 characters, the ends, a
// caret left beyond a shrunk text, and select-all replacing the field.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/text_field.h"

namespace {

// Checks keyboard editing, insertion and the caret's byte position by running small fields through
// the toolkit's functions and comparing what comes back. Each table row pairs a starting field and
// an input with the whole field expected afterwards. Both loops compare through one equality
// helper and print the actual result through another. Rows are independent, since each call starts
// from its own row's field.
struct Клавиша_поля {
    const char* что;
    // The caret is held as the number of characters to its right, so Backspace leaves the count
    // alone ("ёж€" at 1 becomes "ё€" at 1), while Delete lowers it ("ё€ж" at 2 becomes "ёж" at 1).
    Поле_текста до;
    SDL_Keycode код;
    bool управляющая;
    Поле_текста после;
};

bool одинаковы(const Поле_текста& a, const Поле_текста& b) {
    // The selection flag has to be compared too: Right on a selected "ёж" changes nothing else, so
    // that row would pass even if the key were ignored.
    return a.текст == b.текст && a.после == b.после && a.выделено == b.выделено;
}

std::string показ(const Поле_текста& п) {
    return "«" + п.текст + "» " + std::to_string(п.после) + (п.выделено ? " selected" : "");
}

TEST(Поле_текста, клавиши_по_символам) {
    // "ёж€" is 2 + 2 + 3 bytes; "после" counts characters after the caret.
    const Клавиша_поля случаи[] = {
        {"Left steps over a two-byte letter", {"ёж", 0}, SDLK_LEFT, false, {"ёж", 1}},
        {"Left stops at the start", {"ёж", 2}, SDLK_LEFT, false, {"ёж", 2}},
        {"Right steps towards the end", {"ёж", 2}, SDLK_RIGHT, false, {"ёж", 1}},
        {"Right stops at the end", {"ёж", 0}, SDLK_RIGHT, false, {"ёж", 0}},
        {"Home", {"ёж€", 1}, SDLK_HOME, false, {"ёж€", 3}},
        {"End", {"ёж€", 3}, SDLK_END, false, {"ёж€", 0}},
        {"Backspace takes the letter before the caret", {"ёж€", 1}, SDLK_BACKSPACE, false,
         {"ё€", 1}},
        {"Backspace takes all three bytes of €", {"ё€", 0}, SDLK_BACKSPACE, false, {"ё", 0}},
        {"Backspace at the start does nothing", {"ёж", 2}, SDLK_BACKSPACE, false, {"ёж", 2}},
        {"Delete takes the letter after the caret", {"ё€ж", 2}, SDLK_DELETE, false, {"ёж", 1}},
        {"Delete at the end does nothing", {"ёж", 0}, SDLK_DELETE, false, {"ёж", 0}},
        {"a caret beyond a shrunk text counts as its start", {"ab", 9}, SDLK_DELETE, false,
         {"b", 1}},
        {"Ctrl+A selects the whole field", {"ёж", 1}, SDLK_a, true, {"ёж", 0, true}},
        {"plain A is typed text, not a key here", {"ёж", 1}, SDLK_a, false, {"ёж", 1}},
        {"an empty field has nothing to select", {"", 0}, SDLK_a, true, {"", 0}},
        {"Backspace empties a selected field", {"ёж", 0, true}, SDLK_BACKSPACE, false, {"", 0}},
        {"Delete empties a selected field", {"ёж", 0, true}, SDLK_DELETE, false, {"", 0}},
        {"Left ends the selection at the start", {"ёж", 0, true}, SDLK_LEFT, false, {"ёж", 2}},
        {"Right ends it at the end", {"ёж", 0, true}, SDLK_RIGHT, false, {"ёж", 0}},
        {"another key changes nothing", {"ёж", 1, true}, SDLK_F5, false, {"ёж", 1, true}},
    };
    for (const Клавиша_поля& к : случаи) {
        const Поле_текста итог = после_клавиши(к.до, к.код, к.управляющая);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure; the row's label
        // tells which one broke.
        EXPECT_TRUE(одинаковы(итог, к.после)) << к.что << ": " << показ(итог);
    }
}

TEST(Поле_текста, вставка_в_курсор_или_вместо_выделенного) {
    const struct {
        Поле_текста до;
        const char* вставка;
        Поле_текста после;
    } случаи[] = {
        {{"аб", 1}, "Ж", {"аЖб", 1}},    // the caret stays after what was put in
        {{"аб", 0}, "вг", {"абвг", 0}},
        {{"аб", 2}, "x", {"xаб", 2}},
        {{"аб", 0, true}, "новое", {"новое", 0}},
        {{"аб", 0, true}, "", {"", 0}},  // an empty paste still replaces
    };
    for (const auto& к : случаи) {
        // Without a selection the expected count stays as it was, because insertion leaves the
        // characters right of the caret untouched.
        const Поле_текста итог = вставить_в_курсор(к.до, к.вставка);
        EXPECT_TRUE(одинаковы(итог, к.после)) << показ(к.до) << " + " << к.вставка << ": "
                                               << показ(итог);
    }
    // One character follows the caret, so the offset is the two letters before it, 2 + 2 = 4
    // bytes.
    EXPECT_EQ(байт_курсора(Поле_текста{"ёж€", 1}), 4);
    // Seven exceeds the three characters present, so the caret counts as standing at the start,
    // byte 0.
    EXPECT_EQ(байт_курсора(Поле_текста{"ёж€", 7}), 0);
}

}  // namespace
