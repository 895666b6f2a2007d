// The data folder: paths from HOME, shell quoting, the settings file read at
// start-up, and the rights and replacement rules of the two token files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/instance.h"
#include "toolkit/text.h"
#include "tests/jobs_home.h"

namespace {

// Runs printf through the shell with the quoted value and returns what the
// shell passed on: the value must come back byte for byte.
std::string через_оболочку(const std::string& значение, const std::string& файл) {
    // для_оболочки escapes only what stands inside single quotes; the outer pair comes from the
    // caller, here for the value and the file name alike. The value is an argument of "%s" and not
    // the format, so its own "%" and "\" stay as they are, and no line end is added that would
    // spoil the comparison.
    const std::string команда = "printf %s '" + для_оболочки(значение) + "' > '" + для_оболочки(файл) + "'";
    EXPECT_EQ(std::system(команда.c_str()), 0) << команда;
    // ">" empties the file on each run, so one output path can serve a whole list of values.
    return содержимое(файл);
}

}  // namespace

// The expected texts carry no outer quotes, so an empty value gives an empty text. Each "'" turns
// into close, escaped quote, reopen: two quotes in a row give eight bytes. "$", backquotes, double
// quotes and "\" pass through, since the shell takes them literally between single quotes.
TEST(Для_оболочки, каждая_кавычка_становится_четырьмя_байтами) {
    const std::vector<std::pair<std::string, std::string>> случаи = {
        {"", ""},
        {"папка/файл.txt", "папка/файл.txt"},
        {"it's", "it'\\''s"},
        {"''", "'\\'''\\''"},
        {"'", "'\\''"},
        {"$(rm -rf x) `id` \"q\" \\", "$(rm -rf x) `id` \"q\" \\"},
    };
    for (const auto& [текст, ожидаемое] : случаи) EXPECT_EQ(для_оболочки(текст), ожидаемое) << текст;
}

TEST(Для_оболочки, оболочка_видит_значение_без_изменений_и_ничего_не_выполняет) {
    Временный_дом дом;
    // This file appears only if the shell runs a piece of some value as a command, so its absence
    // at the end speaks for the whole list.
    const std::string ловушка = дом.путь + "/сработало";
    // The values try different ways out: a substitution in either spelling, a quote that closes
    // the string early and is followed by a command, and "*", which would become file names if
    // left bare.
    const std::vector<std::string> значения = {
        "it's", "'", "a'b'c", "$(touch " + ловушка + ")", "`touch " + ловушка + "`",
        "строка\nвторая", "пробел и 'кавычки' \\ \"двойные\"", "'; touch " + ловушка + "; '", "*",
    };
    for (const std::string& значение : значения) {
        EXPECT_EQ(через_оболочку(значение, дом.путь + "/вывод"), значение);
    }
    EXPECT_FALSE(есть_файл(ловушка));
}

TEST(Папка_данных, пути_строятся_от_home) {
    Временный_дом дом;
    const std::string данные = дом.путь + "/.undra-проводник";
    EXPECT_EQ(домашняя(), дом.путь);
    EXPECT_EQ(папка_данных(), данные);
    EXPECT_EQ(путь_настроек(), данные + "/настройки.txt");
    EXPECT_EQ(путь_заголовка(), данные + "/заголовок.txt");
    EXPECT_EQ(папка_кэша(), данные + "/кэш");
    // Slot files live in this process's own folder below задачи.
    подготовить_папки();
    // Only the process number and the dash are fixed here; what follows the dash in the folder's
    // name is left open, so the test compares the beginning alone.
    const std::string своя = данные + "/задачи/" + std::to_string(getpid()) + "-";
    EXPECT_TRUE(начинается(путь_слота(Слот::список, "sh"), своя)) << путь_слота(Слот::список, "sh");
    // The number in the file name belongs to the slot: 1 for список, 5 for действие. The second
    // argument becomes the ending.
    EXPECT_EQ(путь_слота(Слот::список, "sh"), папка_задач() + "/задача1.sh");
    EXPECT_EQ(путь_слота(Слот::действие, "done"), папка_задач() + "/задача5.done");
}

// Without a home the data folder must not sit at a fixed name in a shared
// folder, where another user could have made it first.
TEST(Папка_данных, без_home_не_общая_папка_а_своя) {
    Временный_дом дом;  // restores HOME afterwards
    const char* было = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv and
    // unsetenv calls below.
    const std::string прежний = было != nullptr ? было : "";
    setenv("XDG_RUNTIME_DIR", дом.путь.c_str(), 1);
    // An empty HOME counts as no home at all: the data folder moves below XDG_RUNTIME_DIR instead
    // of ending up at "/.undra-проводник".
    setenv("HOME", "", 1);
    EXPECT_EQ(папка_данных(), дом.путь + "/.undra-проводник");
    // With both variables gone, домашняя has to come up with a folder of its own. The second call
    // must give the same one, or paths asked for at different moments would point into different
    // folders.
    unsetenv("HOME");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string своя = домашняя();
    EXPECT_NE(своя, "/tmp");
    EXPECT_EQ(своя, домашняя()) << "the same folder for the whole run";
    struct stat сведения {};
    // lstat does not follow a link, so a link planted under this name would fail the folder check
    // instead of showing its target's owner and rights.
    ASSERT_EQ(lstat(своя.c_str(), &сведения), 0) << своя;
    EXPECT_TRUE(S_ISDIR(сведения.st_mode));
    EXPECT_EQ(сведения.st_uid, geteuid());
    EXPECT_EQ(сведения.st_mode & 0777, 0700u);
    подготовить_папки();
    EXPECT_TRUE(начинается(путь_слота(Слот::сведения, "out"), своя + "/.undra-проводник/задачи/")) << путь_слота(Слот::сведения, "out");
    std::filesystem::remove_all(своя);
    // A variable that was not set before stays unset, rather than coming back as an empty one.
    if (было != nullptr) setenv("XDG_RUNTIME_DIR", прежний.c_str(), 1);
}

// A data folder that is a link, or that belongs to someone else, gets no
// token file; the caller hears why and nothing lands at the link's target.
TEST(Папка_данных, ссылку_и_чужую_папку_не_трогает) {
    for (const bool ссылкой : {true, false}) {
        Временный_дом дом;
        const std::string чужая = дом.путь + "/чужая";
        ASSERT_EQ(mkdir(чужая.c_str(), 0700), 0);
        const std::string данные = дом.путь + "/.undra-проводник";
        if (ссылкой) {
            ASSERT_EQ(symlink(чужая.c_str(), данные.c_str()), 0);
        } else {
            if (geteuid() != 0) continue;  // only root can hand a folder to another user
            ASSERT_EQ(mkdir(данные.c_str(), 0700), 0);
            ASSERT_EQ(chown(данные.c_str(), 65534, 65534), 0);
        }
        Состояние состояние;
        состояние.адрес = "h";
        состояние.токен = "секрет";
        const std::string помеха = записать_заголовок(состояние);
        // The returned text is empty on success and otherwise names the reason, so each case looks
        // for its own word: the link in one, the other owner in the other.
        EXPECT_NE(помеха.find(ссылкой ? "ссылка" : "другому пользователю"), std::string::npos)
            << помеха;
        EXPECT_FALSE(сохранить_настройки(состояние).empty());
        EXPECT_FALSE(есть_файл(чужая + "/заголовок.txt"));
        // The ".tmp" names are checked as well, because a refusal that came only at the final
        // rename would already have left the token in the foreign folder.
        EXPECT_FALSE(есть_файл(чужая + "/заголовок.txt.tmp"));
        EXPECT_FALSE(есть_файл(чужая + "/настройки.txt"));
        EXPECT_FALSE(есть_файл(чужая + "/настройки.txt.tmp"));
        // In the link case this path leads to чужая, which was checked above. The braces keep the
        // macro's own if/else from pairing with the outer if.
        if (!ссылкой) { EXPECT_FALSE(есть_файл(данные + "/заголовок.txt")); }
    }
}

TEST(Значение_ключа, ищется_только_в_начале_строки) {
    struct Случай {
        std::string текст, ключ, ожидаемое;
    };
    // A key counts only when "=" follows it directly, and the value runs to the line end, so later
    // "=" signs belong to it. A missing key and an empty value both give "", and a caller cannot
    // tell them apart.
    const std::vector<Случай> случаи = {
        {"адрес=example.org\nтокен=abc\n", "адрес", "example.org"},
        {"адрес=example.org\nтокен=abc\n", "токен", "abc"},
        {"адрес=example.org\nтокен=abc", "токен", "abc"},          // no final line end
        {"токен=a=b==c\n", "токен", "a=b==c"},                       // value holding "="
        {"x токен=abc\nадрес=h\n", "токен", ""},                     // mid-line: not found
        {"токен=первый\nтокен=второй\n", "токен", "первый"},         // first line wins
        {"адрес=h\r\nтокен=abc\r\n", "адрес", "h"},                  // CR LF
        {"адрес=h\r\nтокен=abc\r\n", "токен", "abc"},
        {"адрес=  h  \n", "адрес", "h"},                              // trimmed
        {"адресс=h\n", "адрес", ""},                                  // longer key
        {"", "адрес", ""},
        {"адрес=\nтокен=t\n", "адрес", ""},
    };
    for (const Случай& с : случаи) EXPECT_EQ(значение_ключа(с.текст, с.ключ), с.ожидаемое) << с.текст;
}

TEST(Настройки, записываются_как_набраны_и_читаются_при_старте) {
    Временный_дом дом;
    Состояние состояние;
    состояние.адрес = " files.example.org:8080 ";
    состояние.токен = "  секрет=с=равенствами\t";
    // No подготовить_папки call comes first: saving the settings is expected to leave the data and
    // cache folders in place with owner-only rights, as checked below.
    сохранить_настройки(состояние);

    const std::string текст = содержимое(путь_настроек());
    // The file keeps the spaces and the tab exactly as typed; trimming happens in значение_ключа
    // on reading. The same token therefore has two forms, the raw one here and the trimmed one
    // below.
    EXPECT_EQ(текст, "адрес= files.example.org:8080 \nтокен=  секрет=с=равенствами\t\n");
    // What the start-up reading gets back from the same file.
    EXPECT_EQ(значение_ключа(текст, "адрес"), "files.example.org:8080");
    EXPECT_EQ(значение_ключа(текст, "токен"), "секрет=с=равенствами");
    EXPECT_EQ(права(папка_данных()), 0700);
    EXPECT_EQ(права(папка_кэша()), 0700);
    EXPECT_EQ(права(путь_настроек()), 0600);
}

TEST(Настройки, прежний_файл_с_широкими_правами_сужается_и_перезаписывается) {
    Временный_дом дом;
    const std::string данные = дом.путь + "/.undra-проводник";
    ASSERT_EQ(mkdir(данные.c_str(), 0755), 0);
    // mkdir's mode is cut by the umask, and under a strict one the folder would start out narrow
    // and prove nothing; chmod sets the bits exactly.
    ASSERT_EQ(chmod(данные.c_str(), 0755), 0);
    // The new text takes 26 bytes, so writing over these 500 without cutting the file would leave
    // a tail of "x" that the comparison below catches.
    записать(данные + "/настройки.txt", std::string(500, 'x'));
    ASSERT_EQ(chmod((данные + "/настройки.txt").c_str(), 0666), 0);

    Состояние состояние;
    состояние.адрес = "h";
    состояние.токен = "t";
    сохранить_настройки(состояние);
    EXPECT_EQ(содержимое(путь_настроек()), "адрес=h\nтокен=t\n");
    EXPECT_EQ(права(путь_настроек()), 0600);
    EXPECT_EQ(права(данные), 0700);
}

TEST(Заголовок, несёт_обрезанный_токен_и_только_владельцу) {
    Временный_дом дом;
    подготовить_папки();
    Состояние состояние;
    // The token is trimmed on both sides before it goes into the header. curl reads this file with
    // "-H @" line by line, so a line end left inside would break the header apart.
    состояние.токен = " \tабв-123 \r\n";
    записать_заголовок(состояние);
    EXPECT_EQ(содержимое(путь_заголовка()), "Authorization: Bearer абв-123\n");
    EXPECT_EQ(права(путь_заголовка()), 0600);
    EXPECT_FALSE(есть_файл(путь_заголовка() + ".tmp"));
}

TEST(Заголовок, заменяется_одним_переименованием_и_сужает_права) {
    Временный_дом дом;
    подготовить_папки();
    // A leftover temporary file, longer than the new header and readable by others: neither its
    // tail nor its wide rights may reach the final file through the rename.
    записать(путь_заголовка() + ".tmp", "старый хвост, длиннее нового заголовка\n");
    ASSERT_EQ(chmod((путь_заголовка() + ".tmp").c_str(), 0644), 0);
    записать(путь_заголовка(), "Authorization: Bearer старый\n");
    ASSERT_EQ(chmod(путь_заголовка().c_str(), 0644), 0);
    // A second name for the old file: written in place, it would change too.
    const std::string ссылка = дом.путь + "/старый-заголовок";
    ASSERT_EQ(link(путь_заголовка().c_str(), ссылка.c_str()), 0);
    struct stat до {};
    ASSERT_EQ(stat(путь_заголовка().c_str(), &до), 0);

    Состояние состояние;
    состояние.токен = "новый";
    записать_заголовок(состояние);

    struct stat после {};
    ASSERT_EQ(stat(путь_заголовка().c_str(), &после), 0);
    // The second link keeps the old inode in use, so its number cannot be given to the new file;
    // different numbers therefore prove a replacement and not a rewrite in place.
    EXPECT_NE(до.st_ino, после.st_ino);
    EXPECT_EQ(содержимое(ссылка), "Authorization: Bearer старый\n");
    EXPECT_EQ(содержимое(путь_заголовка()), "Authorization: Bearer новый\n");
    EXPECT_EQ(права(путь_заголовка()), 0600);
}

// A child whose file-size limit cuts every write short at 8 bytes, as a
// full disk would, tries to replace both token files: the old files stay
// whole and each writer reports the failure (exit status 1 per report).
TEST(Файлы_токена, неудачная_запись_оставляет_прежние_целыми) {
    Временный_дом дом;
    подготовить_папки();
    записать(путь_заголовка(), "Authorization: Bearer прежний\n");
    записать(путь_настроек(), "адрес=старый\nтокен=прежний\n");
    // The limit is set in a child because lowering the hard limit cannot be undone without
    // privileges, and it would cripple the later writes of the test process.
    const pid_t ребёнок = fork();
    ASSERT_GE(ребёнок, 0);
    if (ребёнок == 0) {
        // By default SIGXFSZ kills the process at the limit. When it is ignored, write fails with
        // EFBIG once the 8 bytes are used up, and the writers get a chance to report it.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit предел{8, 8};
        setrlimit(RLIMIT_FSIZE, &предел);
        Состояние состояние;
        состояние.адрес = "новый.example.org";
        состояние.токен = "новый-и-длинный-токен";
        const int отказов = (записать_заголовок(состояние).empty() ? 0 : 1) +
                            (сохранить_настройки(состояние).empty() ? 0 : 1);
        // _exit runs no destructors or exit handlers, so the child's copy of дом does not clean up
        // a home that the parent still has to examine.
        _exit(отказов);
    }
    int итог = 0;
    ASSERT_EQ(waitpid(ребёнок, &итог, 0), ребёнок);
    // The exit status means something only after a normal end; a child killed by a signal has to
    // fail here and not be read as a count.
    ASSERT_TRUE(WIFEXITED(итог));
    // Two reports, one from each writer: a 1 would mean that one of them took a cut-off write for
    // a success.
    EXPECT_EQ(WEXITSTATUS(итог), 2);
    EXPECT_EQ(содержимое(путь_заголовка()), "Authorization: Bearer прежний\n");
    EXPECT_EQ(содержимое(путь_настроек()), "адрес=старый\nтокен=прежний\n");
    // A failed writer also removes its partial temporary file, so no fragment of the new token
    // stays on the disk.
    EXPECT_FALSE(есть_файл(путь_заголовка() + ".tmp"));
    EXPECT_FALSE(есть_файл(путь_настроек() + ".tmp"));
}

TEST(Забыть_токен, удаляет_оба_файла_и_старт_ничего_не_находит) {
    Временный_дом дом;
    Состояние состояние;
    состояние.адрес = "h";
    состояние.токен = "t";
    сохранить_настройки(состояние);
    записать_заголовок(состояние);
    // Both files must exist first, or their absence after забыть_токен would prove nothing.
    ASSERT_TRUE(есть_файл(путь_настроек()));
    ASSERT_TRUE(есть_файл(путь_заголовка()));
    забыть_токен();
    EXPECT_FALSE(есть_файл(путь_настроек()));
    EXPECT_FALSE(есть_файл(путь_заголовка()));
    забыть_токен();  // nothing left to delete: still quiet
    EXPECT_FALSE(есть_файл(путь_настроек()));
}

TEST(Папка_данных, путь_дома_с_кавычкой_и_пробелом_работает) {
    // The quote would end a single-quoted string, the space would split a bare word, and "$(x)"
    // would run as a command if the path reached a shell unescaped.
    Временный_дом дом("/дом с 'кавычкой' и $(x)");
    Состояние состояние;
    состояние.адрес = "h";
    состояние.токен = "t";
    сохранить_настройки(состояние);
    записать_заголовок(состояние);
    EXPECT_EQ(права(дом.путь + "/.undra-проводник"), 0700);
    // The path is spelled out from дом.путь instead of asking путь_настроек, so a home path
    // altered on the way would show up as a missing file.
    EXPECT_EQ(содержимое(дом.путь + "/.undra-проводник/настройки.txt"), "адрес=h\nтокен=t\n");
    EXPECT_EQ(содержимое(дом.путь + "/.undra-проводник/заголовок.txt"), "Authorization: Bearer t\n");
}
