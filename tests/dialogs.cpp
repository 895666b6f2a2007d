// The browser's dialogs headless: opening, typing and closing, the cut tail
// shown in the input box, the path cleaning, every kind's confirmation with
// its checks and the action it sends, the keys, paste and the two buttons
// through whole frames, and each kind drawn at its place over the dimmed
// screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "browser/actions.h"
#include "browser/dialogs.h"
#include "tests/input_events.h"
#include "tests/screen_text.h"
#include "toolkit/text.h"

namespace {

// 45 characters, Cyrillic and Latin, so that the tail counts characters,
// not bytes.
const std::string ДЛИННОЕ = "абвгдеёжзийклмнопрстуфхцчшщъыьэюяabcdefghijkl";
// Drops the leading "абвгд", 45 − 5 = 40. ПЕРВЫЕ_40 drops the trailing "hijkl" instead, leaving 33
// Cyrillic and 7 Latin letters.
const std::string ПОСЛЕДНИЕ_40 = "еёжзийклмнопрстуфхцчшщъыьэюяabcdefghijkl";
const std::string ПЕРВЫЕ_40 = "абвгдеёжзийклмнопрстуфхцчшщъыьэюяabcdefg";

// The characters of a text one by one, as they would be typed.
std::vector<std::string> по_буквам(const std::string& текст) {
    // Each piece runs from the byte offset of character k to that of k + 1, so a two-byte letter
    // stays whole. For "ёж" the offsets are 0, 2 and 4, which gives two pieces of two bytes. The
    // last round asks for the offset one past the final character, which has to be the end of the
    // text.
    std::vector<std::string> буквы;
    for (int64_t k = 0; k < длина_символов(текст); ++k) {
        const int64_t начало = смещение_символа(текст, k);
        буквы.push_back(текст.substr(size_t(начало), size_t(смещение_символа(текст, k + 1) - начало)));
    }
    return буквы;
}

// The fixture for tests that need the canvas or job files. с, записи, холст and the input helpers
// come from the base class, and each test starts in the browser with folder "a" open.
class Диалоги : public СобытияНаХолсте {
protected:
    void SetUp() override {
        // This override replaces the base version, so the base setup has to be called by hand, and
        // before на_браузере changes the state it prepared.
        СобытияНаХолсте::SetUp();
        на_браузере("a");
    }
    // The slot's script, "" when none was written.
    static std::string скрипт(Слот слот) {
        // A missing file reads as "", so a test can check "nothing was sent" with the same
        // comparison it uses for a script.
        return есть_файл(путь_слота(слот, "sh")) ? содержимое(путь_слота(слот, "sh")) : "";
    }
};

// --- opening, typing, closing --------------------------------------------------

TEST(Диалог, открыть_ввести_закрыть) {
    Состояние с;
    // Lowered before each of the three calls, so that opening, typing and closing must each ask
    // for a redraw themselves.
    с.перерисовать = false;
    открыть_диалог(с, Диалог::имя, "a/b/old.txt", "old.txt");
    EXPECT_EQ(с.диалог, Диалог::имя);
    EXPECT_EQ(с.цель_диалога, "a/b/old.txt");
    EXPECT_EQ(с.текст_диалога, "old.txt");
    EXPECT_EQ(с.хвост_диалога, "old.txt");
    EXPECT_TRUE(с.перерисовать);

    с.перерисовать = false;
    ввод_диалога(с, "ёж");
    EXPECT_EQ(с.текст_диалога, "old.txtёж");
    EXPECT_EQ(с.хвост_диалога, "old.txtёж");
    EXPECT_TRUE(с.перерисовать);

    с.перерисовать = false;
    закрыть_диалог(с);
    EXPECT_EQ(с.диалог, Диалог::нет);
    // Closing clears the target and both texts too, so the next dialog cannot start with leftovers
    // of this one.
    EXPECT_EQ(с.цель_диалога, "");
    EXPECT_EQ(с.текст_диалога, "");
    EXPECT_EQ(с.хвост_диалога, "");
    EXPECT_TRUE(с.перерисовать);
}

// Typing letter by letter checks the tail at the boundary: 40 characters show whole, and 45 show
// "…" and the last 40. Only the shown tail is cut, while текст_диалога keeps the full text that a
// confirmation uses.
TEST(Диалог, хвост_последние_40_символов) {
    Состояние с;
    открыть_диалог(с, Диалог::папка, "", "");
    for (const std::string& буква : по_буквам(ДЛИННОЕ)) {
        ввод_диалога(с, буква);
        // True once, after the 40th letter; without the guard the check would fail in the other
        // rounds.
        if (с.текст_диалога == ПЕРВЫЕ_40) {
            EXPECT_EQ(с.хвост_диалога, ПЕРВЫЕ_40);  // 40 characters fit whole
        }
    }
    EXPECT_EQ(с.текст_диалога, ДЛИННОЕ);  // no length limit
    EXPECT_EQ(с.хвост_диалога, "…" + ПОСЛЕДНИЕ_40);
    открыть_диалог(с, Диалог::куда, "x", ДЛИННОЕ);  // an initial text is cut the same way
    EXPECT_EQ(с.хвост_диалога, "…" + ПОСЛЕДНИЕ_40);
}

TEST(Диалог, чистый_путь_и_слэш) {
    // Trimming happens once, before the slashes are removed. So " / " becomes "/" and then "",
    // while "/ a" keeps the blank that its slash uncovered. Inner and trailing slashes survive,
    // which matters for a move, where a trailing one marks a folder.
    const std::pair<const char*, const char*> пути[] = {
        {" //a/b ", "a/b"},          {"/docs/new", "docs/new"},
        {"\t /x/y.txt \r\n", "x/y.txt"}, {"имя", "имя"},
        {"a/", "a/"},                {"a//b", "a//b"},  // only leading slashes go
        {"   ", ""},                 {"///", ""},
        {" / ", ""},                 {"/ a", " a"},     // trimmed first, then the slashes
        {"", ""},
    };
    for (const auto& [текст, итог] : пути) EXPECT_EQ(чистый_путь(текст), итог) << "«" << текст << "»";

    // Only "/" counts as a separator: a backslash is an ordinary character in a name.
    const std::pair<const char*, bool> слэши[] = {
        {"a/b", true}, {"/", true}, {"имя/", true}, {"", false}, {"фото.jpg", false}, {"a\\b", false},
    };
    for (const auto& [текст, есть] : слэши) EXPECT_EQ(содержит_слэш(текст), есть) << текст;
}

// --- confirming ---------------------------------------------------------------------

struct Подтверждение {
    const char* что;
    // The number of a Диалог value: 1 new folder, 2 rename, 3 move, 4 search, 5 delete a file, 6
    // delete a folder.
    int64_t вид;
    const char* папка;
    const char* цель;
    std::string текст;
    int64_t занято;  // an action already in flight
    // afterwards
    bool открыт;
    // Expected in the dialog's own error line when the dialog stays open, and in the status bar
    // when it closes.
    std::string сообщение;
    // Rows that send nothing stop at nullptr, and the defaults below fill the rest.
    const char* действие = nullptr;  // nothing sent
    const char* путь = "";
    const char* имя = "";
    const char* значение = "";
    // The success text, stored when the action starts and not yet shown: the status bar says
    // "Выполняю…" until then.
    std::string итог = "";
};

// Each row opens a dialog, confirms it and compares the whole job script. A new folder is joined
// to the open one, "a" and "/docs/new" giving "a/docs/new". A rename keeps the folder,
// "a/b/old.txt" to "a/b/new.txt", and a move takes the path from the root. The long name goes to
// the server in full, and just the message is cut to 40 characters.
TEST_F(Диалоги, подтверждение_каждого_вида) {
    const char* const ПОДОЖДИ = "Подожди: предыдущее действие ещё выполняется";
    const char* const СЛЭШ = "В имени не должно быть «/» — для переноса есть «Куда»";
    const Подтверждение случаи[] = {
        {"new folder inside the open one", 1, "a", "", "/docs/new", 0, false, "Выполняю…", "папка",
         "a/docs/new", "", "", "Папка создана: docs/new"},
        {"new folder at the root", 1, "", "", "  новая  ", 0, false, "Выполняю…", "папка", "новая", "",
         "", "Папка создана: новая"},
        {"a long name is cut to 40", 1, "a", "", ДЛИННОЕ, 0, false, "Выполняю…", "папка",
         "a/абвгдеёжзийклмнопрстуфхцчшщъыьэюяabcdefghijkl", "", "",
         "Папка создана: " + ПЕРВЫЕ_40 + "…"},
        {"new folder without a name", 1, "a", "", " / ", 0, true, "Введи имя", nullptr},
        {"rename below the root", 2, "a/b", "a/b/old.txt", "new.txt", 0, false, "Выполняю…",
         "переместить", "a/b/old.txt", "в", "a/b/new.txt", "Переименовано: new.txt"},
        {"rename at the root", 2, "", "old.txt", "new.txt", 0, false, "Выполняю…", "переместить",
         "old.txt", "в", "new.txt", "Переименовано: new.txt"},
        {"a leading slash is no slash in the name", 2, "a", "a/old.txt", " /new.txt", 0, false,
         "Выполняю…", "переместить", "a/old.txt", "в", "a/new.txt", "Переименовано: new.txt"},
        {"rename with a slash", 2, "a", "a/old.txt", "x/new.txt", 0, true, СЛЭШ, nullptr},
        {"rename to nothing", 2, "a", "a/old.txt", "", 0, true, "Введи имя", nullptr},
        {"move to a full path", 3, "a", "a/y.txt", " /x/y.txt ", 0, false, "Выполняю…",
         "переместить", "a/y.txt", "в", "x/y.txt", "Перемещено: y.txt"},
        {"move to nothing", 3, "a", "a/y.txt", "  ", 0, true, "Введи имя", nullptr},
        {"delete a file", 5, "a", "a/отчёт.pdf", "", 0, false, "Выполняю…", "удалить", "a/отчёт.pdf",
         "", "", "Удалено: отчёт.pdf"},
        {"delete a folder", 6, "a", "a/фото", "", 0, false, "Выполняю…", "удалить", "a/фото",
         "рекурсивно", "1", "Удалено: фото"},
        {"a second action waits", 1, "a", "", "x", 1, false, ПОДОЖДИ, nullptr},
        {"a second delete waits", 6, "a", "a/фото", "", 1, false, ПОДОЖДИ, nullptr},
    };
    for (const Подтверждение& к : случаи) {
        SCOPED_TRACE(к.что);
        // Removes the job of the row before, so a script found below can only come from this
        // confirmation.
        убрать_задание(Слот::действие);
        с.идёт_действие = к.занято;
        с.итог_действия = "";
        с.сообщение = "";
        с.папка = к.папка;
        открыть_диалог(с, Диалог{к.вид}, к.цель, к.текст);
        подтвердить_диалог(с, записи);
        // Bad input keeps the dialog open for correction. A busy action slot closes it instead,
        // and its "Подожди" message goes to the status bar.
        EXPECT_EQ(с.диалог, к.открыт ? Диалог{к.вид} : Диалог::нет);
        // The kept text is what was typed, not the cleaned form: " / " stays " / ".
        EXPECT_EQ(с.текст_диалога, к.открыт ? к.текст : "");
        // A refusal that keeps the dialog open is its own, not the status bar's.
        EXPECT_EQ(с.ошибка_диалога, к.открыт ? к.сообщение : "");
        EXPECT_EQ(с.сообщение, к.открыт ? "" : к.сообщение);
        if (к.действие != nullptr) {
            // The expected script is built by скрипт_действия from the row's action, path and one
            // extra parameter, so a difference in any of them shows up. Deleting a folder, for
            // one, needs "рекурсивно" set to "1", which deleting a file does not send.
            EXPECT_EQ(скрипт(Слот::действие), скрипт_действия(с, к.действие, к.путь, к.имя, к.значение));
            EXPECT_EQ(с.итог_действия, к.итог);
            EXPECT_TRUE(с.идёт_действие);
        } else {
            EXPECT_EQ(скрипт(Слот::действие), "");
            // A refusal leaves the busy flag as it was: 0 after bad input, 1 while the earlier
            // action still runs.
            EXPECT_EQ(с.идёт_действие, к.занято);
        }
        EXPECT_FALSE(с.ждём_список);  // the folder is reloaded only once the action succeeds
    }
}

TEST_F(Диалоги, поиск_без_краёв_с_первой_страницы) {
    // Page, selection and history start away from their defaults. The search must reset the first
    // two and leave the history alone.
    с.страница = 3;
    с.выбрано = 2;
    с.история_назад = "x\n";
    открыть_диалог(с, Диалог::поиск, "", "  ёж  ");
    подтвердить_диалог(с, записи);
    EXPECT_EQ(с.диалог, Диалог::нет);
    EXPECT_EQ(с.поиск, "ёж");
    EXPECT_EQ(с.страница, 0);
    EXPECT_EQ(с.выбрано, -1);
    EXPECT_EQ(с.история_назад, "x\n");
    EXPECT_TRUE(с.ждём_список);
    EXPECT_NE(скрипт(Слот::список).find("/api/поиск"), std::string::npos);
    // The term is trimmed before it is sent: "  ёж  " goes out as "ёж".
    EXPECT_NE(скрипт(Слот::список).find("'q=ёж'"), std::string::npos);
    EXPECT_EQ(скрипт(Слот::действие), "");  // no server action

    // Only spaces: back to the first page of the plain listing.
    убрать_задание(Слот::список);
    с.ждём_список = false;
    с.страница = 2;
    // Blanks trim to an empty term, which changes the address asked from /api/поиск to /api/файлы.
    // Page 2 goes back to 0, as "стр=0" shows.
    открыть_диалог(с, Диалог::поиск, "", " \t ");
    подтвердить_диалог(с, записи);
    EXPECT_EQ(с.диалог, Диалог::нет);
    EXPECT_EQ(с.поиск, "");
    EXPECT_EQ(с.страница, 0);
    EXPECT_TRUE(с.ждём_список);
    EXPECT_NE(скрипт(Слот::список).find("/api/файлы"), std::string::npos);
    EXPECT_NE(скрипт(Слот::список).find("'стр=0'"), std::string::npos);
}

// The page shown in folder "a": two folders and a file, every text of an
// entry its name.
void страница_папки_a(Записи& записи) {
    записи.clear();
    // Only the first element spells out std::pair: it gives the list its type, and the braces
    // after it are converted to that type. The second value, 1 or 0, decides between folder and
    // file.
    for (const auto& [имя, папка] : {std::pair{"docs", 1}, {"y.txt", 0}, {"фото", 1}})
        записи.push_back(Запись{имя, имя, имя, имя, имя, папка, 0, 0, папка == 1 ? Вид_записи::папка : Вид_записи::файл});
}

// A folder as destination gets the last part of the target's path appended; otherwise the text is
// the new path itself. A listed name wins over the trailing slash rule: "docs/" gives
// "a/docs/y.txt" and not "docs/y.txt". Both " / " and "" clean to an empty string, yet the first
// means the root and the second nothing, so the slash has to be noticed before cleaning.
TEST(Перенос, в_папку_по_имени_пути_или_черте) {
    Записи записи;
    страница_папки_a(записи);
    Состояние с;
    с.папка = "a";
    struct Случай {
        const char* цель;
        const char* текст;
        const char* куда;
    };
    const Случай случаи[] = {
        {"a/y.txt", "a/docs", "a/docs/y.txt"},      // a shown folder's whole path
        {"a/y.txt", " /a/фото ", "a/фото/y.txt"},
        {"a/y.txt", "docs", "a/docs/y.txt"},        // its name as listed
        {"a/y.txt", "docs/", "a/docs/y.txt"},
        {"a/y.txt", "x/z/", "x/z/y.txt"},           // a path ending in "/"
        {"a/y.txt", "/x//", "x/y.txt"},
        {"a/y.txt", " / ", "y.txt"},                // the root
        {"a/docs", "/", "docs"},
        {"a/y.txt", "x/z", "x/z"},                  // no folder: the new path itself
        {"a/y.txt", "a/y.txt", "a/y.txt"},          // a file is no folder
        {"a/docs", "a/docs", "a/docs"},             // a folder unchanged stays, not into itself
        {"a/docs", "a/фото", "a/фото/docs"},
        {"a/y.txt", "", ""},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(std::string(к.цель) + " ← «" + к.текст + "»");
        // The function takes the item being moved from the state and only the destination text
        // from its argument.
        с.цель_диалога = к.цель;
        EXPECT_EQ(куда_перенести(с, к.текст, записи), к.куда);
    }
    // Without the page's entries only a final "/" tells a folder.
    с.цель_диалога = "a/y.txt";
    // The same "docs" that gave "a/docs/y.txt" above is now taken as a new path at the root.
    EXPECT_EQ(куда_перенести(с, "docs", Записи{}), "docs");
}

// The same rule through a real key press: Return must hand the page's entries to the confirmation,
// or "docs" would be sent unchanged as the new path.
TEST_F(Диалоги, перенос_в_папку_посылает_путь_внутри_неё) {
    страница_папки_a(записи);
    for (const auto& [текст, куда] : {std::pair{"docs", "a/docs/y.txt"}, {"/", "y.txt"}}) {
        SCOPED_TRACE(текст);
        убрать_задание(Слот::действие);
        // The first round leaves this flag set, and the second move would then be refused as a
        // second action.
        с.идёт_действие = false;
        открыть_диалог(с, Диалог::куда, "a/y.txt", текст);
        клавиша(SDLK_RETURN);
        шаг();
        EXPECT_EQ(с.диалог, Диалог::нет);
        EXPECT_EQ(скрипт(Слот::действие), скрипт_действия(с, "переместить", "a/y.txt", "в", куда));
        EXPECT_EQ(с.итог_действия, "Перемещено: y.txt");
    }
}

// --- input through frames ---------------------------------------------------------

struct Ввод {
    const char* что;
    int64_t вид;
    const char* текст;
    // Called once the row's dialog is open; the frame run by шаг then handles the input.
    std::function<void()> событие;
    // afterwards
    int64_t диалог;
    const char* текст_после;
    bool послано;  // an action job was written to slot 5
};

TEST_F(Диалоги, клавиши_вставка_и_кнопки) {
    // The blanks and newline around the text let the paste rows show that it is trimmed before
    // insertion. It is asserted because those rows mean nothing without a clipboard.
    ASSERT_EQ(SDL_SetClipboardText("  из буфера \n"), 0) << SDL_GetError();
    // These three helpers return functions rather than sending input, since a direct call would
    // fire each event while the table is being built, before its dialog exists.
    const auto т = [](const char* что) { return [что] { текст(что); }; };
    const auto к = [](SDL_Keycode код, Uint16 мод = KMOD_NONE) { return [код, мод] { клавиша(код, мод); }; };
    const auto щ = [](int x, int y, Uint8 кнопка = SDL_BUTTON_LEFT) {
        return [x, y, кнопка] { щелчок(x, y, кнопка); };
    };
    // The button rows click on the last pixel inside and the first one outside. The main button
    // covers x 94 to 94 + 200 − 1 = 293 and y 336 to 336 + 40 − 1 = 375. "Отмена" covers x 302 to
    // 401 over the same height, so a click at 294 or 301 falls in the gap and does nothing. The
    // right mouse button confirms as well.
    const Ввод случаи[] = {
        {"typing, new folder", 1, "а", т("ёж"), 1, "аёж", false},
        {"typing, rename", 2, "old", т("ёж"), 2, "oldёж", false},
        {"typing, move", 3, "a/", т("ёж"), 3, "a/ёж", false},
        {"typing, search", 4, "", т("ёж"), 4, "ёж", false},
        {"no typing in delete file", 5, "", т("ёж"), 5, "", false},
        {"no typing in delete folder", 6, "", т("ёж"), 6, "", false},
        {"Backspace takes a whole letter", 2, "аб", к(SDLK_BACKSPACE), 2, "а", false},
        {"Backspace on nothing", 1, "", к(SDLK_BACKSPACE), 1, "", false},
        {"no Backspace in delete", 5, "x", к(SDLK_BACKSPACE), 5, "x", false},
        {"Ctrl+V pastes trimmed", 3, "a/", к(SDLK_v, KMOD_LCTRL), 3, "a/из буфера", false},
        {"Cmd+V pastes", 4, "", к(SDLK_v, KMOD_RGUI), 4, "из буфера", false},
        {"plain V pastes nothing", 1, "", к(SDLK_v), 1, "", false},
        {"Alt+V pastes nothing", 1, "", к(SDLK_v, KMOD_LALT), 1, "", false},
        {"no paste in delete", 6, "", к(SDLK_v, KMOD_LCTRL), 6, "", false},
        {"Escape", 1, "abc", к(SDLK_ESCAPE), 0, "", false},
        {"Escape in delete", 6, "", к(SDLK_ESCAPE), 0, "", false},
        {"Return confirms", 1, "новая", к(SDLK_RETURN), 0, "", true},
        {"Return confirms a deletion", 5, "", к(SDLK_RETURN), 0, "", true},
        {"Return without a name", 1, "", к(SDLK_RETURN), 1, "", false},
        {"keypad Enter is not Return", 1, "новая", к(SDLK_KP_ENTER), 1, "новая", false},
        // The main button (94, 336, 200, 40): its corners in, a pixel beyond each side out.
        {"main, top left", 1, "новая", щ(94, 336), 0, "", true},
        {"main, top right", 1, "новая", щ(293, 336), 0, "", true},
        {"main, bottom left", 1, "новая", щ(94, 375), 0, "", true},
        {"main, bottom right", 1, "новая", щ(293, 375), 0, "", true},
        {"main, right button", 5, "", щ(200, 350, SDL_BUTTON_RIGHT), 0, "", true},
        {"left of main", 1, "новая", щ(93, 356), 1, "новая", false},
        {"right of main", 1, "новая", щ(294, 356), 1, "новая", false},
        {"above main", 1, "новая", щ(194, 335), 1, "новая", false},
        {"below main", 1, "новая", щ(194, 376), 1, "новая", false},
        // "Отмена" (302, 336, 100, 40).
        {"cancel, top left", 2, "новое", щ(302, 336), 0, "", false},
        {"cancel, bottom right", 6, "", щ(401, 375), 0, "", false},
        {"left of cancel", 2, "новое", щ(301, 356), 2, "новое", false},
        {"right of cancel", 2, "новое", щ(402, 356), 2, "новое", false},
        {"above cancel", 2, "новое", щ(352, 335), 2, "новое", false},
        {"below cancel", 2, "новое", щ(352, 376), 2, "новое", false},
        // Nothing behind the dialog reacts.
        {"the browser's new-folder button", 2, "новое", щ(10, 75), 2, "новое", false},
        {"a row", 3, "a/x", щ(100, 100), 3, "a/x", false},
        {"F5", 1, "", к(SDLK_F5), 1, "", false},
        {"Delete", 2, "новое", к(SDLK_DELETE), 2, "новое", false},
        {"the wheel", 4, "ёж", [] { колесо(-3); }, 4, "ёж", false},
    };
    for (const Ввод& в : случаи) {
        SCOPED_TRACE(в.что);
        убрать_задание(Слот::список);
        убрать_задание(Слот::действие);
        // A row that sent an action leaves this set, and later confirmations would be refused.
        с.идёт_действие = false;
        с.ждём_список = false;
        с.выбрано = -1;
        // A new folder and a search have no target; the other kinds act on an item of folder "a".
        открыть_диалог(с, Диалог{в.вид}, в.вид == 1 || в.вид == 4 ? "" : "a/x.txt", в.текст);
        в.событие();
        шаг();
        EXPECT_EQ(с.диалог, Диалог{в.диалог});
        EXPECT_EQ(с.текст_диалога, в.текст_после);
        EXPECT_EQ(есть_файл(путь_слота(Слот::действие, "sh")), в.послано);
        // Holds for each row, so F5, the wheel and a click on a list row do not reach the browser
        // behind, and a sent action does not reload the folder by itself.
        EXPECT_FALSE(есть_файл(путь_слота(Слот::список, "sh")));  // no listing, no search
        EXPECT_EQ(с.выбрано, -1);
        EXPECT_EQ(с.экран, Экран::обзор);
    }
}

// --- drawing ------------------------------------------------------------------------

struct Вид_диалога {
    int64_t вид;
    const char* заголовок;
    const char* подсказка;  // over the input box, or the warning line
    const char* кнопка;
};

const Вид_диалога ВИДЫ[] = {
    {1, "Новая папка", "Папка появится в открытой папке сервера.", "Создать"},
    {2, "Переименовать", "Новое имя (без «/»):", "Переименовать"},
    {3, "Переместить", "Новый путь целиком (папка/имя), от корня сервера:", "Переместить"},
    {4, "Найти по имени", "Часть имени; ищу в этой папке и глубже:", "Найти"},
    {5, "Удалить файл?", "Файл будет удалён с сервера.", "Удалить"},
    {6, "Удалить папку?", "Папка и всё, что в ней лежит, будет удалено.", "Удалить всё"},
    {7, "Есть несохранённые правки", "Если закрыть без сохранения, изменения пропадут.",
     "Сохранить и закрыть"},
};

// The main button of both deletions while the mouse is elsewhere; under the mouse it turns
// Ц_КРАСНЫЙ.
constexpr int64_t Ц_УДАЛИТЬ = 0xC0392B;

// Draws each kind alone on a plain background, then checks single pixels on both sides of each
// edge, the veil around the panel and the texts. Right and bottom edges are start plus size minus
// one: the panel ends at x 70 + 460 − 1 = 529 and y 170 + 230 − 1 = 399.
TEST_F(Диалоги, каждый_вид_на_своём_месте) {
    for (const Вид_диалога& в : ВИДЫ) {
        SCOPED_TRACE(в.заголовок);
        const bool ввод = в.вид <= 4;
        const bool удаление = в.вид == 5 || в.вид == 6;
        // A fresh state for each kind, so that no text, target or name of the previous one can be
        // drawn.
        с = Состояние{};
        с.экран = Экран::обзор;
        // This kind is set directly, because the name it shows comes from имя_правки and not from
        // a dialog target.
        if (в.вид == 7) {
            с.диалог = Диалог::правки;
            с.имя_правки = "заметки.txt";
        } else {
            // Kind 5 names a file longer than the 40 characters shown.
            открыть_диалог(с, Диалог{в.вид}, в.вид == 5 ? "a/" + ДЛИННОЕ : "a/фото", ввод ? "новое" : "");
        }
        // Wipes the previous kind and gives the veil one known colour to dim.
        залить_всё(холст.рендерер, 0xFFFFFF);
        нарисовать_диалог(холст, с);

        const int64_t рамка_панели = удаление ? Ц_КРАСНЫЙ : Ц_СИНИЙ;
        const int64_t главная = удаление ? Ц_УДАЛИТЬ : Ц_СИНИЙ;
        std::vector<Точка> точки = {
            {70, 285, рамка_панели}, {529, 285, рамка_панели},  // the panel 70, 170, 460 × 230
            {300, 170, рамка_панели}, {300, 399, рамка_панели},
            {75, 300, Ц_ПАНЕЛЬ},     {520, 320, Ц_ПАНЕЛЬ},
            {100, 356, главная},      {293, 356, главная},       // the main button 94, 336, 200 × 40
            {294, 356, Ц_ПАНЕЛЬ},    {302, 356, Ц_ЛИНИЯ},       // the plain button beside it
            {306, 356, Ц_ПАНЕЛЬ2},
        };
        if (ввод) {  // the input box 94, 252, 412 × 38
            // The outline is checked at x 94 and 94 + 412 − 1 = 505, y 252 and 252 + 38 − 1 = 289.
            // The pixels at 93 and 506 must already be panel.
            точки.insert(точки.end(), {{94, 270, Ц_СИНИЙ},
                                       {505, 270, Ц_СИНИЙ},
                                       {300, 252, Ц_СИНИЙ},
                                       {300, 289, Ц_СИНИЙ},
                                       {100, 270, Ц_ФОН},
                                       {500, 280, Ц_ФОН},
                                       {93, 270, Ц_ПАНЕЛЬ},
                                       {506, 270, Ц_ПАНЕЛЬ}});
        } else {
            // This point is the right edge of the input box in the other kinds, so panel colour
            // here shows that no box was drawn.
            точки.push_back({505, 270, Ц_ПАНЕЛЬ});
        }
        // Three buttons share the row. "Не сохранять" ends at 302 + 130 − 1 = 431 and "Отмена" at
        // 440 + 76 − 1 = 515, with panel showing right after each.
        if (в.вид == 7) {  // "Не сохранять" 302, 130 wide; "Отмена" 440, 76 wide
            точки.insert(точки.end(), {{431, 356, Ц_ЛИНИЯ},
                                       {432, 356, Ц_ПАНЕЛЬ},
                                       {440, 356, Ц_ЛИНИЯ},
                                       {515, 356, Ц_ЛИНИЯ},
                                       {516, 356, Ц_ПАНЕЛЬ}});
        } else {  // "Отмена" 302, 100 wide
            точки.insert(точки.end(), {{401, 356, Ц_ЛИНИЯ}, {402, 356, Ц_ПАНЕЛЬ}});
        }
        проверить_точки(холст, точки);
        проверить_вуаль_вокруг(холст, 70, 170, 460, 230);

        // Labels are centred on their buttons: the main one at 94 + 200 / 2 = 194, "Отмена" at 302
        // + 50 = 352, and in kind 7 the other two at 302 + 65 = 367 and 440 + 38 = 478.
        std::vector<Ожидаемый_текст> тексты = {
            {холст.шрифт_крупный, в.заголовок, 94, 188, Ц_ТЕКСТ, Ц_ПАНЕЛЬ},
            {холст.шрифт, в.кнопка, левее_центра(холст, холст.шрифт, в.кнопка, 194), 346, Ц_ТЕКСТ,
             главная},
        };
        if (ввод) {
            тексты.push_back({холст.шрифт_мелкий, в.подсказка, 94, 226, Ц_ТИХИЙ, Ц_ПАНЕЛЬ});
            // The bar is the caret, drawn at the end of the text because the dialog has just
            // opened.
            тексты.push_back({холст.шрифт, "новое|", 106, 261, Ц_ТЕКСТ, Ц_ФОН});
        } else {
            тексты.push_back({холст.шрифт_мелкий, в.подсказка, 94, 268, Ц_ТИХИЙ, Ц_ПАНЕЛЬ});
            // Only the last part of the path is shown: "a/фото" appears as "фото". The long file
            // name is cut after its first 40 characters, unlike typed text, which keeps its end.
            const std::string имя =
                в.вид == 5 ? ПЕРВЫЕ_40 + "…" : в.вид == 6 ? "фото" : "заметки.txt";
            тексты.push_back({холст.шрифт, имя, 94, 232, Ц_ЖЁЛТЫЙ, Ц_ПАНЕЛЬ});
        }
        if (удаление) {
            тексты.push_back(
                {холст.шрифт_мелкий, "Вернуть удалённое нельзя.", 94, 288, Ц_КРАСНЫЙ, Ц_ПАНЕЛЬ});
        }
        if (в.вид == 7) {
            тексты.push_back({холст.шрифт, "Не сохранять",
                              левее_центра(холст, холст.шрифт, "Не сохранять", 367), 346, Ц_ТЕКСТ,
                              Ц_ПАНЕЛЬ2});
            тексты.push_back({холст.шрифт, "Отмена", левее_центра(холст, холст.шрифт, "Отмена", 478),
                              346, Ц_ТЕКСТ, Ц_ПАНЕЛЬ2});
        } else {
            тексты.push_back({холст.шрифт, "Отмена", левее_центра(холст, холст.шрифт, "Отмена", 352),
                              346, Ц_ТЕКСТ, Ц_ПАНЕЛЬ2});
        }
        проверить_тексты(холст, тексты);
    }
}

TEST_F(Диалоги, кнопка_удаления_краснеет_под_мышью) {
    // Two opposite corners and an inner point of the button turn it red; one pixel past each of
    // its four sides does not.
    const Точка мыши[] = {
        {94, 336, Ц_КРАСНЫЙ}, {293, 375, Ц_КРАСНЫЙ}, {200, 350, Ц_КРАСНЫЙ},
        {93, 356, Ц_УДАЛИТЬ}, {294, 356, Ц_УДАЛИТЬ}, {194, 376, Ц_УДАЛИТЬ}, {194, 335, Ц_УДАЛИТЬ},
    };
    for (const int64_t вид : {5, 6}) {
        открыть_диалог(с, Диалог{вид}, "a/x", "");
        for (const Точка& м : мыши) {
            SCOPED_TRACE(testing::Message() << "kind " << вид << ", mouse at " << м.x << "," << м.y);
            с.мышь_x = м.x;
            с.мышь_y = м.y;
            нарисовать_диалог(холст, с);
            // Two distant points inside the button, one near its left edge and one near the bottom
            // right, show that the whole surface changes colour.
            EXPECT_EQ(пиксель(холст.рендерер, 100, 356), м.цвет);
            EXPECT_EQ(пиксель(холст.рендерер, 280, 372), м.цвет);
        }
    }
}

// The dialog comes last in a frame, over the dimmed browser.
TEST_F(Диалоги, в_кадре_сорок_пять_символов_после_многоточия) {
    открыть_диалог(с, Диалог::папка, "", "");
    // All 45 letters are sent before a single frame, which must take in every one of them.
    for (const std::string& буква : по_буквам(ДЛИННОЕ)) текст(буква.c_str());
    шаг();
    EXPECT_EQ(с.текст_диалога, ДЛИННОЕ);
    // One pixel each of the header, the status bar and the panel, read before the helpers below
    // are given the canvas. The first two must be dimmed and the panel not, which shows that the
    // veil lies over the browser and under the dialog.
    const int64_t шапка = пиксель(холст.рендерер, 300, 20);
    const int64_t статус = пиксель(холст.рендерер, 300, 590);
    const int64_t панель = пиксель(холст.рендерер, 75, 300);
    EXPECT_EQ(панель, Ц_ПАНЕЛЬ);
    проверить_тексты(холст, {{холст.шрифт, "…" + ПОСЛЕДНИЕ_40 + "|", 106, 261, Ц_ТЕКСТ, Ц_ФОН}});
    EXPECT_EQ(шапка, затемнённый(холст, Ц_ПАНЕЛЬ2));
    EXPECT_EQ(статус, затемнённый(холст, Ц_ПАНЕЛЬ2));
}

// The input box edits at its caret, shown as "|" among the characters;
// Home on a long text shows its first 40 from the caret on; Ctrl+A and a
// paste replace the whole text, drawn on blue while selected.
TEST_F(Диалоги, курсор_в_поле_ввода) {
    открыть_диалог(с, Диалог::имя, "a/old.txt", "old.txt");
    // Four steps left put the caret before ".txt". Backspace takes "d", typing gives "olё|.txt",
    // and Delete takes the dot after the caret, leaving "olё|txt".
    клавиша(SDLK_LEFT);
    клавиша(SDLK_LEFT);
    клавиша(SDLK_LEFT);
    клавиша(SDLK_LEFT);
    клавиша(SDLK_BACKSPACE);
    текст("ё");
    клавиша(SDLK_DELETE);
    шаг();
    EXPECT_EQ(с.текст_диалога, "olёtxt");
    // The stored tail has no caret in it; the bar is added only when the box is drawn.
    EXPECT_EQ(с.хвост_диалога, "olёtxt");
    проверить_тексты(холст, {{холст.шрифт, "olё|txt", 106, 261, Ц_ТЕКСТ, Ц_ФОН}});

    открыть_диалог(с, Диалог::папка, "", ДЛИННОЕ);
    // The caret is kept as a count of characters after it, so 0 means the end whatever the length.
    EXPECT_EQ(с.знаков_после_курсора, 0);  // a dialog opens with the caret at the end
    // The line from the caret on ends inside the box, before its outline at x 505.
    const auto от_курсора = [&](const std::string& до, const std::string& текст) {
        // The text starts at x 106, 12 pixels inside the box, and the same margin on the right
        // leaves 412 − 2 × 12 = 388. The prefix uses part of that width, and the rest of the text
        // is cut to what remains.
        return до + обрезать_по_ширине(холст, холст.шрифт, текст,
                                      388 - ширина_строки(холст, холст.шрифт, до));
    };
    клавиша(SDLK_HOME);
    шаг();
    // The right outline without its corner pixels, y 253 to 288: a single glyph running over it
    // would break the solid blue.
    EXPECT_TRUE(сплошь(холст, 505, 253, 1, 36, Ц_СИНИЙ));
    проверить_тексты(холст, {{холст.шрифт, от_курсора("|", ДЛИННОЕ), 106, 261, Ц_ТЕКСТ, Ц_ФОН}});
    клавиша(SDLK_RIGHT);
    шаг();
    // Skips "а", which takes two bytes in UTF-8. After one step right that letter lies before the
    // caret and is replaced by "…".
    const std::string без_первой = ДЛИННОЕ.substr(2);
    // Guards the expected value itself: if the cut had left too little text, the drawing check
    // after it would prove next to nothing.
    ASSERT_TRUE(начинается(от_курсора("…|", без_первой), "…|бвг"));
    проверить_тексты(холст,
                     {{холст.шрифт, от_курсора("…|", без_первой), 106, 261, Ц_ТЕКСТ, Ц_ФОН}});

    SDL_SetClipboardText("замена");
    открыть_диалог(с, Диалог::куда, "a/x", "a/x");
    клавиша(SDLK_a, KMOD_LCTRL);
    шаг();
    EXPECT_TRUE(с.поле_выделено);
    // A pixel just inside the start of the text at 106, 261. It is blue while the whole text is
    // selected and background again once the paste has replaced it.
    EXPECT_EQ(пиксель(холст.рендерер, 107, 262), Ц_СИНИЙ);
    клавиша(SDLK_v, KMOD_LCTRL);
    шаг();
    EXPECT_EQ(с.текст_диалога, "замена");
    EXPECT_FALSE(с.поле_выделено);
    EXPECT_EQ(пиксель(холст.рендерер, 107, 262), Ц_ФОН);
}

// A refusal stands in red inside the dialog, where the user looks, and goes
// as soon as the text changes; the dimmed status bar stays as it was.
TEST_F(Диалоги, отказ_виден_в_самом_диалоге_до_правки_текста) {
    const std::string слэш = "В имени не должно быть «/» — для переноса есть «Куда»";
    struct Случай {
        int64_t вид;
        const char* цель;
        const char* текст;
        std::string отказ;
    };
    // Two reasons for refusal: a name that is empty after trimming, and a rename that contains a
    // slash.
    const Случай случаи[] = {{1, "", "  ", "Введи имя"}, {2, "a/old.txt", "x/y", слэш}};
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.отказ);
        с.сообщение = "";
        открыть_диалог(с, Диалог{к.вид}, к.цель, к.текст);
        клавиша(SDLK_RETURN);
        шаг();
        EXPECT_EQ(с.диалог, Диалог{к.вид});
        EXPECT_EQ(с.сообщение, "");
        // The refusal has to fit the 412 pixels of the input box, so it can be drawn in full on
        // one line.
        ASSERT_LE(ширина_строки(холст, холст.шрифт_мелкий, к.отказ), 412);
        проверить_тексты(холст, {{холст.шрифт_мелкий, к.отказ, 94, 302, Ц_КРАСНЫЙ, Ц_ПАНЕЛЬ}});

        // A changed text clears the refusal without being checked again: "x/yz" still has its
        // slash and would be refused only at the next Return.
        текст("z");
        шаг();
        EXPECT_EQ(с.ошибка_диалога, "");
        EXPECT_TRUE(сплошь(холст, 94, 300, 412, 20, Ц_ПАНЕЛЬ)) << "the refusal goes with a change";
    }
}

}  // namespace
