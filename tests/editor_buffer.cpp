// The editor's buffer without a window: splitting text into lines, opening a
// downloaded copy (line ends, unreadable files), inserting typed and pasted
// text, Backspace and Delete across line joins and at the text's ends,
// placing the cursor, scrolling the view to it, and the status line.
//
// Each case is a row of a table: the lines and cursor before, the operation,
// the lines and cursor after. Columns are characters, so the tables hold
// Cyrillic text wherever a byte count would give a different answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/state.h"
#include "editor/buffer.h"
#include "tests/jobs_home.h"

namespace {

// Tail of the status line, joined to the line and character numbers in the показать_курсор test.
// The last test spells the same words out in full, so a new wording has to be entered there as
// well.
const std::string ПОДСКАЗКА = "   ·   Cmd/Ctrl+S — сохранить, Esc — закрыть";

// Sets only the advance of one monospace character, in thousandths of a pixel: 8000 stands for 8
// pixels. No window or renderer is opened, so a function tested with this canvas must work from
// that number alone.
Холст холст_с_шагом(int64_t шаг_моно) {
    Холст холст;
    холст.шаг_моно = шаг_моно;
    return холст;
}

// Both numbers count from 0, while the status line shows them plus one. знак counts characters, so
// after "ёж" it is 2 although the text takes four bytes.
struct Курсор {
    int64_t строка, знак;
};

// A state with the cursor there and a wanted column that no case has.
Состояние с_курсором(const Курсор& курсор) {
    Состояние с;
    с.строка_курсора = курсор.строка;
    с.знак_курсора = курсор.знак;
    // An edit that rewrites the wanted column leaves the case's final column here, and one that
    // does not leaves 99, so the two outcomes can be told apart.
    с.желаемый_знак = 99;
    return с;
}

}  // namespace

// --- splitting ---------------------------------------------------------------

TEST(Разрезать_на_строки, по_переводам_строк_до_нуля) {
    // текст is the input, crlf the flag passed along with it, and строки the lines expected back.
    struct Случай {
        std::string текст;
        int64_t crlf;
        Тексты строки;
    };
    // Up to the first zero byte there is one more line than there are line feeds, so "" gives one
    // empty line and "a\nb\n" gives three. The two rows with a zero byte pass an explicit length,
    // because a std::string built from a plain literal would stop at that byte and the text after
    // it would never reach the function.
    const std::vector<Случай> случаи = {
        {"", 0, {""}},
        {"", 1, {""}},
        {"a\nb\n", 0, {"a", "b", ""}},
        {"\n\n", 0, {"", "", ""}},
        {"a\r\nb\r\n", 1, {"a", "b", ""}},
        {"a\r\nb", 0, {"a\r", "b"}},        // without the flag every CR stays
        {"a\r\r\n", 1, {"a\r", ""}},        // only the line's final CR goes
        {"\r\n\r\n", 1, {"", "", ""}},
        {"a\rb\nc", 1, {"a\rb", "c"}},      // a CR inside a line stays
        {"ab\r", 1, {"ab\r"}},              // the last line has no line end to drop
        {"ёж\r\nк", 1, {"ёж", "к"}},
        {std::string("a\nb\0c\nd", 7), 0, {"a", "b"}},
        {std::string("\0a\n", 3), 0, {""}},
    };
    for (const Случай& сл : случаи) {
        // Starts with old lines in the vector, so a result that was appended instead of replacing
        // them would fail.
        Тексты строки = {"старая", "строка"};
        разрезать_на_строки(сл.текст, строки, сл.crlf);
        // PrintToString writes CR, LF and zero bytes as escapes; printed raw they would garble the
        // failure message.
        EXPECT_EQ(строки, сл.строки) << testing::PrintToString(сл.текст) << " crlf " << сл.crlf;
    }
}

// One space for each tab keeps the number of characters: the first sample has six before and six
// after, so a column in the text is the same column in the result.
TEST(Табы_в_пробелы, каждый_таб_один_пробел) {
    EXPECT_EQ(табы_в_пробелы("\ta\t\tб\t"), " a  б ");
    EXPECT_EQ(табы_в_пробелы("без табов ёж"), "без табов ёж");
}

// --- opening --------------------------------------------------------------------

TEST(Открыть_редактор, концы_строк_и_сброс_полей) {
    // байты go to disk as they are; строки and crlf are what the editor should make of them. The
    // flag is not given to the function here but worked out from the file's own line ends.
    struct Случай {
        std::string байты;
        Тексты строки;
        bool crlf;
    };
    // A CR directly before a line feed turns the flag on for the whole file, and then each line
    // drops its final CR. In "a\rb\nc\r" no CR stands before a line feed, so the flag stays off
    // and both CRs remain text. The tab row shows that opening leaves tabs in the buffer.
    const std::vector<Случай> случаи = {
        {"", {""}, false},
        {"a\nb\n", {"a", "b", ""}, false},
        {"a\r\nb\r\n", {"a", "b", ""}, true},
        {"a\rb\nc\r", {"a\rb", "c\r"}, false},         // stray CRs of an LF file are text
        {"x\r\ny\nz\r\n", {"x", "y", "z", ""}, true},  // mixed: one pair is enough
        {"\r\n", {"", ""}, true},
        {"строка\tс табом", {"строка\tс табом"}, false},
    };
    Временный_дом дом;
    const std::string путь = дом.путь + "/копия.txt";
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(testing::PrintToString(сл.байты));
        записать(путь, сл.байты);
        // Left over from an earlier file: all of them start again at 0.
        int64_t Состояние::* const поля[] = {
            &Состояние::строка_курсора, &Состояние::знак_курсора, &Состояние::желаемый_знак,
            &Состояние::верх_правки,    &Состояние::лево_правки};
        // Member pointers let the loop that dirties the fields and the loop that checks them walk
        // the same lists, so a field added to a list is covered by both.
        bool Состояние::* const флаги[] = {&Состояние::изменено};
        Состояние с;
        с.экран = Экран::обзор;
        for (int64_t Состояние::* const поле : поля) с.*поле = 1;
        for (bool Состояние::* const флаг : флаги) с.*флаг = true;
        с.идёт_сохранение = true;
        // Set to the opposite of the expected value, so each row proves that opening writes the
        // flag, whether it has to turn it on or off.
        с.возврат_каретки = !сл.crlf;
        с.сообщение = "Скачиваю…";
        с.строка_статуса = "Подключено. Папка на сервере: /docs";
        Тексты строки = {"от прошлого файла"};
        открыть_редактор(с, строки, путь);
        EXPECT_EQ(строки, сл.строки);
        EXPECT_EQ(с.возврат_каретки, сл.crlf);
        EXPECT_EQ(с.копия_правки, путь);
        EXPECT_EQ(с.экран, Экран::правка);
        for (int64_t Состояние::* const поле : поля) EXPECT_EQ(с.*поле, 0);
        for (bool Состояние::* const флаг : флаги) EXPECT_FALSE(с.*флаг);
        // A save of the earlier file still in flight ends as that save.
        EXPECT_TRUE(с.идёт_сохранение);
        EXPECT_EQ(с.сообщение, "");
        EXPECT_TRUE(с.перерисовать);
        // The browser's line stays until the first event refreshes it.
        EXPECT_EQ(с.строка_статуса, "Подключено. Папка на сервере: /docs");
    }
}

TEST(Открыть_редактор, нечитаемый_файл_ничего_не_меняет) {
    Временный_дом дом;
    // A directory with a file's name is the second kind of failure: on Linux it can be opened for
    // reading and the error comes only with the first read, whereas the missing file fails at the
    // open.
    std::filesystem::create_directories(дом.путь + "/папка.txt");
    for (const std::string& путь : {дом.путь + "/нет-такого.txt", дом.путь + "/папка.txt"}) {
        SCOPED_TRACE(путь);
        Состояние с;
        с.экран = Экран::обзор;
        // The path and the flag start with values other than their empty or false ones, so a
        // failed opening that cleared them would show.
        с.копия_правки = "/прежняя";
        с.возврат_каретки = true;
        Тексты строки;
        открыть_редактор(с, строки, путь);
        EXPECT_EQ(с.сообщение, "Не удалось открыть скачанный файл");
        EXPECT_EQ(с.экран, Экран::обзор);
        EXPECT_TRUE(строки.empty());
        EXPECT_EQ(с.копия_правки, "/прежняя");
        EXPECT_TRUE(с.возврат_каретки);
    }
}

// --- editing ----------------------------------------------------------------------

TEST(Вставить_в_правку, набор_вставка_и_фильтр) {
    // до and курсор are the state before the insertion, после and итог the state after it;
    // изменено is the expected mark of unsaved changes.
    struct Случай {
        const char* что;
        Тексты до;
        Курсор курсор;
        std::string текст;
        Тексты после;
        Курсор итог;
        bool изменено;
    };
    const std::vector<Случай> случаи = {
        {"typed Cyrillic", {"ab"}, {0, 1}, "ёж", {"aёжb"}, {0, 3}, true},
        {"columns are characters", {"привет"}, {0, 3}, "X", {"приXвет"}, {0, 4}, true},
        {"at the end", {"ab"}, {0, 2}, "c", {"abc"}, {0, 3}, true},
        {"Return splits", {"abc"}, {0, 1}, "\n", {"a", "bc"}, {1, 0}, true},
        {"Return at the start", {"abc"}, {0, 0}, "\n", {"", "abc"}, {1, 0}, true},
        {"three lines into the middle",
         {"до", "abcd", "после"}, {1, 2}, "X\nYY\nZZZ",
         {"до", "abX", "YY", "ZZZcd", "после"}, {3, 3}, true},
        {"paste ending in a line feed", {"ab"}, {0, 1}, "1\n2\n", {"a1", "2", "b"}, {2, 0}, true},
        {"CR LF paste keeps no CR", {""}, {0, 0}, "1\r\n2\r\n", {"1", "2", ""}, {2, 0}, true},
        {"control bytes dropped, tab and DEL kept",
         {""}, {0, 0}, "a\x01\x1b\rb\x7f\tc", {"ab\x7f\tc"}, {0, 5}, true},
        {"Cyrillic paste counts characters", {"ab"}, {0, 1}, "ёж\nжук", {"aёж", "жукb"}, {1, 3}, true},
        {"only control bytes still count as a change", {"ab"}, {0, 1}, "\x02", {"ab"}, {0, 1}, true},
        {"empty text changes nothing", {"ab"}, {0, 1}, "", {"ab"}, {0, 1}, false},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        Состояние с = с_курсором(сл.курсор);
        Тексты строки = сл.до;
        вставить_в_правку(с, строки, сл.текст);
        EXPECT_EQ(строки, сл.после);
        EXPECT_EQ(с.строка_курсора, сл.итог.строка);
        EXPECT_EQ(с.знак_курсора, сл.итог.знак);
        EXPECT_EQ(с.изменено, сл.изменено);
        // The wanted column follows the cursor after an insertion; empty text leaves the 99 from
        // с_курсором in place.
        EXPECT_EQ(с.желаемый_знак, сл.изменено ? сл.итог.знак : 99);
    }
}

TEST(Удалить, назад_и_вперёд_через_стыки_и_на_краях) {
    // назад chooses between удалить_назад and удалить_вперёд. изменено_до is the mark before the
    // key, needed to show that a key with nothing to remove neither sets nor clears it.
    struct Случай {
        const char* что;
        bool назад;
        Тексты до;
        Курсор курсор;
        bool изменено_до;
        Тексты после;
        Курсор итог;
        bool изменено;
    };
    // Joining upwards puts the cursor at the old length of the line above, in characters: "ёж"
    // gives column 2, not 4. Joining with Delete leaves the cursor where it was. The literals with
    // \x80 are split in two because a and b are hex digits, and an unbroken "\x80ab" would be read
    // as one long escape.
    const std::vector<Случай> случаи = {
        {"Backspace in a line", true, {"abc"}, {0, 2}, false, {"ac"}, {0, 1}, true},
        {"Backspace takes both bytes", true, {"жук"}, {0, 1}, false, {"ук"}, {0, 0}, true},
        {"Backspace joins with the line above", true, {"ёж", "xy", "z"}, {1, 0}, false,
         {"ёжxy", "z"}, {0, 2}, true},
        {"Backspace at the very start", true, {"ab", "cd"}, {0, 0}, false, {"ab", "cd"}, {0, 0}, false},
        {"Backspace at the very start keeps a mark", true, {"ab"}, {0, 0}, true, {"ab"}, {0, 0}, true},
        {"Delete in a line", false, {"abc"}, {0, 1}, false, {"ac"}, {0, 1}, true},
        {"Delete takes both bytes", false, {"ёж"}, {0, 0}, false, {"ж"}, {0, 0}, true},
        {"Delete joins the next line", false, {"ab", "жук", "z"}, {0, 2}, false,
         {"abжук", "z"}, {0, 2}, true},
        {"Delete at the very end", false, {"ab", "cd"}, {1, 2}, false, {"ab", "cd"}, {1, 2}, false},
        {"Delete at the very end keeps a mark", false, {""}, {0, 0}, true, {""}, {0, 0}, true},
        // Continuation bytes that start a line have no lead byte to go with:
        // they are a character of their own, which both keys remove.
        {"Delete takes stray bytes at a line's start", false, {"\x80\x80" "ab"}, {0, 0}, false, {"ab"},
         {0, 0}, true},
        {"Backspace takes them after them", true, {"\x80\x80" "ab"}, {0, 1}, false, {"ab"}, {0, 0}, true},
        {"Backspace after the letter behind them", true, {"\x80\x80" "ab"}, {0, 2}, false,
         {"\x80\x80" "b"}, {0, 1}, true},
        {"joined, they belong to the letter before", true, {"x", "\x80\x80" "ab"}, {1, 0}, false,
         {"x\x80\x80" "ab"}, {0, 1}, true},
    };
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        Состояние с = с_курсором(сл.курсор);
        с.изменено = сл.изменено_до;
        Тексты строки = сл.до;
        if (сл.назад) удалить_назад(с, строки);
        else удалить_вперёд(с, строки);
        EXPECT_EQ(строки, сл.после);
        EXPECT_EQ(с.строка_курсора, сл.итог.строка);
        EXPECT_EQ(с.знак_курсора, сл.итог.знак);
        // Unlike an insertion of empty text, both keys set the wanted column even at the ends of
        // the text, where nothing is removed.
        EXPECT_EQ(с.желаемый_знак, сл.итог.знак);
        EXPECT_EQ(с.изменено, сл.изменено);
    }
}

TEST(Курсор_в, строка_и_знак_в_пределах) {
    const Тексты строки = {"abc", "", "ёжик"};
    struct Случай {
        // куда is the place asked for, итог the place the cursor ends up at.
        Курсор куда, итог;
    };
    const std::vector<Случай> случаи = {
        {{0, 2}, {0, 2}},  {{-5, 2}, {0, 2}}, {{9, 9}, {2, 4}},
        {{1, 3}, {1, 0}},  {{2, -1}, {2, 0}}, {{2, 100000000}, {2, 4}},
    };
    for (const Случай& сл : случаи) {
        Состояние с;
        с.желаемый_знак = 77;
        курсор_в(с, строки, сл.куда.строка, сл.куда.знак);
        EXPECT_EQ(с.строка_курсора, сл.итог.строка) << сл.куда.строка << "," << сл.куда.знак;
        EXPECT_EQ(с.знак_курсора, сл.итог.знак) << сл.куда.строка << "," << сл.куда.знак;
        // Placing the cursor leaves the wanted column alone, so a caller that wants it to follow
        // has to set it itself.
        EXPECT_EQ(с.желаемый_знак, 77);
    }
}

// --- the view -----------------------------------------------------------------------

TEST(Вид_правки, строк_и_столбцов_на_экране) {
    // The scrolling table below is worked out from these 29 rows, so a change in their number
    // changes its expected tops too.
    EXPECT_EQ(видимых_ред(), 29);
    struct Случай {
        int64_t шаг, столбцов;
    };
    // (586 − 52) × 1000 ÷ шаг_моно, truncated; 60 without an advance.
    const std::vector<Случай> случаи = {{8000, 66}, {7000, 76}, {534000, 1}, {1, 534000},
                                        {0, 60},    {-5, 60}};
    // An advance of 8000 gives 534000 ÷ 8000 = 66.75, hence 66 whole columns. Zero and negative
    // advances take the fixed 60 and so never reach the division.
    for (const Случай& сл : случаи)
        EXPECT_EQ(знаков_в_ширину(холст_с_шагом(сл.шаг)), сл.столбцов) << сл.шаг;
}

TEST(Показать_курсор, прокрутка_к_курсору) {
    // верх and лево are the first visible line and column before the call; the fields ending in
    // _после are the same two after it.
    struct Случай {
        const char* что;
        Курсор курсор;
        int64_t верх, лево;
        Курсор итог;
        int64_t верх_после, лево_после;
    };
    // 100 lines of 200 characters; 29 rows and, at an advance of 8000, 66 columns.
    const std::vector<Случай> случаи = {
        {"last visible row", {28, 0}, 0, 0, {28, 0}, 0, 0},
        {"one row below", {29, 0}, 0, 0, {29, 0}, 1, 0},
        {"above the view", {5, 0}, 10, 0, {5, 0}, 5, 0},
        {"line below 0", {-3, 0}, 10, 0, {0, 0}, 0, 0},
        {"line past the end", {150, 0}, 0, 0, {99, 0}, 71, 0},
        {"last visible column", {0, 65}, 0, 0, {0, 65}, 0, 0},
        {"one column right", {0, 66}, 0, 0, {0, 66}, 0, 1},
        {"left of the view", {0, 3}, 0, 10, {0, 3}, 0, 3},
        {"far right", {0, 200}, 0, 0, {0, 200}, 0, 135},
        {"negative left is undone", {0, 0}, 0, -4, {0, 0}, 0, 0},
    };
    // With 200 characters to a line the cursor may stand at column 200, after the last one, which
    // the "far right" row uses.
    const Тексты строки(100, std::string(200, 'x'));
    const Холст холст = холст_с_шагом(8000);
    for (const Случай& сл : случаи) {
        SCOPED_TRACE(сл.что);
        Состояние с;
        с.строка_курсора = сл.курсор.строка;
        с.знак_курсора = сл.курсор.знак;
        с.верх_правки = сл.верх;
        с.лево_правки = сл.лево;
        показать_курсор(холст, с, строки);
        EXPECT_EQ(с.строка_курсора, сл.итог.строка);
        EXPECT_EQ(с.знак_курсора, сл.итог.знак);
        EXPECT_EQ(с.верх_правки, сл.верх_после);
        EXPECT_EQ(с.лево_правки, сл.лево_после);
        EXPECT_EQ(с.строка_статуса, "Строка " + std::to_string(сл.итог.строка + 1) +
                                         " из 100, знак " + std::to_string(сл.итог.знак + 1) +
                                         ПОДСКАЗКА);
    }
}

TEST(Покой_редактора, строка_статуса) {
    Временный_дом дом;
    записать(дом.путь + "/пусто.txt", "");
    Состояние с;
    Тексты строки;
    открыть_редактор(с, строки, дом.путь + "/пусто.txt");
    // Opening the file has already asked for a redraw; clearing the flag makes the check below
    // speak for показать_курсор alone.
    с.перерисовать = false;
    показать_курсор(холст_с_шагом(8000), с, строки);
    EXPECT_EQ(с.строка_статуса,
              "Строка 1 из 1, знак 1   ·   Cmd/Ctrl+S — сохранить, Esc — закрыть");
    EXPECT_TRUE(с.перерисовать);

    // Lines and cursor are changed directly, which leaves the status line at its old text until
    // покой_редактора builds it anew from the state. Column 4 is the end of "ёжик", shown as
    // character 5.
    строки = {"a", "", "ёжик"};
    с.строка_курсора = 2;
    с.знак_курсора = 4;
    покой_редактора(с, строки);
    EXPECT_EQ(с.строка_статуса,
              "Строка 3 из 3, знак 5   ·   Cmd/Ctrl+S — сохранить, Esc — закрыть");
}
