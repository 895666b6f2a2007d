// undra-server recursive delete: a folder holding anything the server will
// not remove is refused whole, before a single entry is gone.
//
// Each forbidden kind (a hard link to the token file, symlinks, a FIFO, a
// socket, a device, another mounted disk) is planted at the bottom of a tree
// of about fifty entries, so a delete that looked only as it went would have
// removed much of the tree before reaching it. A race test changes the tree
// while the delete runs: the entries the server keeps must still be there.
#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>

#include <thread>

#include "tests/server_http.h"
#include "tests/server_tree.h"

namespace {

// The delete that removes at once, as --no-trash keeps it; the same
// refusals with the trash are proved in server_trash.cpp.
class Удаление : public Сервер_над_папкой {
protected:
    void запустить() { Сервер_над_папкой::запустить({"--no-trash"}); }
    Ответ_теста удалить(const std::string& путь, bool рекурсивно) {
        return запрос(порт, "POST",
                      std::string("/api/удалить?") + (рекурсивно ? "рекурсивно=1&" : "") +
                          "путь=" + закодировать(путь),
                      ТОКЕН);
    }
};

// Five levels of folders below `верх`, each with six files and a side folder
// of two: fifty entries with `верх`. Gives the path of the deepest folder.
std::string построить_дерево(const std::string& верх) {
    std::string папка = верх;
    сделать_папку(папка);
    for (int уровень = 0; уровень < 5; ++уровень) {
        for (int i = 0; i < 6; ++i)
            записать_файл(папка + "/файл-" + std::to_string(i) + ".txt", "данные " + папка);
        std::string сбоку = папка + "/сбоку-" + std::to_string(уровень);
        сделать_папку(сбоку);
        записать_файл(сбоку + "/а.txt", "а");
        записать_файл(сбоку + "/б.txt", "б");
        if (уровень < 4) сделать_папку(папка += "/ниже-" + std::to_string(уровень));
    }
    return папка;
}

enum class Вид { ссылка_на_токен, ссылка_внутрь, ссылка_наружу, канал, сокет, устройство };

struct Помеха {
    const char* название;
    Вид вид;
    bool в_ответе_имя;   // the refusal names the entry (the token file's links go unnamed)
    const char* латиницей;   // the case's name for gtest, which takes ASCII only
};

class Помеха_в_дереве : public Удаление, public ::testing::WithParamInterface<Помеха> {};

TEST_P(Помеха_в_дереве, отказ_приходит_до_того_как_что_либо_удалено) {
    Временная_папка снаружи;
    записать_файл(снаружи.путь + "/чужое.txt", "не отсюда");
    запустить();
    const std::string имя = "помеха «" + std::string(GetParam().название) + "»";
    const std::string помеха = построить_дерево(в_корне("дерево")) + "/" + имя;
    bool поставлена = false;
    switch (GetParam().вид) {
        case Вид::ссылка_на_токен:
            поставлена = link((сервер.служебная + "/token.txt").c_str(), помеха.c_str()) == 0;
            break;
        case Вид::ссылка_внутрь:
            поставлена = symlink("../файл-0.txt", помеха.c_str()) == 0;
            break;
        case Вид::ссылка_наружу:
            поставлена = symlink(снаружи.путь.c_str(), помеха.c_str()) == 0;
            break;
        case Вид::канал: поставлена = mkfifo(помеха.c_str(), 0644) == 0; break;
        case Вид::сокет: поставлена = сделать_сокет(помеха); break;
        case Вид::устройство:
            if (mknod(помеха.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0)
                GTEST_SKIP() << "no right to make a device here";
            поставлена = true;
            break;
    }
    ASSERT_TRUE(поставлена) << помеха;
    const auto до = снимок(корень.путь);
    ASSERT_EQ(до.size(), 51u);

    Ответ_теста о = удалить("дерево", true);
    EXPECT_EQ(о.статус, 403) << о.тело;
    EXPECT_EQ(снимок(корень.путь), до);
    EXPECT_EQ(снимок(снаружи.путь), (std::map<std::string, std::string>{{"чужое.txt", "не отсюда"}}));
    EXPECT_EQ(прочитать_файл(сервер.служебная + "/token.txt"), ТОКЕН + "\n");
    EXPECT_EQ(о.тело.find(имя) != std::string::npos, GetParam().в_ответе_имя) << о.тело;
    EXPECT_EQ(о.тело.find(ТОКЕН), std::string::npos);
    // Nor does the server remove it alone.
    std::string путь = помеха.substr(корень.путь.size() + 1);
    EXPECT_EQ(удалить(путь, false).статус, 403);
    EXPECT_EQ(снимок(корень.путь), до);

    // It was that entry and nothing else: without it the tree goes whole.
    ASSERT_EQ(unlink(помеха.c_str()), 0);
    EXPECT_EQ(удалить("дерево", true).статус, 200);
    EXPECT_TRUE(снимок(корень.путь).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Виды, Помеха_в_дереве,
    ::testing::Values(
        Помеха{"жёсткая ссылка на файл токена", Вид::ссылка_на_токен, false, "token_hard_link"},
        Помеха{"ссылка внутрь", Вид::ссылка_внутрь, true, "symlink_inside"},
        Помеха{"ссылка наружу", Вид::ссылка_наружу, true, "symlink_outside"},
        Помеха{"канал", Вид::канал, true, "fifo"}, Помеха{"сокет", Вид::сокет, true, "socket"},
        Помеха{"устройство", Вид::устройство, true, "device"}),
    [](const ::testing::TestParamInfo<Помеха>& и) { return std::string(и.param.латиницей); });

// Mounts made here live in this test's own mount namespace, which the server
// started after it shares, and end with the test; each is also detached on
// the way out so the folders' removal never walks into one.
struct Подключение {
    std::string где;
    ~Подключение() {
        if (!где.empty()) umount2(где.c_str(), MNT_DETACH);
    }
};

TEST_F(Удаление, другой_диск_внутри_не_трогается_и_дерево_остаётся) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no right to mount here";
    Временная_папка снаружи;
    записать_файл(снаружи.путь + "/чужое.txt", "не отсюда");
    запустить();
    const std::string дно = построить_дерево(в_корне("дерево"));
    struct Случай {
        const char* имя;
        bool привязка;   // a bind mount shares the device of the tree: only its mount id differs
    };
    for (const Случай& с : {Случай{"диск", false}, Случай{"привязка", true}}) {
        Подключение п{дно + "/" + с.имя};
        сделать_папку(п.где);
        int код = с.привязка ? mount(снаружи.путь.c_str(), п.где.c_str(), nullptr, MS_BIND, nullptr)
                             : mount("undra-test", п.где.c_str(), "tmpfs", 0, nullptr);
        if (код != 0) {
            п.где.clear();
            GTEST_SKIP() << "no right to mount here";
        }
        if (!с.привязка) записать_файл(п.где + "/на-диске.txt", "на другом диске");
        const auto до = снимок(корень.путь);
        const auto снаружи_до = снимок(снаружи.путь);
        Ответ_теста о = удалить("дерево", true);
        EXPECT_EQ(о.статус, 403) << с.имя << ": " << о.тело;
        EXPECT_EQ(снимок(корень.путь), до) << с.имя;
        EXPECT_EQ(снимок(снаружи.путь), снаружи_до) << с.имя;
    }
    EXPECT_EQ(удалить("дерево", true).статус, 200);
    EXPECT_TRUE(снимок(корень.путь).empty());
}

TEST_F(Удаление, ссылки_на_токен_появившиеся_во_время_удаления_не_удаляются) {
    // Folders big enough that the delete is still on its way through them
    // when hard links to the token file appear in those it has not reached.
    const int папок = 40, файлов = 500;
    сделать_папку(в_корне("дерево"));
    std::vector<std::string> папки;
    for (int п = 0; п < папок; ++п) {
        папки.push_back(в_корне("дерево/п" + std::to_string(п)));
        сделать_папку(папки.back());
        for (int ф = 0; ф < файлов; ++ф) записать_файл(папки.back() + "/" + std::to_string(ф), "");
    }
    int слежка = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(слежка, 0);
    std::vector<int> наблюдения;
    for (const auto& п : папки) наблюдения.push_back(inotify_add_watch(слежка, п.c_str(), IN_DELETE));
    запустить();
    const std::string токен = сервер.служебная + "/token.txt";

    std::vector<std::string> ссылки;
    std::thread подмена([&] {
        // The first removal says the delete itself has begun; by then the
        // look through the whole tree is over and found nothing. The folder
        // it is emptying already has its names read, so the links go into
        // the others, which it has yet to read.
        pollfd ждать{слежка, POLLIN, 0};
        alignas(inotify_event) char буфер[4096];
        if (poll(&ждать, 1, 20000) != 1 || read(слежка, буфер, sizeof буфер) <= 0) return;
        int занятая = reinterpret_cast<inotify_event*>(буфер)->wd;
        for (size_t i = 0; i < папки.size(); ++i) {
            std::string ссылка = папки[i] + "/ссылка";
            if (наблюдения[i] != занятая && link(токен.c_str(), ссылка.c_str()) == 0)
                ссылки.push_back(ссылка);
        }
    });
    Ответ_теста о = удалить("дерево", true);
    подмена.join();
    close(слежка);
    ASSERT_FALSE(ссылки.empty()) << "the delete was over before any link was made";
    // A link the walk finds is refused as the token (403). On a loaded
    // machine the walk may have read a folder's names before its link
    // appeared; that folder then will not go (409). Either way nothing of
    // the token is removed.
    EXPECT_TRUE(о.статус == 403 || о.статус == 409) << о.статус << " " << о.тело;
    for (const auto& с : ссылки) EXPECT_TRUE(есть_путь(с)) << с;
    EXPECT_EQ(прочитать_файл(токен), ТОКЕН + "\n");
}

}  // namespace

// A stop does not wait for a delete of a huge tree to walk to its end: the
// walk ends at its next entry, the request gets its answer or a closed
// connection, and the server exits 0 with most of the tree still there.
TEST_F(Удаление, остановка_не_ждёт_удаления_большого_дерева) {
    const std::string верх = в_корне("большое");
    сделать_папку(верх);
    constexpr int ПАПОК = 60, ФАЙЛОВ = 1000;  // 60 000 files: seconds to remove
    for (int п = 0; п < ПАПОК; ++п) {
        const std::string папка = верх + "/п" + std::to_string(п);
        сделать_папку(папка);
        for (int ф = 0; ф < ФАЙЛОВ; ++ф) {
            const std::string файл = папка + "/" + std::to_string(ф);
            const int fd = open(файл.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0) << файл;
            close(fd);
        }
    }
    запустить();
    std::thread запрос_удаления([this] { удалить("большое", true); });
    // Sent once the server is busy with the request, or even before it
    // reached the walk: either way the tree must not be gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(сервер.остановить(), 0) << сервер.текст_журнала();
    запрос_удаления.join();
    int осталось = 0;
    for (int п = 0; п < ПАПОК; ++п) {
        struct stat св {};
        осталось += stat((верх + "/п" + std::to_string(п)).c_str(), &св) == 0;
    }
    EXPECT_GT(осталось, ПАПОК / 2);
}
