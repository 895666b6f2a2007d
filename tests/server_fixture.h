// A running undra-server for tests: start it over a folder, get its port, stop it.
//
// Used by the server's own tests and by client integration tests, which link
// nothing of the server: this header needs only POSIX and the UNDRA_SERVER
// path. The server listens on 127.0.0.1 port 0 and writes the port the kernel
// gave it into a file, so tests running in parallel never collide.
// Must not miss: the destructor stops the server (SIGTERM, then SIGKILL) even
// when the test fails; the server also gets SIGTERM should the test process
// itself die, so no test leaves a server behind.
//
//   Запущенный_сервер сервер;
//   int порт = сервер.запустить("/tmp/корень", "токен");   // 0 on failure
//   ... requests to http://127.0.0.1:порт ...
//   // (stopped when `сервер` goes out of scope)
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef UNDRA_SERVER
#define UNDRA_SERVER "undra-server"
#endif

struct Запущенный_сервер {
    pid_t pid = -1;
    int порт = 0;
    std::string служебная;   // temp folder with the token, port and log files
    std::string журнал;      // the server's standard error
    std::string папка_запуска;  // the server's working folder; the test's when empty

    Запущенный_сервер() = default;
    Запущенный_сервер(const Запущенный_сервер&) = delete;
    Запущенный_сервер& operator=(const Запущенный_сервер&) = delete;
    ~Запущенный_сервер() {
        остановить();
        убрать_служебное();
    }

    // Starts the server over `корень` with the token written to a 0600 file
    // outside it; extra options follow; `программа` is another build to run.
    // Gives the port, or 0 when it did not come up within 10 seconds (see
    // текст_журнала()).
    int запустить(const std::string& корень, const std::string& токен,
                  const std::vector<std::string>& ещё = {},
                  const std::string& программа = UNDRA_SERVER) {
        остановить();
        char шаблон[] = "/tmp/undra-server-test-XXXXXX";
        if (!mkdtemp(шаблон)) return 0;
        служебная = шаблон;
        std::string файл_токена = служебная + "/token.txt";
        std::string файл_порта = служебная + "/port";
        журнал = служебная + "/server.log";
        {
            int fd = open(файл_токена.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) return 0;
            std::string строка = токен + "\n";
            bool записан = write(fd, строка.data(), строка.size()) ==
                           static_cast<ssize_t>(строка.size());
            close(fd);
            if (!записан) return 0;
        }
        std::vector<std::string> доводы = {программа, "--root", корень, "--listen",
                                           "127.0.0.1:0", "--token-file", файл_токена,
                                           "--port-file", файл_порта};
        доводы.insert(доводы.end(), ещё.begin(), ещё.end());
        return запустить_с(доводы, файл_порта);
    }

    // Starts the server with exactly these arguments (argv[0] included); the
    // port is read from `файл_порта`, which the arguments must name.
    int запустить_с(const std::vector<std::string>& доводы, const std::string& файл_порта) {
        if (журнал.empty()) {
            char шаблон[] = "/tmp/undra-server-test-XXXXXX";
            if (!mkdtemp(шаблон)) return 0;
            служебная = шаблон;
            журнал = служебная + "/server.log";
        }
        // Everything the child needs is made before fork: between fork and
        // exec only async-signal-safe calls are allowed.
        std::vector<char*> argv;
        for (const auto& д : доводы) argv.push_back(const_cast<char*>(д.c_str()));
        argv.push_back(nullptr);
        int лог = open(журнал.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_t родитель = getpid();
        pid = fork();
        if (pid < 0) {
            if (лог >= 0) close(лог);
            return 0;
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != родитель) _exit(127);
            if (!папка_запуска.empty() && chdir(папка_запуска.c_str()) != 0) _exit(127);
            if (лог >= 0) {
                dup2(лог, 1);
                dup2(лог, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (лог >= 0) close(лог);
        auto предел = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < предел) {
            std::ifstream ф(файл_порта);
            int п = 0;
            if (ф >> п && п > 0) {
                порт = п;
                return порт;
            }
            int статус = 0;
            if (waitpid(pid, &статус, WNOHANG) == pid) {
                pid = -1;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        остановить();
        return 0;
    }

    // Stops the server and waits for it; gives its exit status (-1 when none ran).
    int остановить() {
        int итог = -1;
        if (pid > 0) {
            kill(pid, SIGTERM);
            int статус = 0;
            auto предел = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (waitpid(pid, &статус, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > предел) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &статус, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            итог = WIFEXITED(статус) ? WEXITSTATUS(статус) : 128 + WTERMSIG(статус);
            pid = -1;
            порт = 0;
        }
        return итог;
    }

    // What the server wrote to its standard error so far.
    std::string текст_журнала() const {
        std::ifstream ф(журнал);
        std::stringstream с;
        с << ф.rdbuf();
        return с.str();
    }

    // Removes the temp folder (the token and log files); the root is the caller's.
    void убрать_служебное() {
        if (служебная.empty()) return;
        nftw(
            служебная.c_str(),
            [](const char* путь, const struct stat*, int, struct FTW*) { return remove(путь); },
            16, FTW_DEPTH | FTW_PHYS);
        служебная.clear();
        журнал.clear();
    }
};

// A fresh folder under /tmp (or `где`), removed with everything in it on
// destruction; `путь` is empty when it could not be made.
struct Временная_папка {
    std::string путь;
    explicit Временная_папка(const std::string& где = "/tmp") {
        std::string шаблон = где + "/undra-test-XXXXXX";
        if (mkdtemp(шаблон.data())) путь = шаблон;
    }
    Временная_папка(const Временная_папка&) = delete;
    Временная_папка& operator=(const Временная_папка&) = delete;
    ~Временная_папка() {
        if (путь.empty()) return;
        nftw(
            путь.c_str(),
            [](const char* п, const struct stat*, int, struct FTW*) { return remove(п); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
};
