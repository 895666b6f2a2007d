// Folder trees for the server's tests: a picture of every entry and what it
// is, and the one kind of entry the shell cannot make.
//
// Used by tests/server_containment.cpp and tests/server_delete.cpp to show
// that a refused request left a tree exactly as it was. Nothing is followed
// and nothing but a regular file is opened: reading a FIFO would block.
#pragma once

#include <map>
#include <string>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/server_http.h"

// Every entry below a folder: a file with its contents, a symlink as
// "-> target", a folder as "", anything else by its kind.
inline std::map<std::string, std::string> снимок(const std::string& папка,
                                                 const std::string& приставка = "") {
    std::map<std::string, std::string> итог;
    DIR* д = opendir(папка.c_str());
    if (!д) return итог;
    while (dirent* з = readdir(д)) {
        std::string имя = з->d_name;
        if (имя == "." || имя == "..") continue;
        std::string путь = папка + "/" + имя;
        struct stat о {};
        lstat(путь.c_str(), &о);
        if (S_ISLNK(о.st_mode)) {
            char цель[4096];
            const ssize_t длина = readlink(путь.c_str(), цель, sizeof цель);
            итог[приставка + имя] = "-> " + std::string(цель, длина > 0 ? size_t(длина) : 0);
        } else if (S_ISDIR(о.st_mode)) {
            итог[приставка + имя + "/"] = "";
            for (auto& [к, з2] : снимок(путь, приставка + имя + "/")) итог[к] = з2;
        } else if (S_ISREG(о.st_mode)) {
            итог[приставка + имя] = прочитать_файл(путь);
        } else {
            итог[приставка + имя] = S_ISFIFO(о.st_mode)   ? "<канал>"
                                    : S_ISSOCK(о.st_mode) ? "<сокет>"
                                                          : "<устройство>";
        }
    }
    closedir(д);
    return итог;
}

// A UNIX socket, never listening, at `путь`: bound at a short name (a socket's
// path is limited to 108 bytes) and moved there.
inline bool сделать_сокет(const std::string& путь) {
    std::string короткий = "/tmp/undra-sock-" + std::to_string(getpid());
    unlink(короткий.c_str());
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un а{};
    а.sun_family = AF_UNIX;
    короткий.copy(а.sun_path, sizeof а.sun_path - 1);
    bool есть = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&а), sizeof а) == 0;
    if (s >= 0) close(s);
    bool на_месте = есть && rename(короткий.c_str(), путь.c_str()) == 0;
    if (!на_месте) unlink(короткий.c_str());
    return на_месте;
}
