// The administrator token: its file, its making, and the check of a request.
//
// Called by main at start and by the HTTP layer for every request. A token
// file that its group or others may read or write is refused, and so is one
// that is not a regular file. While the server runs, one thread watches the
// file and hands a changed token to the request threads (ключ_сейчас). A new
// token is written to a fresh 0600 file beside its place and renamed there
// without replacing anything, so the file is never seen empty or half
// written, two servers started at once agree on one token, a symlink planted
// at the name is never written through, and a file that exists is never
// rewritten. The comparison touches every byte whatever it finds, so the
// time of a refusal tells an attacker nothing about how much of a guess was
// right.
#include "server/token.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace сервер {

namespace {

std::string без_краёв(const std::string& т) {
    size_t н = т.find_first_not_of(" \t\r\n");
    if (н == std::string::npos) return "";
    size_t к = т.find_last_not_of(" \t\r\n");
    return т.substr(н, к - н + 1);
}

Токен прочитать(int fd, const std::string& файл) {
    Токен итог;
    struct stat о;
    if (fstat(fd, &о) != 0) {
        итог.ошибка = "не читается файл токена " + файл + ": " + std::strerror(errno);
        return итог;
    }
    // A FIFO would be read for as long as nobody writes to it, and signals
    // are blocked while the token is read; a device or a folder holds no token.
    if (!S_ISREG(о.st_mode)) {
        итог.ошибка = "файл токена " + файл + " не обычный файл";
        return итог;
    }
    // Root may read any file: one that another user owns, that user could
    // rewrite, and so choose the token.
    if (geteuid() == 0 && о.st_uid != 0) {
        итог.ошибка = "файл токена " + файл + " принадлежит другому пользователю (uid " +
                      std::to_string(о.st_uid) + "), а сервер запущен от root: исправьте это "
                      "командой chown root " + файл + " и запустите сервер снова";
        return итог;
    }
    // Whoever may read the token may do anything the administrator may, and
    // whoever may write it may choose it: a file open to others is refused,
    // not served with a warning nobody reads.
    if ((о.st_mode & 077) != 0) {
        char права[8];
        std::snprintf(права, sizeof права, "%04o", static_cast<unsigned>(о.st_mode & 07777));
        итог.ошибка = "файл токена " + файл + " доступен не только владельцу (права " + права +
                      "): исправьте это командой chmod 600 " + файл + " и запустите сервер снова";
        return итог;
    }
    итог.свойства = о;
    std::string текст;
    char буфер[4096];
    ssize_t n;
    while ((n = read(fd, буфер, sizeof буфер)) > 0 && текст.size() < 65536) текст.append(буфер, n);
    if (n < 0) итог.ошибка = "не читается файл токена " + файл + ": " + std::strerror(errno);
    итог.текст = без_краёв(текст);
    if (итог.ошибка.empty() && итог.текст.empty()) итог.ошибка = "файл токена " + файл + " пуст";
    if (итог.ошибка.empty() && итог.текст.find_first_of(" \t\r\n") != std::string::npos)
        итог.ошибка = "в файле токена " + файл + " больше одной строки или пробелы внутри";
    return итог;
}

std::string новый_токен() {
    unsigned char случайные[24];
    size_t есть = 0;
    while (есть < sizeof случайные) {
        ssize_t n = getrandom(случайные + есть, sizeof случайные - есть, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        есть += static_cast<size_t>(n);
    }
    static const char* цифры = "0123456789abcdef";
    std::string т;
    for (unsigned char б : случайные) {
        т += цифры[б >> 4];
        т += цифры[б & 15];
    }
    return т;
}

// Equality of two texts whose time depends on their lengths only.
bool равны_без_утечки(const std::string& а, const std::string& б) {
    size_t n = std::max(а.size(), б.size());
    volatile unsigned char разница = а.size() == б.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < а.size() ? static_cast<unsigned char>(а[i]) : 0;
        unsigned char y = i < б.size() ? static_cast<unsigned char>(б[i]) : 0;
        разница = разница | (x ^ y);
    }
    return разница == 0;
}

std::string папка_файла(const std::string& файл) {
    return файл.find('/') == std::string::npos ? "."
                                               : файл.substr(0, std::max<size_t>(1, файл.rfind('/')));
}

// Writes the token into a fresh file beside `файл` and moves it to that name
// with a rename that refuses an existing entry, so the name only ever holds a
// whole token. 0, or the errno (EEXIST when another start won the name).
int поставить_новый(const std::string& файл, const std::string& токен) {
    std::string временный = файл + ".новый-" + новый_токен().substr(0, 16);
    int fd = open(временный.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    std::string строка = токен + "\n";
    bool записан = fchmod(fd, 0600) == 0 &&
                   write(fd, строка.data(), строка.size()) == static_cast<ssize_t>(строка.size()) &&
                   fsync(fd) == 0;
    int код = записан ? 0 : errno;
    close(fd);
    if (код == 0 && renameat2(AT_FDCWD, временный.c_str(), AT_FDCWD, файл.c_str(),
                              RENAME_NOREPLACE) != 0) {
        код = errno;
        // File systems without RENAME_NOREPLACE: a hard link refuses an
        // existing name just as well.
        if (код == EINVAL || код == ENOSYS) код = link(временный.c_str(), файл.c_str()) ? errno : 0;
    }
    unlink(временный.c_str());
    if (код == 0) {
        int п = open(папка_файла(файл).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (п >= 0) {
            fsync(п);
            close(п);
        }
    }
    return код;
}

Токен открыть_и_прочитать(const std::string& файл) {
    Токен итог;
    // Without blocking: a FIFO is refused at once, not waited on.
    int fd = open(файл.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        итог.ошибка = "не открывается файл токена " + файл + ": " + std::strerror(errno);
        return итог;
    }
    итог = прочитать(fd, файл);
    close(fd);
    return итог;
}

bool тот_же_файл(const struct stat& а, const struct stat& б) {
    return а.st_dev == б.st_dev && а.st_ino == б.st_ino && а.st_size == б.st_size &&
           а.st_mtim.tv_sec == б.st_mtim.tv_sec && а.st_mtim.tv_nsec == б.st_mtim.tv_nsec &&
           а.st_ctim.tv_sec == б.st_ctim.tv_sec && а.st_ctim.tv_nsec == б.st_ctim.tv_nsec;
}

void поставить_ключ(Надзор_токена& н, const Ключ& к) {
    std::lock_guard<std::mutex> з(н.замок);
    н.ключ = к;
    н.поколение.fetch_add(1, std::memory_order_release);
}

// Looks at the file once and puts a changed token in force. A file that
// fails the start-up checks, or is gone, leaves no token in force.
void проверить_файл_токена(Надзор_токена& н) {
    struct stat о;
    bool есть = stat(н.файл.c_str(), &о) == 0;
    if (есть ? тот_же_файл(о, н.виденное) : н.виденное.st_ino == 0) return;
    Токен т;
    if (есть) т = открыть_и_прочитать(н.файл);
    else т.ошибка = "файл токена " + н.файл + " исчез";
    Ключ прежний = ключ_сейчас(н);
    Ключ новый = прежний;
    if (т.ошибка.empty()) {
        новый = {т.текст, т.свойства.st_dev, т.свойства.st_ino};
        н.виденное = т.свойства;
    } else {
        // The file that was the token stays hidden under its other names.
        новый.текст.clear();
        if (есть) н.виденное = о;
        else н.виденное = {};
    }
    поставить_ключ(н, новый);
    if (!т.ошибка.empty())
        std::fprintf(stderr, "undra-server: %s — токен не принимается, пока файл не исправлен\n",
                     т.ошибка.c_str());
    else if (новый.текст != прежний.текст)
        std::fprintf(stderr, "undra-server: файл токена %s сменился, принят новый токен\n",
                     н.файл.c_str());
}

// The watch thread: woken by any change in the file's folder, and once a
// second whatever happens, since a watch on the folder misses a file that
// reaches the name through a symlink or a folder renamed in its place.
void следить(Надзор_токена* н) {
    for (;;) {
        pollfd ждём[2] = {{н->будильник, POLLIN, 0}, {н->уведомления, POLLIN, 0}};
        int готово = poll(ждём, 2, 1000);
        if (ждём[0].revents != 0) return;
        if (готово > 0 && (ждём[1].revents & POLLIN)) {
            alignas(inotify_event) char буфер[4096];
            while (read(н->уведомления, буфер, sizeof буфер) > 0) {}
        }
        проверить_файл_токена(*н);
    }
}

std::atomic<uint64_t> номер_надзора{0};

}  // namespace

void начать_надзор(Надзор_токена& н, const std::string& файл, const Токен& первый) {
    н.файл = файл;
    н.номер = ++номер_надзора;
    н.виденное = первый.свойства;
    поставить_ключ(н, {первый.текст, первый.свойства.st_dev, первый.свойства.st_ino});
    // Renames over the file, writes closed on it, its rights changed: each
    // wakes the thread, which then looks at the file itself.
    н.уведомления = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (н.уведомления >= 0)
        inotify_add_watch(н.уведомления, папка_файла(файл).c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    // Without a way to stop it, the thread is not started: the token read
    // at start stays in force.
    н.будильник = eventfd(0, EFD_CLOEXEC);
    if (н.будильник >= 0) н.поток = std::thread(следить, &н);
}

void закончить_надзор(Надзор_токена& н) {
    if (н.поток.joinable()) {
        uint64_t один = 1;
        if (write(н.будильник, &один, sizeof один) < 0) {}
        н.поток.join();
    }
    if (н.уведомления >= 0) close(н.уведомления);
    if (н.будильник >= 0) close(н.будильник);
    н.уведомления = н.будильник = -1;
}

const Ключ& ключ_сейчас(const Надзор_токена& н) {
    // Each thread keeps its own copy, so a request reads one atomic and
    // takes no lock unless the key changed since that thread last looked.
    thread_local uint64_t чей = 0, поколение = 0;
    thread_local Ключ копия;
    if (чей != н.номер || поколение != н.поколение.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> з(н.замок);
        копия = н.ключ;
        поколение = н.поколение.load(std::memory_order_relaxed);
        чей = н.номер;
    }
    return копия;
}

Токен получить_токен(const std::string& файл) {
    Токен итог;
    // Two passes: when another server made the file between our look and our
    // making, the second pass reads the token it made.
    for (int проход = 0; проход < 2; ++проход) {
        struct stat о;
        if (stat(файл.c_str(), &о) == 0) return открыть_и_прочитать(файл);
        if (errno != ENOENT) {
            итог.ошибка = "не открывается файл токена " + файл + ": " + std::strerror(errno);
            return итог;
        }
        if (проход == 1) break;
        std::string т = новый_токен();
        if (т.empty()) {
            итог.ошибка = "нет случайных чисел от системы: " + std::string(std::strerror(errno));
            return итог;
        }
        int код = поставить_новый(файл, т);
        if (код == EEXIST) continue;
        if (код != 0) {
            итог.ошибка = "не создаётся файл токена " + файл + ": " + std::strerror(код);
            return итог;
        }
        итог.текст = т;
        итог.создан = true;
        stat(файл.c_str(), &итог.свойства);
        return итог;
    }
    // The name is taken by something that cannot be opened: a symlink to
    // nowhere, which is never written through.
    итог.ошибка = "не создаётся файл токена " + файл + ": на его месте висячая ссылка";
    return итог;
}

bool токен_подходит(const std::string& заголовок, const std::string& токен) {
    static const std::string схема = "bearer ";
    if (токен.empty() || заголовок.size() < схема.size()) return false;
    for (size_t i = 0; i < схема.size(); ++i) {
        char с = заголовок[i];
        if (с >= 'A' && с <= 'Z') с = static_cast<char>(с + 32);
        if (с != схема[i]) return false;
    }
    return равны_без_утечки(без_краёв(заголовок.substr(схема.size())), токен);
}

}  // namespace сервер
