// Each client's own slot folder: two clients on one data folder never share
// slot files, a client that died leaves no folder and no running job behind
// once another starts, a process that only reuses a dead job's id is left
// alone, and at exit a client stops its jobs and removes its folder.
//
// A second client is a forked child: it claims its own folder only when the
// parent has claimed none yet, as with two programs started side by side.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "jobs/data_folder.h"
#include "jobs/instance.h"
#include "jobs/slots.h"
#include "tests/jobs_home.h"

namespace {

// Waits, at most 5 s, until no process has the id; true when it is gone.
bool процесс_ушёл(pid_t задание) {
    for (int i = 0; i < 250; ++i) {
        if (kill(задание, 0) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

pid_t номер_задания(const std::string& папка, int слот) {
    return pid_t(std::atol(содержимое(папка + "/задача" + std::to_string(слот) + ".pid").c_str()));
}

// A child client: claims its folder, starts a job of 30 s in slot 1, writes
// the folder's path to `отчёт`, then waits for a byte on `пауза` (or for it
// to close) before it ends.
pid_t второй_клиент(const std::string& отчёт, const int* труба) {
    const pid_t ребёнок = fork();
    if (ребёнок != 0) return ребёнок;
    const int пауза = труба != nullptr ? труба[0] : -1;
    if (труба != nullptr) close(труба[1]);
    const bool начато = запустить_слот(Слот::список, "sleep 30\n");
    записать(отчёт + ".tmp", папка_задач());
    std::rename((отчёт + ".tmp").c_str(), отчёт.c_str());
    char байт = 0;
    // A byte and the pipe's close both end the wait; a failed read fails
    // the child.
    if (пауза >= 0 && read(пауза, &байт, 1) < 0) _exit(1);
    // Gone as after a crash: no exit routine runs, the job is left behind.
    _exit(начато ? 0 : 1);
}

std::string дождаться_отчёта(const std::string& отчёт) {
    for (int i = 0; i < 500 && !есть_файл(отчёт); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return содержимое(отчёт);
}

}  // namespace

TEST(Папка_задач, у_двух_клиентов_свои_папки_и_живая_не_сметается) {
    Временный_дом дом;
    подготовить_папки();
    int труба[2];
    // Close-on-exec, so that no job holds the pipe open.
    ASSERT_EQ(pipe2(труба, O_CLOEXEC), 0);
    const pid_t второй = второй_клиент(дом.путь + "/отчёт", труба);
    ASSERT_GT(второй, 0);
    close(труба[0]);
    const std::string его = дождаться_отчёта(дом.путь + "/отчёт");
    ASSERT_FALSE(его.empty());
    const pid_t его_задание = номер_задания(его, 1);
    ASSERT_GT(его_задание, 1);

    // The parent's first slot path claims a folder of its own; the live
    // client's folder and job are left as they are.
    EXPECT_NE(папка_задач(), его);
    EXPECT_NE(путь_слота(Слот::список, "out"), его + "/задача1.out");
    EXPECT_TRUE(есть_файл(его + "/задача1.sh"));
    EXPECT_EQ(kill(его_задание, 0), 0) << "the live client's job still runs";
    EXPECT_TRUE(работают_другие());

    close(труба[1]);
    int итог = 0;
    ASSERT_EQ(waitpid(второй, &итог, 0), второй);
    EXPECT_FALSE(работают_другие()) << "a dead client's lock is gone with it";
    kill(-его_задание, SIGKILL);
}

TEST(Папка_задач, умерший_клиент_не_оставляет_ни_папки_ни_задания) {
    Временный_дом дом;
    подготовить_папки();
    const pid_t второй = второй_клиент(дом.путь + "/отчёт", nullptr);
    ASSERT_GT(второй, 0);
    int итог = 0;
    ASSERT_EQ(waitpid(второй, &итог, 0), второй);
    ASSERT_EQ(итог, 0);
    const std::string его = содержимое(дом.путь + "/отчёт");
    const pid_t его_задание = номер_задания(его, 1);
    ASSERT_GT(его_задание, 1);
    ASSERT_EQ(kill(его_задание, 0), 0) << "the dead client's job outlived it";

    // The next client to start sweeps: the job is stopped, the folder gone.
    const std::string своя = папка_задач();
    EXPECT_NE(своя, его);
    EXPECT_TRUE(процесс_ушёл(его_задание));
    EXPECT_FALSE(есть_файл(его));
    EXPECT_TRUE(есть_файл(своя + "/замок"));
}

// A dead client's задачаN.pid may name an id the system has handed out again.
TEST(Папка_задач, чужой_процесс_с_номером_брошенного_задания_не_тронут) {
    Временный_дом дом;
    подготовить_папки();
    const pid_t чужой = fork();
    ASSERT_GE(чужой, 0);
    if (чужой == 0) {
        setpgid(0, 0);
        execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(чужой, чужой);
    // A dead client's folder: nobody holds its lock.
    const std::string мёртвая = папка_данных() + "/задачи/1-мёртв";
    std::filesystem::create_directories(мёртвая);
    записать(мёртвая + "/замок", "");
    записать(мёртвая + "/задача3.pid", std::to_string(чужой) + "\n");
    записать(мёртвая + "/задача3.sh", "sleep 30\n");
    папка_задач();
    EXPECT_FALSE(есть_файл(мёртвая));
    EXPECT_EQ(waitpid(чужой, nullptr, WNOHANG), 0) << "the stranger still runs";
    kill(чужой, SIGKILL);
    waitpid(чужой, nullptr, 0);
}

// Clients used to keep their slot files in the data folder itself; a new
// client removes them, but not those of a slot whose job still runs there.
TEST(Папка_задач, прежние_файлы_слотов_в_папке_данных_убраны) {
    Временный_дом дом;
    подготовить_папки();
    const std::string данные = папка_данных();
    for (const char* вид : {".sh", ".out", ".err", ".done", ".pid"}) записать(данные + "/задача1" + вид, "1");
    // Slot 2's job of that layout still runs: its files stay.
    const std::string скрипт = данные + "/задача2.sh";
    записать(скрипт, "sleep 30\n");
    const pid_t работает = fork();
    ASSERT_GE(работает, 0);
    if (работает == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", скрипт.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(работает, работает);
    записать(данные + "/задача2.pid", std::to_string(работает) + "\n");
    записать(данные + "/задача2.out", "ответ");
    for (int i = 0; i < 250 && содержимое("/proc/" + std::to_string(работает) + "/cmdline").rfind("sh", 0) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    папка_задач();
    for (const char* вид : {".sh", ".out", ".err", ".done", ".pid"})
        EXPECT_FALSE(есть_файл(данные + "/задача1" + вид)) << вид;
    EXPECT_TRUE(есть_файл(данные + "/задача2.out"));
    EXPECT_EQ(waitpid(работает, nullptr, WNOHANG), 0) << "its job was left running";
    kill(-работает, SIGKILL);
    waitpid(работает, nullptr, 0);
}

TEST(Папка_задач, при_выходе_задания_остановлены_и_папки_нет) {
    Временный_дом дом;
    подготовить_папки();
    ASSERT_TRUE(запустить_слот(Слот::скачивание, "sleep 30\n"));
    ASSERT_TRUE(запустить_слот(Слот::действие, "sleep 30\n"));
    const std::string своя = папка_задач();
    const pid_t третье = номер_задания(своя, 3);
    const pid_t пятое = номер_задания(своя, 5);
    ASSERT_EQ(kill(третье, 0), 0);
    остановить_все_задания();
    освободить_папку_задач();
    // Reaped by the exit routine itself: no zombie holds the ids.
    EXPECT_NE(kill(третье, 0), 0);
    EXPECT_NE(kill(пятое, 0), 0);
    EXPECT_FALSE(есть_файл(своя));
}
