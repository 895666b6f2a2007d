// The current folder and its history: the path functions, the stack texts
// with their cap, and what each navigation resets, keeps and requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state.h"
#include "browser/folder.h"
#include "tests/jobs_home.h"
#include "tests/slot_files.h"

namespace {

// A state whose jobs go to a closed port, in a private HOME; the last job is
// waited for so that nothing of the test still runs when HOME goes.
struct Браузер : ::testing::Test {
    Временный_дом дом;
    Состояние с;
    void SetUp() override {
        подготовить_папки();
        с.адрес = закрытый_адрес();
        с.токен = "t";
        с.экран = Экран::обзор;
    }
    void TearDown() override {
        if (с.ждём_список) {
            EXPECT_TRUE(дождаться_итога(Слот::список));
        }
    }
    std::string скрипт() const { return содержимое(путь_слота(Слот::список, "sh")); }
};

}  // namespace

TEST(Пути, внутри_выше_и_имя) {
    Состояние с;
    EXPECT_EQ(путь_внутри(с, "отчёт.txt"), "отчёт.txt");
    с.папка = "a/b";
    EXPECT_EQ(путь_внутри(с, "c"), "a/b/c");
    EXPECT_EQ(путь_внутри(с, "x/y.txt"), "a/b/x/y.txt");  // a search hit below the folder

    const std::vector<std::pair<std::string, std::string>> выше = {
        {"", ""}, {"a", ""}, {"a/b", "a"}, {"a/b/c", "a/b"}, {"a/", "a"}, {"/a", ""}};
    for (const auto& [путь, ожидаемое] : выше) EXPECT_EQ(папка_выше(путь), ожидаемое) << путь;

    const std::vector<std::pair<std::string, std::string>> имена = {
        {"", ""}, {"файл", "файл"}, {"a/b", "b"}, {"a/b/c.txt", "c.txt"}, {"a/", ""}};
    for (const auto& [путь, ожидаемое] : имена) EXPECT_EQ(имя_из_пути(путь), ожидаемое) << путь;
}

TEST(Стек, верх_и_без_верха) {
    struct Случай {
        std::string стек;
        int64_t начало;
        std::string верх;
        std::string остаток;
    };
    const std::vector<Случай> случаи = {
        {"", 0, "", ""},
        {"\n", 0, "", ""},                 // the root alone
        {"a\n", 0, "a", ""},
        {"\na\n", 1, "a", "\n"},           // root, then a
        {"a\n\n", 2, "", "a\n"},           // a, then the root
        {"\n\n", 1, "", "\n"},
        {"a\nb/c\n", 2, "b/c", "a\n"},
        {"папка\nпапка/вложенная\n", 11, "папка/вложенная", "папка\n"},
    };
    for (const auto& к : случаи) {
        EXPECT_EQ(начало_верха(к.стек), к.начало) << к.стек;
        EXPECT_EQ(верх_стека(к.стек), к.верх) << к.стек;
        EXPECT_EQ(без_верха(к.стек), к.остаток) << к.стек;
    }
}

TEST(Стек, предел_оставляет_целые_новые_строки) {
    // Lines of 10 bytes: "f" and 8 digits and LF. Line k ends at byte 10k + 9.
    auto строки = [](int с, int по) {
        std::string стек;
        for (int k = с; k < по; ++k) {
            std::string номер = std::to_string(k);
            стек += "f" + std::string(8 - номер.size(), '0') + номер + "\n";
        }
        return стек;
    };
    const std::string короткий = строки(0, 399) + "abcdefghi";  // 3999 bytes
    EXPECT_EQ(укоротить_стек(короткий), короткий);
    // At 4000 bytes the first line end at or after byte 2000 is that of line
    // 200 (byte 2009): lines 201 to 399 stay.
    EXPECT_EQ(укоротить_стек(строки(0, 400)), строки(201, 400));
    // A longer last line: the cut is still made at the first line end from 2000.
    const std::string длинный = строки(0, 250) + std::string(1600, 'x') + "\n";
    EXPECT_EQ(укоротить_стек(длинный), строки(201, 250) + std::string(1600, 'x') + "\n");
}

TEST_F(Браузер, история_вперёд_и_назад) {
    перейти(с, "a");
    перейти(с, "a/b");
    EXPECT_EQ(с.история_назад, "\na\n");
    EXPECT_EQ(с.история_вперёд, "");
    шаг_назад(с);
    EXPECT_EQ(с.папка, "a");
    EXPECT_EQ(с.история_назад, "\n");
    EXPECT_EQ(с.история_вперёд, "a/b\n");
    шаг_назад(с);
    EXPECT_EQ(с.папка, "");
    EXPECT_EQ(с.история_назад, "");
    EXPECT_EQ(с.история_вперёд, "a/b\na\n");
    шаг_вперёд(с);
    EXPECT_EQ(с.папка, "a");
    EXPECT_EQ(с.история_назад, "\n");
    EXPECT_EQ(с.история_вперёд, "a/b\n");
    перейти(с, "c");  // a new way from here forgets the way forward
    EXPECT_EQ(с.папка, "c");
    EXPECT_EQ(с.история_назад, "\na\n");
    EXPECT_EQ(с.история_вперёд, "");
    сбросить_историю(с);
    EXPECT_EQ(с.история_назад, "");
    EXPECT_EQ(с.история_вперёд, "");
}

TEST_F(Браузер, новая_папка_сбрасывает_вид_и_просит_список) {
    с.папка = "старая";
    с.страница = 2;
    с.всего_записей = 600;
    с.поиск = "";
    с.выбрано = 4;
    с.прокрутка = 3;
    с.вид_списка = true;
    с.ошибка_списка = "Нет связи с сервером";
    с.перерисовать = false;
    с.сортировка = Сортировка::размер_вверх;
    перейти(с, "документы/2024");
    EXPECT_EQ(с.папка, "документы/2024");
    EXPECT_EQ(с.страница, 0);
    EXPECT_EQ(с.всего_записей, 0);
    EXPECT_EQ(с.выбрано, -1);
    EXPECT_EQ(с.прокрутка, 0);
    EXPECT_FALSE(с.вид_списка);
    EXPECT_EQ(с.ошибка_списка, "");
    EXPECT_EQ(с.заголовок_папки, "/документы/2024");
    EXPECT_EQ(с.строка_статуса, "Подключено. Папка на сервере: /документы/2024");
    EXPECT_TRUE(с.перерисовать);
    EXPECT_EQ(с.сортировка, Сортировка::размер_вверх);  // the order is the user's, kept across folders
    EXPECT_TRUE(с.ждём_список);
    const std::string текст = скрипт();
    EXPECT_NE(текст.find("/api/файлы"), std::string::npos) << текст;
    EXPECT_NE(текст.find("'путь=документы/2024'"), std::string::npos) << текст;
    EXPECT_NE(текст.find("'стр=0'"), std::string::npos) << текст;
}

TEST_F(Браузер, новая_папка_забывает_поиск) {
    с.папка = "a";
    с.поиск = "отчёт";
    с.страница = 1;
    перейти(с, "a/b");
    EXPECT_EQ(с.поиск, "");
    EXPECT_EQ(с.заголовок_папки, "/a/b");
    EXPECT_NE(скрипт().find("/api/файлы"), std::string::npos);
}

TEST_F(Браузер, та_же_папка_перечитывается_без_истории) {
    с.папка = "a";
    с.страница = 2;
    с.всего_записей = 700;
    с.поиск = "отчёт";
    с.история_назад = "\n";
    с.история_вперёд = "a/b\n";
    с.выбрано = 5;
    перейти(с, "a");
    EXPECT_EQ(с.история_назад, "\n");
    EXPECT_EQ(с.история_вперёд, "a/b\n");
    EXPECT_EQ(с.страница, 2);
    EXPECT_EQ(с.всего_записей, 700);
    EXPECT_EQ(с.поиск, "отчёт");
    EXPECT_EQ(с.выбрано, -1);
    EXPECT_EQ(с.заголовок_папки, "Поиск «отчёт» в /a");
    EXPECT_TRUE(с.ждём_список);
    const std::string текст = скрипт();
    EXPECT_NE(текст.find("/api/поиск"), std::string::npos) << текст;
    EXPECT_NE(текст.find("'q=отчёт'"), std::string::npos) << текст;
}

TEST_F(Браузер, заголовок_режется_до_34_знаков) {
    const std::string сорок(40, 'a');
    перейти_без_истории(с, сорок);
    EXPECT_EQ(с.заголовок_папки, "/" + std::string(33, 'a') + "…");
    EXPECT_EQ(с.строка_статуса, "Подключено. Папка на сервере: /" + сорок);  // never cut
    с.поиск = "q";
    перейти_без_истории(с, сорок);
    EXPECT_EQ(с.заголовок_папки, "Поиск «q» в /" + std::string(21, 'a') + "…");
}

TEST_F(Браузер, пустая_история_ничего_не_делает) {
    с.папка = "a";
    с.выбрано = 3;
    с.вид_списка = true;
    с.перерисовать = false;
    шаг_назад(с);
    шаг_вперёд(с);
    EXPECT_EQ(с.папка, "a");
    EXPECT_EQ(с.выбрано, 3);
    EXPECT_TRUE(с.вид_списка);
    EXPECT_FALSE(с.перерисовать);
    EXPECT_FALSE(с.ждём_список);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "sh")));
}

TEST_F(Браузер, стек_назад_не_растёт_выше_предела) {
    // 300 visits of 20-byte paths: 6000 bytes pushed in all.
    std::vector<std::string> пути;
    for (int k = 0; k < 300; ++k) {
        std::string номер = std::to_string(k);
        пути.push_back("папка" + std::string(10 - номер.size(), '0') + номер);
    }
    for (const auto& путь : пути) перейти(с, путь);
    EXPECT_LT(с.история_назад.size(), 4000u);
    EXPECT_EQ(с.история_назад.back(), '\n');
    // Whole entries only, newest last and in order, ending with the folder
    // left last.
    std::vector<std::string> строки;
    std::string стек = с.история_назад;
    while (!стек.empty()) {
        строки.insert(строки.begin(), верх_стека(стек));
        стек = без_верха(стек);
    }
    ASSERT_FALSE(строки.empty());
    EXPECT_EQ(строки.back(), пути[298]);
    const size_t первый = 299 - строки.size();
    for (size_t k = 0; k < строки.size(); ++k) EXPECT_EQ(строки[k], пути[первый + k]);
    // A step forward pushes onto the back stack and keeps it capped too.
    шаг_назад(с);
    шаг_вперёд(с);
    EXPECT_LT(с.история_назад.size(), 4000u);
    EXPECT_EQ(верх_стека(с.история_назад), пути[298]);
}
