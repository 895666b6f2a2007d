// The request log's writer: every line out, whole and in order, none dropped.
//
// Lines appended from many threads at once, and into a pipe whose reader
// is slower than the appenders, must all come out by the time the log is
// ended; lines one thread appends after another's come out after them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/log.h"

namespace {

using namespace сервер;

std::string прочитать_всё(int fd) {
    std::string т;
    char буфер[65536];
    ssize_t n;
    while ((n = read(fd, буфер, sizeof буфер)) > 0) т.append(буфер, static_cast<size_t>(n));
    return т;
}

std::vector<std::string> строки(const std::string& т) {
    std::vector<std::string> итог;
    std::istringstream п(т);
    for (std::string с; std::getline(п, с);) итог.push_back(с);
    return итог;
}

// Appends `сколько` lines "<поток> <номер> <хвост>" from each of `потоков`
// threads through a pipe read slowly at the other end, and checks that each
// thread's lines all came out whole and in order.
void проверить_потоки(int потоков, int сколько, const std::string& хвост, bool медленно) {
    int труба[2];
    ASSERT_EQ(pipe(труба), 0);
    std::string принято;
    std::thread читатель([&] {
        if (медленно) {
            char буфер[4096];
            ssize_t n;
            while ((n = read(труба[0], буфер, sizeof буфер)) > 0) {
                принято.append(буфер, static_cast<size_t>(n));
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        } else {
            принято = прочитать_всё(труба[0]);
        }
    });
    Журнал ж;
    начать_журнал(ж, труба[1]);
    std::vector<std::thread> пишущие;
    for (int п = 0; п < потоков; ++п)
        пишущие.emplace_back([&ж, п, сколько, &хвост] {
            for (int i = 0; i < сколько; ++i)
                записать_строку(ж, std::to_string(п) + " " + std::to_string(i) + " " + хвост + "\n");
        });
    for (auto& т : пишущие) т.join();
    закончить_журнал(ж);
    close(труба[1]);
    читатель.join();
    close(труба[0]);

    std::vector<int> следующий(static_cast<size_t>(потоков), 0);
    size_t всего = 0;
    for (const std::string& с : строки(принято)) {
        std::istringstream п(с);
        int поток = -1, номер = -1;
        std::string конец;
        п >> поток >> номер >> конец;
        ASSERT_TRUE(поток >= 0 && поток < потоков && конец == хвост) << "a broken line: " << с;
        ASSERT_EQ(номер, следующий[static_cast<size_t>(поток)]) << "out of order or lost: " << с;
        ++следующий[static_cast<size_t>(поток)];
        ++всего;
    }
    EXPECT_EQ(всего, static_cast<size_t>(потоков) * static_cast<size_t>(сколько));
}

TEST(Журнал, строки_многих_потоков_выходят_все_целыми_и_по_порядку) {
    проверить_потоки(8, 20000, "GET", false);
}

// 3 MiB of lines against a reader that takes 4 KiB at a time with pauses:
// past the buffer's bound the appenders wait for the writer.
TEST(Журнал, медленный_читатель_не_теряет_строк) {
    проверить_потоки(4, 3000, std::string(250, 'x'), true);
}

TEST(Журнал, строка_записанная_после_другой_выходит_после_неё) {
    char шаблон[] = "/tmp/undra-log-test-XXXXXX";
    int fd = mkstemp(шаблон);
    ASSERT_GE(fd, 0);
    unlink(шаблон);
    Журнал ж;
    начать_журнал(ж, fd);
    for (int i = 0; i < 200; ++i) {
        // Each line from a new thread, started once the one before is done.
        std::thread([&ж, i] { записать_строку(ж, std::to_string(i) + "\n"); }).join();
    }
    закончить_журнал(ж);
    lseek(fd, 0, SEEK_SET);
    std::vector<std::string> вышло = строки(прочитать_всё(fd));
    close(fd);
    ASSERT_EQ(вышло.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(вышло[static_cast<size_t>(i)], std::to_string(i));
}

}  // namespace
