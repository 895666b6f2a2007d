// Test helpers for the job code: a private HOME (a fresh temporary folder
// set as HOME, removed with everything in it afterwards), small file helpers,
// a bounded wait for a slot's status word, a temporary PATH and a folder of
// tools without curl.
//
// The job functions find the data folder through HOME on every call, so each
// test that touches files builds a Временный_дом first; tests then never
// share a data folder, also when CTest runs them side by side. Jobs inherit
// HOME and PATH from the test process, so both must be set before a start.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "jobs/slots.h"

struct Временный_дом {
    std::string корень;  // the mkdtemp folder, removed at the end
    std::string путь;    // HOME: корень + хвост
    std::string прежний;
    bool был = false;

    // `хвост` lets a test put awkward characters into the home path itself.
    explicit Временный_дом(const std::string& хвост = "") {
        char образец[] = "/tmp/undra-jobs-XXXXXX";
        const char* папка = mkdtemp(образец);
        EXPECT_NE(папка, nullptr);
        корень = папка ? папка : "";
        путь = корень + хвост;
        if (!хвост.empty()) std::filesystem::create_directories(путь);
        if (const char* дом = std::getenv("HOME")) {
            прежний = дом;
            был = true;
        }
        setenv("HOME", путь.c_str(), 1);
    }
    ~Временный_дом() {
        if (был) setenv("HOME", прежний.c_str(), 1);
        else unsetenv("HOME");
        std::error_code ошибка;
        if (!корень.empty()) std::filesystem::remove_all(корень, ошибка);
    }
    Временный_дом(const Временный_дом&) = delete;
    Временный_дом& operator=(const Временный_дом&) = delete;
};

inline std::string содержимое(const std::string& путь) {
    std::ifstream файл(путь, std::ios::binary);
    std::stringstream поток;
    поток << файл.rdbuf();
    return поток.str();
}

inline bool есть_файл(const std::string& путь) {
    struct stat сведения {};
    return lstat(путь.c_str(), &сведения) == 0;
}

// Permission bits of a file or folder; -1 when it does not exist.
inline int права(const std::string& путь) {
    struct stat сведения {};
    if (stat(путь.c_str(), &сведения) != 0) return -1;
    return static_cast<int>(сведения.st_mode & 07777);
}

inline void записать(const std::string& путь, const std::string& текст) {
    std::ofstream файл(путь, std::ios::binary | std::ios::trunc);
    файл << текст;
}

// Polls a slot's status word the way the frame loop does, every 20 ms, until
// it is there or `секунд` have passed; "" when the job did not end in time.
inline std::string дождаться_итога(Слот слот, double секунд) {
    const auto конец = std::chrono::steady_clock::now() + std::chrono::duration<double>(секунд);
    while (std::chrono::steady_clock::now() < конец) {
        const std::string слово = итог_слота(слот);
        if (!слово.empty()) return слово;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

// PATH for the test process and its jobs, restored afterwards.
struct Временный_path {
    std::string прежний;
    explicit Временный_path(const std::string& путь) {
        if (const char* был = std::getenv("PATH")) прежний = был;
        setenv("PATH", путь.c_str(), 1);
    }
    ~Временный_path() { setenv("PATH", прежний.c_str(), 1); }
    Временный_path(const Временный_path&) = delete;
    Временный_path& operator=(const Временный_path&) = delete;
};

// A folder of links to sh and the core utilities the jobs use, to curl when
// asked, and to nothing else: no desktop opener in any case.
inline std::string папка_утилит(const std::string& папка, bool с_curl) {
    std::filesystem::create_directories(папка);
    std::vector<std::string> имена = {"sh", "rm", "mv", "mkdir", "chmod", "cat", "sleep", "tr", "cmp", "uname", "printf"};
    if (с_curl) имена.push_back("curl");
    for (const std::string& имя : имена) {
        for (const char* откуда : {"/usr/bin/", "/bin/"}) {
            const std::string цель = std::string(откуда) + имя;
            if (есть_файл(цель)) {
                std::filesystem::create_symlink(цель, папка + "/" + имя);
                break;
            }
        }
    }
    return папка;
}

// The same without curl.
inline std::string папка_без_curl(const std::string& где) { return папка_утилит(где + "/bin-без-curl", false); }
