// The administrator token: read from its file, or made and saved when absent.
//
// Called at start by main (получить_токен, начать_надзор) and on every
// request by the HTTP layer (токен_подходит, ключ_сейчас). The token is
// never written anywhere but its own file (mode 0600) and never printed:
// messages name the file, not the token. While the server runs, a thread
// watches the file; a rotated file that fails the start-up checks leaves
// no token in force, so nobody is let in on a file others could read.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>

namespace сервер {

struct Токен {
    std::string текст;
    std::string ошибка;     // why there is no token; empty when there is one
    bool создан = false;    // true when this start made the file
    struct stat свойства {};  // the file's, as read (made) when there is no error
};

// The token in force and the file it came from. An empty text accepts
// nobody: the file was replaced by one that cannot serve.
struct Ключ {
    std::string текст;
    dev_t устройство = 0;
    ino_t узел = 0;
};

// The token file watched while the server runs, so that a rotated file
// (a new one renamed over it) is noticed and its token taken. Requests read
// the key through ключ_сейчас, which costs one atomic load unless it changed.
struct Надзор_токена {
    std::string файл;
    uint64_t номер = 0;                  // tells watchers apart in the threads' copies
    mutable std::mutex замок;
    Ключ ключ;                           // under замок
    std::atomic<uint64_t> поколение{0};  // grows with every change of ключ
    struct stat виденное {};             // the watch thread's own
    int уведомления = -1;                // inotify, on the file's folder
    int будильник = -1;                  // eventfd that stops the thread
    std::thread поток;
};

// Reads the token file, or creates it with a new random token of 48 characters;
// a file with any permission for group or others is an error saying how to fix it.
Токен получить_токен(const std::string& файл);
// True when the Authorization value is "Bearer " and the token; constant time
// in the token's content.
bool токен_подходит(const std::string& заголовок, const std::string& токен);
// Starts watching `файл`, whose token `первый` was read at start.
void начать_надзор(Надзор_токена& н, const std::string& файл, const Токен& первый);
// Stops the watch thread.
void закончить_надзор(Надзор_токена& н);
// The key in force, as this thread last copied it; valid until the thread's
// next call.
const Ключ& ключ_сейчас(const Надзор_токена& н);

}  // namespace сервер
