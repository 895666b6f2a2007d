// The cache's upkeep: unfinished ".part" files go, files older than 30 days
// go, and then the oldest until at most 2 GiB remain; the file open in the
// editor, the download's file and every ".save" file stay, and nothing is
// touched while another client runs. Sizes are those of sparse files, so
// the test takes no disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "app/state.h"
#include "jobs/cache.h"
#include "jobs/data_folder.h"
#include "jobs/instance.h"
#include "tests/jobs_home.h"

namespace {

constexpr int64_t ГБ = int64_t{1} << 30;
constexpr int64_t ДЕНЬ = 24 * 3600;

// A cache file of `размер` bytes (sparse), last changed `дней_назад` days ago.
std::string файл(const std::string& имя, int64_t размер, int64_t дней_назад) {
    const std::string путь = папка_кэша() + "/" + имя;
    записать(путь, "");
    std::filesystem::resize_file(путь, std::uintmax_t(размер));
    const time_t когда = std::time(nullptr) - time_t(дней_назад * ДЕНЬ) - 60;
    const timespec времена[2] = {{когда, 0}, {когда, 0}};
    utimensat(AT_FDCWD, путь.c_str(), времена, 0);
    return путь;
}

}  // namespace

TEST(Кэш, старое_и_лишнее_уходит_первым_занятое_остаётся) {
    Временный_дом дом;
    подготовить_папки();
    папка_задач();
    Состояние с;
    const std::string правка = файл("правка.txt", 100, 40);
    с.копия_правки = правка;
    const std::string сохранение = файл("правка.txt.save", 100, 40);
    const std::string чужое_сохранение = файл("другое.txt.save", 100, 50);
    const std::string старый = файл("старый.txt", 100, 31);
    const std::string месячный = файл("месячный.txt", 100, 29);
    const std::string недокачанный = файл("видео.mp4.part", ГБ, 0);
    прибрать_кэш(с);
    EXPECT_FALSE(есть_файл(старый));
    EXPECT_TRUE(есть_файл(месячный));
    EXPECT_FALSE(есть_файл(недокачанный));

    // 3 GiB besides, all newer: the oldest files go until 2 GiB remain.
    const std::string первый = файл("первый.iso", ГБ, 20);
    const std::string второй = файл("второй.iso", ГБ, 10);
    const std::string третий = файл("третий.iso", ГБ, 5);
    // The download that just ended is older than those and is being opened.
    с.скачиваемое = "скачанный.iso";
    const std::string скачанный = файл("скачанный.iso", ГБ / 2, 25);
    прибрать_кэш(с);

    EXPECT_TRUE(есть_файл(правка));
    EXPECT_TRUE(есть_файл(сохранение));
    EXPECT_TRUE(есть_файл(чужое_сохранение));
    EXPECT_FALSE(есть_файл(месячный));
    EXPECT_FALSE(есть_файл(первый));
    // 2.5 GiB with the download kept: the next oldest goes as well.
    EXPECT_FALSE(есть_файл(второй));
    EXPECT_TRUE(есть_файл(третий));
    EXPECT_TRUE(есть_файл(скачанный));
}

TEST(Кэш, пока_работает_другой_клиент_ничего_не_трогается) {
    Временный_дом дом;
    подготовить_папки();
    папка_задач();
    // Another client: a slot folder whose lock is held (by another open
    // file of this process, which flock treats like another process).
    const std::string другая = папка_данных() + "/задачи/1-живой";
    std::filesystem::create_directories(другая);
    const int замок = open((другая + "/замок").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(замок, 0);
    ASSERT_EQ(flock(замок, LOCK_EX | LOCK_NB), 0);
    const std::string его_загрузка = файл("его.bin.part", 100, 0);
    const std::string старый = файл("старый.txt", 100, 31);
    прибрать_кэш(Состояние{});
    EXPECT_TRUE(есть_файл(его_загрузка));
    EXPECT_TRUE(есть_файл(старый));
    close(замок);
    // Once it has ended, the next upkeep does its work.
    прибрать_кэш(Состояние{});
    EXPECT_FALSE(есть_файл(его_загрузка));
    EXPECT_FALSE(есть_файл(старый));
}
