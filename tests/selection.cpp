// Marking several entries through whole frames: Ctrl and Shift clicks and
// Ctrl+A against the plain click, the keys that end the marks, the marks
// kept by path across a reload and dropped on another listing, the marked
// rows, panel and status bar as drawn, and the two questions about them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "browser/actions.h"
#include "browser/dialogs.h"
#include "browser/list_view.h"
#include "browser/selection.h"
#include "replies/listing.h"
#include "tests/input_events.h"
#include "tests/screen_text.h"
#include "tests/slot_files.h"

namespace {

class Отметки_строк : public СобытияНаХолсте {
protected:
    void SetUp() override {
        СобытияНаХолсте::SetUp();
        на_браузере("a/b");  // so row 0 is ".."
        // Rows 1 to 5 after the ".." row; the folders' listed size is 0.
        const std::pair<const char*, int64_t> страница[] = {
            {"docs", -1}, {"фото", -1}, {"readme.txt", 120}, {"setup.sh", 4096}, {"z.bin", 1 << 20}};
        for (const auto& [имя, размер] : страница)
            добавить_запись(записи, имя, размер < 0 ? 1 : 0, размер < 0 ? 0 : размер, 1700000000);
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        СобытияНаХолсте::TearDown();
    }
    // A click on the row with these modifiers held, and the frame that takes it.
    void щёлкнуть(int64_t строка, SDL_Keymod мод = KMOD_NONE) {
        SDL_SetModState(мод);
        щелчок(100, int(СПИСОК_ВЕРХ + СТРОКА_ВЫС * строка + 10));
        шаг();
        SDL_SetModState(KMOD_NONE);
    }
    std::vector<std::string> отмечены() const {
        std::vector<std::string> пути;
        for (const Отмеченная& о : с.отметки.записи) пути.push_back(о.путь);
        return пути;
    }
};

using Пути = std::vector<std::string>;

// --- marking --------------------------------------------------------------------

struct Щелчок {
    int64_t строка;
    SDL_Keymod мод;
};

struct Случай_отметок {
    const char* что;
    std::vector<Щелчок> щелчки;
    Пути отмечены;
    int64_t выбрано;
};

TEST_F(Отметки_строк, щелчки_с_ctrl_и_shift) {
    const Случай_отметок случаи[] = {
        {"Ctrl adds to the row selected", {{1, KMOD_NONE}, {3, KMOD_LCTRL}}, {"a/b/docs", "a/b/readme.txt"}, 3},
        {"Cmd is Ctrl", {{1, KMOD_NONE}, {3, KMOD_LGUI}}, {"a/b/docs", "a/b/readme.txt"}, 3},
        {"Ctrl again takes it off: one left is a plain selection",
         {{1, KMOD_NONE}, {3, KMOD_LCTRL}, {3, KMOD_LCTRL}}, {}, 1},
        {"Ctrl on the only selected row selects nothing", {{1, KMOD_NONE}, {1, KMOD_LCTRL}}, {}, -1},
        {"Ctrl with nothing selected is one row", {{4, KMOD_LCTRL}}, {}, 4},
        {"Shift takes the range from the last click, in page order",
         {{4, KMOD_NONE}, {2, KMOD_LSHIFT}}, {"a/b/фото", "a/b/readme.txt", "a/b/setup.sh"}, 2},
        {"a second Shift starts from the same anchor",
         {{4, KMOD_NONE}, {2, KMOD_LSHIFT}, {5, KMOD_RSHIFT}}, {"a/b/setup.sh", "a/b/z.bin"}, 5},
        {"Ctrl moves the anchor", {{1, KMOD_NONE}, {3, KMOD_LCTRL}, {5, KMOD_LSHIFT}},
         {"a/b/readme.txt", "a/b/setup.sh", "a/b/z.bin"}, 5},
        {"a range from the \"..\" row leaves it out", {{0, KMOD_NONE}, {2, KMOD_LSHIFT}},
         {"a/b/docs", "a/b/фото"}, 2},
        {"Ctrl on the \"..\" row marks nothing", {{1, KMOD_NONE}, {3, KMOD_LCTRL}, {0, KMOD_LCTRL}},
         {"a/b/docs", "a/b/readme.txt"}, 3},
        {"a plain click leaves that one row", {{1, KMOD_NONE}, {3, KMOD_LCTRL}, {4, KMOD_NONE}}, {}, 4},
    };
    for (const Случай_отметок& к : случаи) {
        SCOPED_TRACE(к.что);
        с.выбрано = -1;
        с.строка_щелчка = -1;
        снять_отметки(с);
        for (const Щелчок& щ : к.щелчки) щёлкнуть(щ.строка, щ.мод);
        EXPECT_EQ(отмечены(), к.отмечены);
        EXPECT_EQ(с.выбрано, к.выбрано);
        EXPECT_EQ(с.папка, "a/b");  // no click of these opened anything
    }
}

// Two Ctrl+clicks on one folder row within a double click's time only
// toggle it; the plain click after them starts afresh rather than opening.
TEST_F(Отметки_строк, ctrl_щелчки_не_двойной_щелчок) {
    щёлкнуть(3);
    щёлкнуть(1, KMOD_LCTRL);
    щёлкнуть(1, KMOD_LCTRL);
    EXPECT_EQ(с.папка, "a/b");
    щёлкнуть(1);
    EXPECT_EQ(с.папка, "a/b");
    EXPECT_EQ(с.выбрано, 1);
}

TEST_F(Отметки_строк, ctrl_a_отмечает_страницу_только_в_списке) {
    клавиша(SDLK_a, KMOD_LCTRL);
    шаг();
    EXPECT_EQ(отмечены(), (Пути{"a/b/docs", "a/b/фото", "a/b/readme.txt", "a/b/setup.sh", "a/b/z.bin"}));

    // Down leaves one row selected, as a plain click would.
    клавиша(SDLK_DOWN);
    шаг();
    EXPECT_TRUE(отмечены().empty());
    EXPECT_EQ(с.выбрано, 0);

    // In a dialog's field Ctrl+A selects the field's text.
    открыть_диалог(с, Диалог::папка, "", "новая");
    клавиша(SDLK_a, KMOD_LCTRL);
    шаг();
    EXPECT_TRUE(с.поле_выделено);
    EXPECT_TRUE(отмечены().empty());
    закрыть_диалог(с);

    // A page of one entry: Ctrl+A selects it alone.
    записи.resize(1);
    с.папка = "";
    клавиша(SDLK_a, KMOD_LCTRL);
    шаг();
    EXPECT_TRUE(отмечены().empty());
    EXPECT_EQ(с.выбрано, 0);
}

// Return opens the row last clicked, as it does with one selected.
TEST_F(Отметки_строк, ввод_открывает_последнюю_щёлкнутую) {
    щёлкнуть(3);
    щёлкнуть(2, KMOD_LCTRL);
    вне_опроса();
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.папка, "a/b/фото");
    EXPECT_TRUE(отмечены().empty());
}

// --- kept and dropped ------------------------------------------------------------

TEST_F(Отметки_строк, перечитанный_список_оставляет_что_осталось) {
    щёлкнуть(3);
    щёлкнуть(4, KMOD_LSHIFT);
    щёлкнуть(1, KMOD_LCTRL);
    ASSERT_EQ(отмечены(), (Пути{"a/b/docs", "a/b/readme.txt", "a/b/setup.sh"}));

    // A reload of the same listing: while it loads the old entries stay
    // marked; the new page has lost readme.txt and grown setup.sh.
    с.вид_списка = false;
    сверить_отметки(с, записи);
    записи.erase(записи.begin() + 2);
    записи[2].размер = 5000;
    сверить_отметки(с, записи);
    EXPECT_EQ(отмечены().size(), 3u);
    с.вид_списка = true;
    с.страниц_принято += 1;
    сверить_отметки(с, записи);
    EXPECT_EQ(отмечены(), (Пути{"a/b/docs", "a/b/setup.sh"}));
    EXPECT_EQ(с.отметки.записи[1].размер, 5000);

    // One left after the next reload is the plain selection of its row.
    с.вид_списка = false;
    сверить_отметки(с, записи);
    записи.erase(записи.begin());
    с.вид_списка = true;
    с.страниц_принято += 1;
    с.выбрано = -1;
    сверить_отметки(с, записи);
    EXPECT_TRUE(отмечены().empty());
    EXPECT_EQ(с.выбрано, 2);  // setup.sh, after "..", фото
}

// A local server can answer a reload between two frames' checks, so the
// page is never seen loading: the new page is still checked.
TEST_F(Отметки_строк, перечитанный_между_проверками_тоже_сверяется) {
    щёлкнуть(3);
    щёлкнуть(4, KMOD_LSHIFT);
    ASSERT_EQ(отмечены().size(), 2u);
    записи.erase(записи.begin() + 2, записи.begin() + 4);
    с.страниц_принято += 1;
    сверить_отметки(с, записи);
    EXPECT_TRUE(отмечены().empty());
}

// A reload that lands while the question about the marks is open leaves
// them as the question names them until it is answered.
TEST_F(Отметки_строк, вопрос_держит_отметки_до_ответа) {
    отметить_страницу(с, записи);
    действие_над_отмеченными(с, Диалог::удалить_файл);
    с.вид_списка = false;
    сверить_отметки(с, записи);
    записи.erase(записи.begin());
    с.вид_списка = true;
    с.страниц_принято += 1;
    сверить_отметки(с, записи);
    EXPECT_EQ(отмечены().size(), 5u);
    закрыть_диалог(с);
    сверить_отметки(с, записи);
    EXPECT_EQ(отмечены().size(), 4u);
}

TEST_F(Отметки_строк, другой_список_снимает_отметки) {
    struct Случай {
        const char* что;
        void (*сменить)(Состояние&);
    };
    const Случай случаи[] = {
        {"folder", [](Состояние& с) { с.папка = "a"; }},
        {"page", [](Состояние& с) { с.страница = 1; }},
        {"sort", [](Состояние& с) { с.сортировка = Сортировка::дата_вниз; }},
        {"search", [](Состояние& с) { с.поиск = "txt"; }},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        с = Состояние{};
        на_браузере("a/b");
        отметить_страницу(с, записи);
        ASSERT_FALSE(отмечены().empty());
        к.сменить(с);
        сверить_отметки(с, записи);
        EXPECT_TRUE(отмечены().empty());
    }
}

// The sort button through a frame: the reload it starts drops the marks at once.
TEST_F(Отметки_строк, сортировка_снимает_отметки_в_том_же_кадре) {
    отметить_страницу(с, записи);
    вне_опроса();
    щелчок(260, 80);
    шаг();
    EXPECT_TRUE(отмечены().empty());
}

// --- drawn and said ----------------------------------------------------------------

TEST(Число_записей, русские_формы) {
    const std::pair<int64_t, const char*> случаи[] = {
        {1, "1 запись"},     {2, "2 записи"},    {4, "4 записи"},     {5, "5 записей"},
        {11, "11 записей"},  {12, "12 записей"}, {21, "21 запись"},   {22, "22 записи"},
        {111, "111 записей"}, {250, "250 записей"}, {0, "0 записей"},
    };
    for (const auto& [n, текст] : случаи) EXPECT_EQ(число_записей(n), текст);
}

// A marked row is drawn pixel for pixel as the single selected row is.
TEST_F(Отметки_строк, отмеченные_строки_как_выбранная) {
    с.выбрано = 3;
    шаг();
    const std::vector<Uint32> одна = снимок(холст, 0, 96 + 38 * 3, 360, 38);
    щёлкнуть(5, KMOD_LCTRL);
    шаг();
    EXPECT_EQ(снимок(холст, 0, 96 + 38 * 3, 360, 38), одна);
    EXPECT_EQ(пиксель(холст.рендерер, 1, 96 + 38 * 5 + 2), Ц_СИНИЙ);
    EXPECT_EQ(пиксель(холст.рендерер, 200, 96 + 38 * 5 + 1), 0x1D3566);
    EXPECT_EQ(пиксель(холст.рендерер, 1, 96 + 38 * 4 + 2), Ц_ФОН);  // setup.sh, between them
    EXPECT_EQ(пиксель(холст.рендерер, 200, 96 + 38 * 4 + 1), Ц_ФОН);
}

TEST_F(Отметки_строк, панель_и_строка_статуса_считают_отмеченные) {
    щёлкнуть(2);
    щёлкнуть(4, KMOD_LSHIFT);  // фото/ (0 as listed), readme.txt 120, setup.sh 4096
    шаг();
    проверить_тексты(холст, {
        {холст.шрифт_мелкий, "Выбрано: 3 записи · 4,1 КБ", 12, 578, Ц_ТИХИЙ, Ц_ПАНЕЛЬ2},
        {холст.шрифт_мелкий, "Выбрано: 3 записи", 12, 490, Ц_ТЕКСТ, Ц_ПАНЕЛЬ},
        {холст.шрифт_мелкий, "4,1 КБ", 12, 508, Ц_ТИХИЙ, Ц_ПАНЕЛЬ},
    });
    // A message still stands over them.
    сказать(с, "Готово");
    шаг();
    проверить_тексты(холст, {{холст.шрифт_мелкий, "Готово", 12, 578, Ц_ТЕКСТ, Ц_ПАНЕЛЬ2}});
}

// With several marked, "Правка" and "Имя" are not there and F2 does nothing;
// "Скачать" says it cannot yet; "Куда", "Удалить" and Delete ask about all.
TEST_F(Отметки_строк, кнопки_и_клавиши_над_отмеченными) {
    щёлкнуть(3);
    щёлкнуть(5, KMOD_LSHIFT);
    struct Случай {
        const char* что;
        std::function<void()> сделать;
        Диалог диалог;
        const char* сообщение;
    };
    const Случай случаи[] = {
        {"Правка", [] { щелчок(100, 540); }, Диалог::нет, ""},
        {"Имя", [] { щелчок(170, 540); }, Диалог::нет, ""},
        {"F2", [] { клавиша(SDLK_F2); }, Диалог::нет, ""},
        {"Скачать", [] { щелчок(20, 540); }, Диалог::нет, "Несколько записей сразу пока не скачиваю — выбери одну"},
        {"Куда", [] { щелчок(220, 540); }, Диалог::куда_отмеченные, ""},
        {"Удалить", [] { щелчок(280, 540); }, Диалог::удалить_отмеченные, ""},
        {"Delete", [] { клавиша(SDLK_DELETE); }, Диалог::удалить_отмеченные, ""},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        с.сообщение = "";
        к.сделать();
        шаг();
        EXPECT_EQ(с.диалог, к.диалог);
        EXPECT_EQ(с.сообщение, к.сообщение);
        EXPECT_FALSE(с.идёт_скачивание);
        EXPECT_EQ(отмечены().size(), 3u);
        закрыть_диалог(с);
    }
    // The move dialog starts on the folder shown.
    щелчок(220, 540);
    шаг();
    EXPECT_EQ(с.текст_диалога, "a/b/");
}

TEST_F(Отметки_строк, вопросы_называют_число) {
    щёлкнуть(3);
    щёлкнуть(5, KMOD_LSHIFT);
    действие_над_отмеченными(с, Диалог::удалить_файл);
    шаг();
    проверить_тексты(холст, {
        {холст.шрифт_крупный, "Удалить 3 записи?", 94, 188, Ц_ТЕКСТ, Ц_ПАНЕЛЬ},
        {холст.шрифт, "readme.txt, setup.sh, z.bin", 94, 232, Ц_ЖЁЛТЫЙ, Ц_ПАНЕЛЬ},
        {холст.шрифт_мелкий, "Файлы будут удалены с сервера.", 94, 268, Ц_ТИХИЙ, Ц_ПАНЕЛЬ},
    });
    закрыть_диалог(с);

    // With a folder among them the question warns as a folder's does.
    щёлкнуть(1, KMOD_LCTRL);
    действие_над_отмеченными(с, Диалог::удалить_файл);
    шаг();
    проверить_тексты(холст, {
        {холст.шрифт_крупный, "Удалить 4 записи?", 94, 188, Ц_ТЕКСТ, Ц_ПАНЕЛЬ},
        {холст.шрифт_мелкий, "Папки будут удалены со всем, что в них лежит.", 94, 268, Ц_ТИХИЙ,
         Ц_ПАНЕЛЬ},
        {холст.шрифт, "Удалить всё", левее_центра(холст, холст.шрифт, "Удалить всё", 194), 346,
         Ц_ТЕКСТ, 0xC0392B},
    });
    закрыть_диалог(с);

    действие_над_отмеченными(с, Диалог::куда);
    шаг();
    проверить_тексты(холст, {{холст.шрифт_крупный, "Переместить 4 записи", 94, 188, Ц_ТЕКСТ, Ц_ПАНЕЛЬ}});
}

// An empty target is refused inside the dialog, which stays open.
TEST_F(Отметки_строк, перенос_без_папки_не_начинается) {
    отметить_страницу(с, записи);
    открыть_диалог(с, Диалог::куда_отмеченные, "", "  ");
    клавиша(SDLK_RETURN);
    шаг();
    EXPECT_EQ(с.диалог, Диалог::куда_отмеченные);
    EXPECT_EQ(с.ошибка_диалога, "Введи папку");
    EXPECT_FALSE(с.идёт_действие);
}

// --- the series, by the status words its jobs leave ----------------------------

struct Слово {
    const char* код;
    const char* ответ;
};

struct Случай_серии {
    const char* что;
    std::vector<Слово> слова;  // one for each job the series starts
    const char* сообщение;     // nullptr: logged out
};

// Three marked entries deleted; each job's word is written by hand once the
// job the series really started has ended, so no real reply gets in between.
TEST_F(Отметки_строк, серия_по_словам_статуса) {
    const Случай_серии случаи[] = {
        {"all", {{"200", ""}, {"200", ""}, {"200", ""}}, "Удалено: 3 записи"},
        {"the first failure's reason",
         {{"200", ""}, {"500", R"({"ошибка":"нет места"})"}, {"409", R"({"ошибка":"другое"})"}},
         "Удалено 1 из 3 · не получилось: нет места"},
        {"a code without a reason", {{"409", "не JSON"}, {"200", ""}, {"200", ""}},
         "Удалено 2 из 3 · не получилось: код 409"},
        {"a reply too big", {{"big", ""}, {"200", ""}, {"200", ""}},
         "Удалено 2 из 3 · не получилось: ответ сервера слишком большой"},
        {"no connection stops it", {{"200", ""}, {"000", ""}},
         "Удалено 1 из 3 · не получилось: нет связи с сервером"},
        {"a refused token logs out", {{"200", ""}, {"401", ""}}, nullptr},
    };
    for (const Случай_серии& к : случаи) {
        SCOPED_TRACE(к.что);
        // The reload the last case ended in must not fail the page under
        // the clicks of this one.
        for (Слот слот : {Слот::список, Слот::сведения, Слот::действие}) убрать_задание(слот);
        с.экран = Экран::обзор;
        с.токен = "секрет";
        с.вид_списка = true;
        с.ждём_список = false;
        с.ждём_инфо = false;
        с.диалог = Диалог::нет;
        щёлкнуть(3);
        щёлкнуть(5, KMOD_LSHIFT);
        действие_над_отмеченными(с, Диалог::удалить_файл);
        подтвердить_серию(с);
        ASSERT_EQ(с.серия.действие, "удалить");
        for (const Слово& слово : к.слова) {
            ASSERT_TRUE(с.идёт_действие);
            EXPECT_FALSE(с.ждём_список);  // no reload before the end
            убрать_задание(Слот::действие);
            положить_итог(Слот::действие, слово.код, слово.ответ);
            // The single action's acceptor leaves a series' word alone.
            const std::string было = с.сообщение;
            EXPECT_EQ(принять_действие(с), std::nullopt);
            EXPECT_EQ(с.сообщение, было);
            исполнить(с, принять_серию(с));
        }
        EXPECT_FALSE(с.идёт_действие);
        EXPECT_TRUE(с.серия.действие.empty());
        if (к.сообщение == nullptr) {
            EXPECT_EQ(с.экран, Экран::вход);
            continue;
        }
        EXPECT_EQ(с.сообщение, к.сообщение);
        EXPECT_TRUE(с.ждём_список);  // the one reload
        EXPECT_EQ(с.папка, "a/b");
    }
}

// A logout mid-series ends it: the reply that lands after the next login
// starts nothing more there.
TEST_F(Отметки_строк, выход_обрывает_серию) {
    отметить_страницу(с, записи);
    действие_над_отмеченными(с, Диалог::удалить_файл);
    подтвердить_серию(с);
    ASSERT_EQ(с.серия.действие, "удалить");
    щелчок(557, 20);  // "Выйти"
    шаг();
    ASSERT_EQ(с.экран, Экран::вход);
    EXPECT_TRUE(с.серия.действие.empty());
    EXPECT_TRUE(с.отметки.записи.empty());
    убрать_задание(Слот::действие);
    на_браузере("a/b");
    положить_итог(Слот::действие, "200", "");
    исполнить(с, принять_серию(с));
    EXPECT_FALSE(есть_файл(путь_слота(Слот::действие, "sh")));
}

}  // namespace
