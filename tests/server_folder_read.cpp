// Reading a hashed folder in shares: every entry in exactly one share.
//
// The shares are compared with readdir over the same folder, for share counts
// from two to many more than the folder has entries, so that most shares are
// empty and entries lie close to the ranges' edges.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/folder_read.h"
#include "tests/server_fixture.h"

namespace {

using namespace сервер;

std::map<std::string, int> по_readdir(const std::string& папка) {
    std::map<std::string, int> итог;
    DIR* д = opendir(папка.c_str());
    while (dirent* з = д ? readdir(д) : nullptr) {
        std::string имя = з->d_name;
        if (имя != "." && имя != "..") ++итог[имя];
    }
    if (д) closedir(д);
    return итог;
}

// A folder of `сколько` files.
std::string наполнить(const Временная_папка& место, const std::string& имя, int сколько) {
    std::string папка = место.путь + "/" + имя;
    mkdir(папка.c_str(), 0755);
    for (int i = 0; i < сколько; ++i) {
        std::string ф = папка + "/Отчёт_" + std::to_string(i * 7919);
        close(open(ф.c_str(), O_WRONLY | O_CREAT, 0644));
    }
    return папка;
}

TEST(ДолиПапки, каждое_имя_ровно_в_одной_доле) {
    Временная_папка место;
    const std::string большая = наполнить(место, "большая", 3000);
    // Two shares for every entry: most shares hold none.
    const std::string малая = наполнить(место, "малая", 200);
    struct Случай {
        const std::string& папка;
        size_t долей;
    };
    const Случай случаи[] = {{большая, 2}, {большая, 4}, {большая, 7}, {большая, 64}, {малая, 400}};
    for (const Случай& с : случаи) {
        int fd = open(с.папка.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        std::vector<Чтец_папки> доли = читатели_долей(fd, с.долей);
        if (доли.empty()) {
            close(fd);
            GTEST_SKIP() << "this file system hands out no hash order to split a folder by";
        }
        ASSERT_EQ(доли.size(), с.долей);
        std::map<std::string, int> прочитанные;
        size_t всего = 0, пустых = 0;
        for (auto& ч : доли) {
            Имя_в_папке и;
            size_t было = всего;
            while (следующее_имя(ч, и)) {
                ++прочитанные[и.имя];
                ++всего;
            }
            EXPECT_FALSE(ч.вразброс);
            пустых += всего == было;
        }
        закрыть_доли(доли);
        close(fd);
        EXPECT_EQ(прочитанные, по_readdir(с.папка)) << с.долей << " shares";
        if (с.долей == 400) {
            EXPECT_GT(пустых, 100u);
        }
    }
}

TEST(ДолиПапки, папку_без_порядка_хешей_не_делят) {
    // A folder of one block is read in the order of its entries, not by hash.
    Временная_папка место;
    close(open((место.путь + "/один").c_str(), O_WRONLY | O_CREAT, 0644));
    int fd = open(место.путь.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(читатели_долей(fd, 4).empty());
    close(fd);
}

}  // namespace
