// Browser input through whole frames: every control's edges at the click
// table's own figures, the page arrows' conditions (a search's pages too),
// the sort cycle, row picking and the double click counted in frames, the
// wheel's bounds, the keys that select (the page keys turning pages at the
// ends), open, walk the history and open the dialogs, typed letters jumping
// to a name, opening a row by its kind, the edit size limit and the dialogs
// opened on the selected entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "browser/dialogs.h"
#include "browser/input.h"
#include "browser/list_view.h"
#include "browser/run_question.h"
#include "replies/listing.h"
#include "tests/input_events.h"

namespace {

class Браузер : public СобытияНаХолсте {
protected:
    void SetUp() override {
        СобытияНаХолсте::SetUp();
        на_браузере("a/b");  // so row 0 is ".."
        // Rows: 0 "..", 1 docs/, 2 фото/, 3 readme.txt, 4 setup.sh
        добавить_запись(записи, "docs", 1, 0, 1700000000);
        добавить_запись(записи, "фото", 1, 0, 1700000000);
        добавить_запись(записи, "readme.txt", 0, 120, 1700000000);
        добавить_запись(записи, "setup.sh", 0, 4096, 1700000000);
    }
    // A page of n files (root folder, so no ".." row).
    void файлов(int n) {
        с.папка = "";
        записи.clear();
        for (int i = 0; i < n; ++i)
            добавить_запись(записи, "f" + std::to_string(i), 0, 1, 0);
    }
};

// --- controls -----------------------------------------------------------------

struct Элемент {
    const char* что;
    Область о;  // the figures of the click table
    std::function<void(Состояние&)> подготовить;  // on top of the common state
    std::function<bool(const Состояние&)> сработал;
    bool список = false;      // it requests a listing (slot 1)
    bool скачивание = false;  // it starts a download (slot 3)
};

void ничего(Состояние&) {}
void выбрать_файл(Состояние& с) { с.выбрано = 3; }  // readme.txt, 120 bytes

// In a state where every control of the header, title bar, toolbar and
// selection panel has something to do, each reacts on its four corner pixels
// and not one pixel outside any of its sides.
TEST_F(Браузер, края_каждого_элемента) {
    const std::vector<Элемент> элементы = {
        {"«", {232, 42, 26, 22}, ничего, [](const Состояние& с) { return с.страница == 0; }, true},
        {"»", {326, 42, 26, 22}, ничего, [](const Состояние& с) { return с.страница == 2; }, true},
        {"<", {8, 42, 26, 22}, ничего, [](const Состояние& с) { return с.папка == "назад"; }, true},
        {">", {38, 42, 26, 22}, ничего, [](const Состояние& с) { return с.папка == "вперёд"; }, true},
        {"Обновить", {432, 7, 84, 26}, ничего,
         [](const Состояние& с) {
             return с.папка == "a/b" && с.выбрано == -1 && с.страница == 1 && с.ждём_инфо &&
                    с.история_назад == "назад\n";
         },
         true},
        {"Выйти", {524, 7, 66, 26}, ничего,
         [](const Состояние& с) { return с.экран == Экран::вход && с.токен.empty(); }},
        {"+ Папка", {8, 70, 78, 22}, ничего,
         [](const Состояние& с) {
             return с.диалог == Диалог::папка && с.цель_диалога.empty() && с.текст_диалога.empty();
         }},
        {"Сбросить поиск", {92, 70, 118, 22}, [](Состояние& с) { с.поиск = "ёж"; },
         [](const Состояние& с) { return с.поиск.empty() && с.страница == 0 && с.выбрано == -1; },
         true},
        {"Найти", {92, 70, 70, 22}, ничего,
         [](const Состояние& с) { return с.диалог == Диалог::поиск && с.текст_диалога.empty(); }},
        {"sort", {250, 70, 100, 22}, ничего,
         [](const Состояние& с) { return с.сортировка == Сортировка::имя_вниз && с.страница == 0; }, true},
        {"Открыть", {8, 532, 80, 30}, ничего,
         [](const Состояние& с) { return с.папка == "a/b/фото"; }, true},
        {"Скачать", {8, 532, 80, 30}, выбрать_файл,
         [](const Состояние& с) { return с.скачиваемое == "readme.txt" && с.цель_скачивания == Цель_скачивания::сохранить; },
         false, true},
        {"Правка", {94, 532, 62, 30}, выбрать_файл,
         [](const Состояние& с) {
             return с.скачиваемое == "readme.txt" && с.цель_скачивания == Цель_скачивания::правка &&
                    с.путь_правки == "a/b/readme.txt";
         },
         false, true},
        {"Имя", {162, 532, 48, 30}, ничего,
         [](const Состояние& с) {
             return с.диалог == Диалог::имя && с.цель_диалога == "a/b/фото" && с.текст_диалога == "фото";
         }},
        {"Куда", {216, 532, 52, 30}, ничего,
         [](const Состояние& с) {
             return с.диалог == Диалог::куда && с.цель_диалога == "a/b/фото" && с.текст_диалога == "a/b/фото";
         }},
        {"Удалить", {274, 532, 66, 30}, ничего,
         [](const Состояние& с) { return с.диалог == Диалог::удалить_папку && с.цель_диалога == "a/b/фото"; }},
    };
    for (const Элемент& э : элементы) {
        const Область& о = э.о;
        const std::pair<int64_t, int64_t> внутри[] = {
            {о.x, о.y}, {о.x + о.w - 1, о.y}, {о.x, о.y + о.h - 1}, {о.x + о.w - 1, о.y + о.h - 1}};
        const std::pair<int64_t, int64_t> снаружи[] = {{о.x - 1, о.y + о.h / 2},
                                                       {о.x + о.w, о.y + о.h / 2},
                                                       {о.x + о.w / 2, о.y - 1},
                                                       {о.x + о.w / 2, о.y + о.h}};
        for (const bool попадание : {true, false}) {
            for (const auto& [x, y] : попадание ? внутри : снаружи) {
                SCOPED_TRACE(testing::Message() << э.что << " at " << x << "," << y);
                убрать_задание(Слот::скачивание);
                с.экран = Экран::обзор;
                с.токен = "секрет";
                с.папка = "a/b";
                с.вид_списка = true;
                с.выбрано = 2;  // фото/
                с.страница = 1;
                с.всего_записей = 600;
                с.сортировка = Сортировка::имя_вверх;
                с.поиск = "";
                с.диалог = Диалог::нет;
                с.ждём_инфо = false;
                с.идёт_скачивание = false;
                с.скачиваемое = "";
                с.цель_скачивания = Цель_скачивания{-1};
                с.история_назад = "назад\n";
                с.история_вперёд = "вперёд\n";
                э.подготовить(с);
                const int64_t выбрано = с.выбрано;
                std::remove(путь_слота(Слот::список, "sh").c_str());
                щелчок(int(x), int(y));
                шаг();
                EXPECT_EQ(э.сработал(с), попадание);
                if (!попадание) {
                    EXPECT_EQ(с.выбрано, выбрано);  // nothing selects a row out there either
                    EXPECT_EQ(с.экран, Экран::обзор);
                    EXPECT_EQ(с.диалог, Диалог::нет);
                }
                // (A refused job may already be accepted within the same
                // frame, so its script is the sign, not the flag.)
                EXPECT_EQ(есть_файл(путь_слота(Слот::список, "sh")), попадание && э.список);
                EXPECT_EQ(есть_файл(путь_слота(Слот::скачивание, "sh")), попадание && э.скачивание);
                с.ждём_список = false;
            }
        }
    }
}

// The selection panel's buttons on the ".." row, and "Правка" on a folder.
TEST_F(Браузер, кнопки_выбранного_без_записи_молчат) {
    struct Случай {
        const char* что;
        int64_t выбрано;
        int x, y;
    };
    const Случай случаи[] = {
        {"Открыть on ..", 0, 40, 545}, {"Правка on ..", 0, 120, 545}, {"Имя on ..", 0, 180, 545},
        {"Куда on ..", 0, 240, 545},   {"Удалить on ..", 0, 300, 545}, {"Правка on a folder", 1, 120, 545},
        {"Правка on a folder's bottom right", 2, 155, 561}, {"Удалить with none", -1, 300, 545},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        с.выбрано = к.выбрано;
        щелчок(к.x, к.y);
        шаг();
        EXPECT_EQ(с.папка, "a/b");
        EXPECT_EQ(с.диалог, Диалог::нет);
        EXPECT_EQ(с.выбрано, к.выбрано);
        EXPECT_FALSE(с.идёт_скачивание);
    }
    for (const Слот слот : {Слот::список, Слот::скачивание})
        EXPECT_FALSE(есть_файл(путь_слота(слот, "sh"))) << int64_t(слот);
}

TEST_F(Браузер, стрелки_страниц_по_условиям) {
    struct Случай {
        int64_t всего, страница;
        const Область* стрелка;
        int64_t страница_после;
    };
    const Случай случаи[] = {
        {600, 0, &ОБЛ_СЛЕДУЮЩАЯ, 1}, {600, 1, &ОБЛ_СЛЕДУЮЩАЯ, 2}, {600, 2, &ОБЛ_СЛЕДУЮЩАЯ, 2},
        {600, 0, &ОБЛ_ПРЕДЫДУЩАЯ, 0}, {600, 1, &ОБЛ_ПРЕДЫДУЩАЯ, 0}, {600, 2, &ОБЛ_ПРЕДЫДУЩАЯ, 1},
        {250, 0, &ОБЛ_СЛЕДУЮЩАЯ, 0}, {251, 0, &ОБЛ_СЛЕДУЮЩАЯ, 1}, {251, 1, &ОБЛ_СЛЕДУЮЩАЯ, 1},
        {500, 1, &ОБЛ_ПРЕДЫДУЩАЯ, 0}, {250, 1, &ОБЛ_ПРЕДЫДУЩАЯ, 1},  // one page: no arrow
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(testing::Message() << к.всего << " entries, page " << к.страница);
        с.всего_записей = к.всего;
        с.страница = к.страница;
        с.ждём_список = false;
        вне_опроса();
        щелчок(int(к.стрелка->x + 5), int(к.стрелка->y + 5));
        шаг();
        EXPECT_EQ(с.страница, к.страница_после);
        const bool загрузка = к.страница_после != к.страница;
        EXPECT_EQ(с.ждём_список, загрузка);
        if (загрузка) {  // the same folder keeps its total
            EXPECT_EQ(с.всего_записей, к.всего);
        }
        EXPECT_EQ(с.папка, "a/b");
        EXPECT_EQ(с.история_назад, "");  // paging is no history step
    }
}

TEST_F(Браузер, шесть_щелчков_по_сортировке_возвращают_к_имени) {
    for (int64_t i = 1; i <= 6; ++i) {
        с.страница = 2;
        с.всего_записей = 900;
        с.ждём_список = false;
        вне_опроса();
        щелчок(300, 80);
        шаг();
        EXPECT_EQ(с.сортировка, Сортировка{i % 6});
        EXPECT_EQ(с.страница, 0);
        EXPECT_TRUE(с.ждём_список);
        EXPECT_NE(содержимое(путь_слота(Слот::список, "sh")).find("сорт=" + std::to_string(i % 6)),
                  std::string::npos);
    }
}

// --- rows -------------------------------------------------------------------------

TEST_F(Браузер, щелчок_выбирает_строку_под_указателем) {
    struct Случай {
        int x, y;
        int64_t прокрутка;
        bool вид_списка;
        int64_t записей;
        int64_t выбрано;
    };
    const Случай случаи[] = {
        {0, 96, 0, true, 25, 0},      // top-left of the first row
        {353, 133, 0, true, 25, 0},   // its last pixel before the scroll bar
        {10, 134, 0, true, 25, 1},
        {354, 100, 0, true, 25, -1},  // the scroll bar
        {10, 95, 0, true, 25, -1},    // the toolbar's line
        {10, 475, 0, true, 25, 9},
        {10, 483, 0, true, 25, 10},   // the undrawn strip below the tenth row
        {10, 484, 0, true, 25, -1},
        {10, 96, 5, true, 25, 5},
        {10, 483, 15, true, 25, -1},  // row 25 does not exist
        {10, 210, 0, true, 3, -1},    // row 3 of a three-row page
        {10, 172, 0, true, 3, 2},
        {10, 100, 0, false, 25, -1},  // nothing is picked while the page loads
        {400, 100, 0, true, 25, -1},  // the server panel
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(testing::Message() << к.x << "," << к.y << " scroll " << к.прокрутка);
        файлов(int(к.записей));
        с.прокрутка = к.прокрутка;
        с.вид_списка = к.вид_списка;
        с.выбрано = -1;
        с.строка_щелчка = -1;
        щелчок(к.x, к.y);
        шаг();
        EXPECT_EQ(с.выбрано, к.выбрано);
        EXPECT_EQ(с.прокрутка, к.прокрутка);  // a click never scrolls
        EXPECT_EQ(с.строка_щелчка, к.выбрано);
        if (к.выбрано >= 0) {
            EXPECT_EQ(с.кадр_щелчка, с.кадр);
        }
    }
}

TEST_F(Браузер, выбранная_строка_рисуется_с_меткой) {
    щелчок(100, 96 + 38 + 10);  // row 1: docs/
    шаг();
    ASSERT_EQ(с.выбрано, 1);
    EXPECT_EQ(пиксель(холст.рендерер, 1, 96 + 38 + 2), Ц_СИНИЙ);
    EXPECT_EQ(пиксель(холст.рендерер, 1, 96 + 2), Ц_ФОН);  // the ".." row is not selected
    EXPECT_EQ(пиксель(холст.рендерер, 1, 96 + 76 + 2), Ц_ФОН);
}

TEST_F(Браузер, наведение_подсвечивает_строку) {
    движение(200, 96 + 76 + 3);  // over row 2
    шаг();
    EXPECT_EQ(пиксель(холст.рендерер, 200, 96 + 76 + 1), Ц_ПАНЕЛЬ);
    EXPECT_EQ(пиксель(холст.рендерер, 200, 96 + 38 + 1), Ц_ФОН);
}

// Two clicks on row 1 (docs/) k frames apart.
struct Двойной {
    int пауза;  // frames between the frames of the two clicks
    bool открывает;
};

class ДвойнойЩелчок : public Браузер, public testing::WithParamInterface<Двойной> {};

TEST_P(ДвойнойЩелчок, открывает_только_до_16_кадров) {
    const Двойной д = GetParam();
    щелчок(100, 96 + 38 + 5);
    шаг();
    const int64_t первый = с.кадр;
    EXPECT_EQ(с.выбрано, 1);
    шагов(д.пауза - 1);
    щелчок(100, 96 + 38 + 20);
    шаг();
    ASSERT_EQ(с.кадр - первый, д.пауза);
    if (д.открывает) {
        EXPECT_EQ(с.папка, "a/b/docs");
        EXPECT_EQ(с.история_назад, "a/b\n");
        EXPECT_EQ(с.выбрано, -1);
        EXPECT_EQ(с.строка_щелчка, -1);  // the next click starts afresh
        EXPECT_TRUE(с.ждём_список);
    } else {
        EXPECT_EQ(с.папка, "a/b");
        EXPECT_EQ(с.выбрано, 1);
        EXPECT_EQ(с.строка_щелчка, 1);
        EXPECT_EQ(с.кадр_щелчка, с.кадр);  // the second click starts a new pair
        EXPECT_FALSE(с.ждём_список);
    }
}

INSTANTIATE_TEST_SUITE_P(Паузы, ДвойнойЩелчок,
                         testing::Values(Двойной{1, true}, Двойной{15, true},
                                         Двойной{16, false}, Двойной{40, false}));

TEST_F(Браузер, двойной_щелчок_по_двум_точкам_вверх) {
    щелчок(50, 100);
    щелчок(60, 110);
    шаг();
    EXPECT_EQ(с.папка, "a");
    EXPECT_EQ(с.история_назад, "a/b\n");
}

TEST_F(Браузер, щелчки_по_разным_строкам_не_двойной) {
    щелчок(50, 96 + 38 + 5);  // row 1
    щелчок(50, 96 + 76 + 5);  // row 2
    шаг();
    EXPECT_EQ(с.папка, "a/b");
    EXPECT_EQ(с.выбрано, 2);
}

TEST_F(Браузер, двойной_щелчок_по_файлу_никуда_не_переходит) {
    щелчок(50, 96 + 114 + 5);  // row 3: readme.txt
    щелчок(50, 96 + 114 + 5);
    шаг();
    EXPECT_EQ(с.папка, "a/b");
    EXPECT_FALSE(с.ждём_список);
    EXPECT_EQ(с.строка_щелчка, -1);
}

// --- wheel --------------------------------------------------------------------------

TEST_F(Браузер, колесо_в_пределах) {
    struct Случай {
        int записей;
        int64_t прокрутка;
        int y;
        int64_t после;
    };
    const Случай случаи[] = {
        {25, 0, -3, 6},    // three notches towards the user: six rows down
        {25, 12, -3, 15},  // but the last row stays the tenth visible one
        {25, 15, -1, 15},
        {25, 1, 1, 0},     // never above the top
        {25, 6, 3, 0},
        {25, 9, 2, 5},
        {10, 0, -1, 0},    // ten rows all fit
        {11, 0, -1, 1},
        {3, 0, -5, 0},
        {0, 0, 4, 0},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(testing::Message() << к.записей << " rows from " << к.прокрутка << " by "
                                        << к.y);
        файлов(к.записей);
        с.прокрутка = к.прокрутка;
        движение(500, 300);  // the wheel works wherever the mouse is
        колесо(к.y);
        шаг();
        EXPECT_EQ(с.прокрутка, к.после);
    }
}

// While the next folder loads, the entries are still the page left behind;
// scrolling by them would leave the new, shorter page scrolled past its end,
// an empty list area with no message.
TEST_F(Браузер, колесо_не_листает_страницу_в_загрузке) {
    файлов(25);
    с.вид_списка = false;  // "Загружаю список…"
    с.ждём_список = true;
    колесо(-3);
    шаг();
    EXPECT_EQ(с.прокрутка, 0);
    положить_итог(Слот::список, "200",
                  R"({"всего":2,"записи":[{"имя":"новый.txt","размер":1},{"имя":"b","размер":2}]})");
    шагов(2);  // taken on frame 3 and drawn
    ASSERT_TRUE(с.вид_списка);
    EXPECT_EQ(с.прокрутка, 0);
    EXPECT_EQ(пиксель(холст.рендерер, 18, 106), 0x9DB4E8);  // the first row's file icon
}

// --- keys -----------------------------------------------------------------------------

// Up, Down, PageUp, PageDown, Home and End within one page.
TEST_F(Браузер, стрелки_вверх_вниз_выбирают) {
    struct Случай {
        const char* что;
        int записей;  // -1: the fixture's page below a folder, with its ".." row
        int64_t выбрано, прокрутка;
        SDL_Keycode ключ;
        int64_t выбрано_после, прокрутка_после;
    };
    const Случай случаи[] = {
        {"Down with none selects row 0", 5, -1, 0, SDLK_DOWN, 0, 0},
        {"Down with none selects the .. row", -1, -1, 0, SDLK_DOWN, 0, 0},
        {"an empty root selects nothing", 0, -1, 0, SDLK_DOWN, -1, 0},
        {"Up with none goes to the top", 20, -1, 7, SDLK_UP, -1, 0},
        {"Down on the last row stays", 5, 4, 0, SDLK_DOWN, 4, 0},
        {"Down from row 9 scrolls one", 20, 9, 0, SDLK_DOWN, 10, 1},
        {"Up inside the view keeps it", 20, 10, 5, SDLK_UP, 9, 5},
        {"Up above the view follows", 20, 5, 5, SDLK_UP, 4, 4},
        {"Up on row 0 stays", 20, 0, 0, SDLK_UP, 0, 0},
        {"a selection below the view is brought in", 30, 24, 0, SDLK_UP, 23, 14},
        {"PageDown with none: the screen's last row", 30, -1, 0, SDLK_PAGEDOWN, 9, 0},
        {"PageDown: ten rows on", 30, 0, 0, SDLK_PAGEDOWN, 10, 1},
        {"PageDown stops at the last row", 30, 25, 16, SDLK_PAGEDOWN, 29, 20},
        {"PageDown on a short page", 5, 1, 0, SDLK_PAGEDOWN, 4, 0},
        {"PageUp: ten rows back", 30, 25, 20, SDLK_PAGEUP, 15, 15},
        {"PageUp stops at the first row", 30, 5, 0, SDLK_PAGEUP, 0, 0},
        {"PageDown in an empty root does nothing", 0, -1, 0, SDLK_PAGEDOWN, -1, 0},
        {"Home: the first row", 30, 25, 20, SDLK_HOME, 0, 0},
        {"End: the last row", 30, 0, 0, SDLK_END, 29, 20},
        {"End in an empty root does nothing", 0, -1, 0, SDLK_END, -1, 0},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        if (к.записей >= 0) файлов(к.записей);
        с.выбрано = к.выбрано;
        с.прокрутка = к.прокрутка;
        клавиша(к.ключ);
        шаг();
        EXPECT_EQ(с.выбрано, к.выбрано_после);
        EXPECT_EQ(с.прокрутка, к.прокрутка_после);
        EXPECT_FALSE(с.ждём_список);  // within a page no page is turned
    }
    // While the page loads the arrows do nothing.
    с.вид_списка = false;
    с.выбрано = -1;
    клавиша(SDLK_DOWN);
    шаг();
    EXPECT_EQ(с.выбрано, -1);
}

TEST_F(Браузер, ввод_открывает_выбранную_папку_и_вверх) {
    с.выбрано = 2;
    вне_опроса();
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.папка, "a/b/фото");
    EXPECT_EQ(с.история_назад, "a/b\n");
    EXPECT_EQ(с.история_вперёд, "");
    EXPECT_TRUE(с.ждём_список);
    EXPECT_NE(содержимое(путь_слота(Слот::список, "sh")).find("путь=a/b/фото"), std::string::npos);

    с.папка = "a/b";
    с.история_назад = "";
    с.вид_списка = true;
    с.выбрано = 0;  // the ".." row
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.папка, "a");
    EXPECT_EQ(с.история_назад, "a/b\n");

    с.папка = "a/b";
    с.история_назад = "";
    с.выбрано = -1;  // nothing selected: nothing opens
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.папка, "a/b");
}

TEST_F(Браузер, забой_идёт_на_уровень_выше) {
    клавиша(SDLK_BACKSPACE);
    шаг();
    EXPECT_EQ(с.папка, "a");
    EXPECT_EQ(с.история_назад, "a/b\n");
    клавиша(SDLK_BACKSPACE);
    шаг();
    EXPECT_EQ(с.папка, "");
    EXPECT_EQ(с.история_назад, "a/b\na\n");
    с.ждём_список = false;
    клавиша(SDLK_BACKSPACE);  // the root has no parent
    шаг();
    EXPECT_EQ(с.папка, "");
    EXPECT_EQ(с.история_назад, "a/b\na\n");
    EXPECT_FALSE(с.ждём_список);
}

TEST_F(Браузер, история_только_с_alt_или_command) {
    struct Случай {
        SDL_Keycode ключ;
        Uint16 мод;
        const char* папка_после;
    };
    const Случай случаи[] = {
        {SDLK_LEFT, KMOD_LALT, "назад"},       {SDLK_LEFT, KMOD_RALT, "назад"},
        {SDLK_LEFTBRACKET, KMOD_LGUI, "назад"}, {SDLK_LEFT, KMOD_RGUI, "назад"},
        {SDLK_RIGHT, KMOD_LALT, "вперёд"},     {SDLK_RIGHTBRACKET, KMOD_RGUI, "вперёд"},
        {SDLK_LEFT, KMOD_NONE, "a/b"},         {SDLK_RIGHT, KMOD_NONE, "a/b"},
        {SDLK_LEFT, KMOD_LCTRL, "a/b"},        {SDLK_LEFTBRACKET, KMOD_LSHIFT, "a/b"},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(testing::Message() << к.ключ << " mod " << к.мод);
        с.папка = "a/b";
        с.история_назад = "назад\n";
        с.история_вперёд = "вперёд\n";
        клавиша(к.ключ, к.мод);
        шаг();
        EXPECT_EQ(с.папка, к.папка_после);
    }
    EXPECT_TRUE(мод_истории(KMOD_LALT | KMOD_LSHIFT));
    EXPECT_FALSE(мод_истории(KMOD_LCTRL | KMOD_RCTRL | KMOD_CAPS));
}

TEST_F(Браузер, f5_перечитывает_ту_же_страницу) {
    с.страница = 1;
    с.всего_записей = 600;
    с.сортировка = Сортировка::дата_вниз;
    с.выбрано = 3;
    с.прокрутка = 0;
    с.история_назад = "x\n";
    вне_опроса();
    клавиша(SDLK_F5);
    шаг();
    EXPECT_EQ(с.папка, "a/b");
    EXPECT_EQ(с.история_назад, "x\n");
    EXPECT_EQ(с.страница, 1);
    EXPECT_EQ(с.выбрано, -1);
    EXPECT_TRUE(с.ждём_список);
    EXPECT_TRUE(с.ждём_инфо);
    EXPECT_EQ(с.кадр_инфо, с.кадр);
    const std::string скрипт = содержимое(путь_слота(Слот::список, "sh"));
    EXPECT_NE(скрипт.find("стр=1"), std::string::npos);
    EXPECT_NE(скрипт.find("сорт=4"), std::string::npos);
}

// Typed letters jump to the next name that starts with them, whatever the
// case; letters typed together spell one start, and after a pause of more
// than 30 frames a letter starts afresh. Nothing is opened or reloaded.
TEST_F(Браузер, набранные_буквы_ведут_к_имени) {
    файлов(0);
    for (const char* имя : {"альфа", "Арбуз", "бета", "апрель", "Ёж"})
        добавить_запись(записи, имя, 0, 1, 0);
    struct Случай {
        const char* что;
        std::vector<const char*> буквы;  // typed within one frame
        int64_t пауза;                   // frames before them
        int64_t выбрано_после;
    };
    const Случай случаи[] = {
        {"a first letter, from the top", {"а"}, 0, 0},
        {"the same letter again: the next name with it", {"а"}, 0, 1},
        {"and again, past a name without it", {"а"}, 0, 3},
        {"the list wraps round", {"а"}, 0, 0},
        {"after a pause, a new start", {"Б"}, 40, 2},
        {"two letters: the name they start", {"а", "п"}, 40, 3},
        {"typed on: still that name", {"р"}, 0, 3},
        {"no name starts so: the selection stays", {"ы"}, 0, 3},
        {"ё and Ё alike", {"ё"}, 40, 4},
    };
    с.выбрано = -1;
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        с.кадр += к.пауза;
        for (const char* буква : к.буквы) текст(буква);
        шаг();
        EXPECT_EQ(с.выбрано, к.выбрано_после);
    }
    EXPECT_EQ(с.папка, "");
    EXPECT_FALSE(с.ждём_список);

    // A search hit's name is a path: its last part is what the row shows.
    файлов(0);
    с.поиск = "z";
    добавить_запись_поиска(записи, "d/zeta", 0, 1, 0);
    добавить_запись_поиска(записи, "z/alpha", 0, 1, 0);
    с.кадр += 40;
    текст("a");
    шаг();
    EXPECT_EQ(с.выбрано, 1);
    // While a page loads, letters do nothing.
    с.вид_списка = false;
    с.кадр += 40;
    текст("z");
    шаг();
    EXPECT_EQ(с.выбрано, 1);
}

// At the last row PageDown turns to the next page and selects its first
// entry (after the ".." row) once it is shown; at the first row PageUp turns
// back and selects the last. On the last page, or with one page, they stay.
TEST_F(Браузер, листание_переворачивает_страницы) {
    const auto страница_из = [&](int n) {
        записи.clear();
        for (int i = 0; i < n; ++i)
            добавить_запись(записи, "f" + std::to_string(i), 0, 1, 0);
    };
    страница_из(250);
    с.всего_записей = 600;
    с.выбрано = 250;  // the last row, below the ".." row
    вне_опроса();
    клавиша(SDLK_PAGEDOWN);
    шаг();
    EXPECT_EQ(с.страница, 1);
    EXPECT_TRUE(с.ждём_список);
    EXPECT_EQ(с.выбрано, -1);  // until the page comes
    с.вид_списка = true;          // the next page has come
    выбрать_ожидаемую(с, записи);
    EXPECT_EQ(с.выбрано, 1);
    EXPECT_EQ(с.прокрутка, 0);

    убрать_задание(Слот::список);
    с.ждём_список = false;
    с.выбрано = 0;
    вне_опроса();
    клавиша(SDLK_PAGEUP);
    шаг();
    EXPECT_EQ(с.страница, 0);
    EXPECT_TRUE(с.ждём_список);
    с.вид_списка = true;
    выбрать_ожидаемую(с, записи);
    EXPECT_EQ(с.выбрано, 250);
    EXPECT_EQ(с.прокрутка, 241);
    // Asked for once: a later listing selects nothing of itself.
    с.выбрано = -1;
    выбрать_ожидаемую(с, записи);
    EXPECT_EQ(с.выбрано, -1);

    const struct {
        int64_t всего, страница, выбрано;
        SDL_Keycode ключ;
    } на_месте[] = {{600, 2, 250, SDLK_PAGEDOWN}, {250, 0, 250, SDLK_PAGEDOWN},
                    {600, 0, 0, SDLK_PAGEUP}};
    for (const auto& к : на_месте) {
        SCOPED_TRACE(к.страница);
        убрать_задание(Слот::список);
        с.ждём_список = false;
        с.вид_списка = true;
        с.всего_записей = к.всего;
        с.страница = к.страница;
        с.выбрано = к.выбрано;
        клавиша(к.ключ);
        шаг();
        EXPECT_EQ(с.страница, к.страница);
        EXPECT_EQ(с.выбрано, к.выбрано);
        EXPECT_FALSE(с.ждём_список);
    }
}

// The search's page may lie past the folder's last one: the folder comes from page 0.
TEST_F(Браузер, escape_сбрасывает_поиск_на_первую_страницу) {
    с.поиск = "ёж";
    с.страница = 2;
    с.всего_записей = 900;
    с.выбрано = 1;
    вне_опроса();
    клавиша(SDLK_ESCAPE);
    шаг();
    EXPECT_EQ(с.поиск, "");
    EXPECT_EQ(с.страница, 0);
    EXPECT_EQ(с.папка, "a/b");
    EXPECT_EQ(с.история_назад, "");
    EXPECT_EQ(с.выбрано, -1);
    const std::string скрипт = содержимое(путь_слота(Слот::список, "sh"));
    EXPECT_NE(скрипт.find("/api/файлы"), std::string::npos);
    EXPECT_NE(скрипт.find("'стр=0'"), std::string::npos);

    // With no search shown Escape does nothing.
    std::remove(путь_слота(Слот::список, "sh").c_str());
    с.выбрано = 1;
    клавиша(SDLK_ESCAPE);
    шаг();
    EXPECT_EQ(с.выбрано, 1);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "sh")));
}

TEST_F(Браузер, клавиши_диалогов) {
    struct Случай {
        const char* что;
        SDL_Keycode ключ;
        Uint16 мод;
        int64_t выбрано;
        const char* поиск;
        int64_t диалог;
        const char* цель;
        const char* текст;
    };
    const Случай случаи[] = {
        {"F2 renames a file", SDLK_F2, KMOD_NONE, 3, "", 2, "a/b/readme.txt", "readme.txt"},
        {"F2 renames a folder", SDLK_F2, KMOD_NONE, 1, "", 2, "a/b/docs", "docs"},
        {"F2 with nothing selected", SDLK_F2, KMOD_NONE, -1, "", 0, "", ""},
        {"F2 on ..", SDLK_F2, KMOD_NONE, 0, "", 0, "", ""},
        {"Delete a file", SDLK_DELETE, KMOD_NONE, 3, "", 5, "a/b/readme.txt", ""},
        {"F3 a folder", SDLK_F3, KMOD_NONE, 2, "", 6, "a/b/фото", ""},
        {"Delete on ..", SDLK_DELETE, KMOD_NONE, 0, "", 0, "", ""},
        {"Ctrl+F with no search", SDLK_f, KMOD_LCTRL, -1, "", 4, "", ""},
        {"Ctrl+F keeps the query", SDLK_f, KMOD_RCTRL, 1, "ёж", 4, "", "ёж"},
        {"Cmd+F", SDLK_f, KMOD_LGUI, -1, "отчёт", 4, "", "отчёт"},
        {"plain F", SDLK_f, KMOD_NONE, -1, "ёж", 0, "", ""},
        {"Alt+F", SDLK_f, KMOD_LALT, -1, "", 0, "", ""},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        закрыть_диалог(с);
        с.выбрано = к.выбрано;
        с.поиск = к.поиск;
        клавиша(к.ключ, к.мод);
        шаг();
        EXPECT_EQ(с.диалог, Диалог{к.диалог});
        EXPECT_EQ(с.цель_диалога, к.цель);
        EXPECT_EQ(с.текст_диалога, к.текст);
    }
    EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "sh")));
}

TEST_F(Браузер, открыть_строку_по_виду) {
    // Rows 4 and 5 of this page: a program and an ordinary file.
    ASSERT_EQ(записи[3].вид, Вид_записи::программа);  // setup.sh
    открыть_строку(с, 4, записи);
    EXPECT_EQ(с.вопрос, "a/b/setup.sh");
    EXPECT_EQ(с.размер_вопроса, 4096);
    EXPECT_TRUE(с.перерисовать);
    EXPECT_FALSE(с.идёт_скачивание);
    EXPECT_EQ(с.размер_скачиваемого, 0);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::скачивание, "sh")));

    с.вопрос = "";
    открыть_строку(с, 3, записи);  // readme.txt
    EXPECT_EQ(с.вопрос, "");
    EXPECT_TRUE(с.идёт_скачивание);
    EXPECT_EQ(с.цель_скачивания, Цель_скачивания::открыть);
    EXPECT_EQ(с.скачиваемое, "readme.txt");
    EXPECT_EQ(с.размер_скачиваемого, 120);
    EXPECT_NE(содержимое(путь_слота(Слот::скачивание, "sh")).find("'путь=a/b/readme.txt'"), std::string::npos);

    // A search hit keeps its path below the folder; the cache takes its name.
    ASSERT_TRUE(шагать_пока_не([&] { return !с.идёт_скачивание; }));
    убрать_задание(Слот::скачивание);
    с.поиск = "отч";
    записи.clear();
    добавить_запись_поиска(записи, "глубже/отчёт.txt", 0, 7, 0);
    открыть_строку(с, 0, записи);  // no ".." row in a search
    EXPECT_TRUE(с.идёт_скачивание);
    EXPECT_EQ(с.скачиваемое, "отчёт.txt");
    EXPECT_NE(содержимое(путь_слота(Слот::скачивание, "sh")).find("'путь=a/b/глубже/отчёт.txt'"), std::string::npos);
}

// A double click on a program row asks instead of downloading.
TEST_F(Браузер, двойной_щелчок_по_программе_спрашивает) {
    щелчок(50, 96 + 152 + 5);  // row 4: setup.sh
    щелчок(50, 96 + 152 + 5);
    шаг();
    EXPECT_EQ(с.вопрос, "a/b/setup.sh");
    EXPECT_EQ(с.размер_вопроса, 4096);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::скачивание, "sh")));
}

// The question may open while a download runs: that download's total stays
// its own ("44,7 МБ из 51 Б" was the program's size).
TEST_F(Браузер, вопрос_во_время_скачивания_не_меняет_его_итог) {
    с.идёт_скачивание = true;
    с.скачиваемое = "фильм.mkv";
    с.размер_скачиваемого = 53477376;
    открыть_строку(с, 4, записи);  // setup.sh, 4096 bytes
    EXPECT_EQ(с.вопрос, "a/b/setup.sh");
    EXPECT_EQ(с.размер_скачиваемого, 53477376);
    EXPECT_EQ(с.скачиваемое, "фильм.mkv");
    // Answering it while the download runs is refused and changes nothing.
    событие_вопроса(с, событие_щелчка(100, 350));
    EXPECT_EQ(с.сообщение, "Уже идёт скачивание — дождись конца");
    EXPECT_EQ(с.размер_скачиваемого, 53477376);
    EXPECT_EQ(с.вопрос, "");
}

TEST_F(Браузер, правка_не_больше_512_кб) {
    добавить_запись(записи, "большой.txt", 0, 524289, 0);  // row 5
    добавить_запись(записи, "ровно.txt", 0, 524288, 0);    // row 6
    с.выбрано = 5;
    правка_выбранного(с, записи);
    EXPECT_EQ(с.сообщение, "Файл больше 512 КБ — править можно только небольшие, остальные скачай");
    EXPECT_FALSE(с.идёт_скачивание);
    EXPECT_FALSE(есть_файл(путь_слота(Слот::скачивание, "sh")));

    for (const int64_t выбрано : {-1, 0, 1, 7}) {  // none, "..", a folder, past the page
        с.выбрано = выбрано;
        правка_выбранного(с, записи);
        EXPECT_FALSE(с.идёт_скачивание) << выбрано;
    }
    EXPECT_FALSE(есть_файл(путь_слота(Слот::скачивание, "sh")));

    с.выбрано = 6;
    правка_выбранного(с, записи);
    EXPECT_TRUE(с.идёт_скачивание);
    EXPECT_EQ(с.цель_скачивания, Цель_скачивания::правка);
    EXPECT_EQ(с.скачиваемое, "ровно.txt");
    EXPECT_EQ(с.размер_скачиваемого, 524288);
    EXPECT_EQ(с.путь_правки, "a/b/ровно.txt");
    EXPECT_EQ(с.имя_правки, "ровно.txt");
}

TEST_F(Браузер, диалог_над_выбранным) {
    struct Случай {
        const char* что;
        const char* папка;
        const char* поиск;
        bool вид_списка;
        int64_t выбрано, действие;
        int64_t диалог;
        const char* цель;
        const char* текст;
    };
    const Случай случаи[] = {
        {"rename a folder", "a/b", "", true, 1, 2, 2, "a/b/docs", "docs"},
        {"move a file", "a/b", "", true, 3, 3, 3, "a/b/readme.txt", "a/b/readme.txt"},
        {"delete a file", "a/b", "", true, 3, 5, 5, "a/b/readme.txt", ""},
        {"delete a folder", "a/b", "", true, 2, 5, 6, "a/b/фото", ""},
        {"at the root, no .. row", "", "", true, 0, 2, 2, "docs", "docs"},
        {"in a search, no .. row", "a/b", "ёж", true, 0, 3, 3, "a/b/docs", "a/b/docs"},
        {"the .. row", "a/b", "", true, 0, 2, 0, "", ""},
        {"nothing selected", "a/b", "", true, -1, 5, 0, "", ""},
        {"past the page", "a/b", "", true, 5, 3, 0, "", ""},
        {"while the page loads", "a/b", "", false, 3, 2, 0, "", ""},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        закрыть_диалог(с);
        с.папка = к.папка;
        с.поиск = к.поиск;
        с.вид_списка = к.вид_списка;
        с.выбрано = к.выбрано;
        действие_над_выбранным(с, Диалог{к.действие}, записи);
        EXPECT_EQ(с.диалог, Диалог{к.диалог});
        EXPECT_EQ(с.цель_диалога, к.цель);
        EXPECT_EQ(с.текст_диалога, к.текст);
    }
    // A search hit's path lies below the folder searched.
    закрыть_диалог(с);
    записи.clear();
    добавить_запись_поиска(записи, "глубже/отчёт.txt", 0, 7, 0);
    с.поиск = "отч";
    с.папка = "a/b";
    с.вид_списка = true;
    с.выбрано = 0;
    действие_над_выбранным(с, Диалог::имя, записи);
    EXPECT_EQ(с.цель_диалога, "a/b/глубже/отчёт.txt");
    EXPECT_EQ(с.текст_диалога, "отчёт.txt");
}

// More than 250 hits: the arrows ask for the search's next page, the query
// first and the page after it.
TEST_F(Браузер, страницы_поиска_уходят_на_сервер) {
    с.поиск = "ёж";
    с.всего_записей = 600;
    вне_опроса();
    щелчок(330, 50);  // "»"
    шаг();
    EXPECT_EQ(с.страница, 1);
    EXPECT_EQ(с.поиск, "ёж");
    std::string скрипт = содержимое(путь_слота(Слот::список, "sh"));
    EXPECT_NE(скрипт.find("/api/поиск"), std::string::npos);
    EXPECT_NE(скрипт.find("--data-urlencode 'q=ёж' --data-urlencode 'стр=1'"), std::string::npos)
        << скрипт;

    с.ждём_список = false;
    с.всего_записей = 600;
    вне_опроса();
    щелчок(240, 50);  // "«"
    шаг();
    EXPECT_EQ(с.страница, 0);
    скрипт = содержимое(путь_слота(Слот::список, "sh"));
    EXPECT_NE(скрипт.find("--data-urlencode 'q=ёж' --data-urlencode 'стр=0'"), std::string::npos)
        << скрипт;
}

}  // namespace
