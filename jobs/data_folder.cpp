// The data folder, the settings file and the authorization header file.
//
// Folder work is handed to the shell (umask, mkdir, chmod, rm) and its
// results are not examined; the token files are written from here, and only
// into a data folder that is provably ours alone: a real folder, not a link,
// owned by this user, mode 0700. Each token file is written whole under a
// ".tmp" name, owner-only, and renamed into place, so neither a full disk nor
// a crash leaves an empty or half file where the old one was. A short or
// failed header write must not replace a good header either, because curl
// sends a request without it when the file is empty, the server answers 401,
// and a 401 logs the user out and deletes the saved credentials.
#include "jobs/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/state.h"
#include "jobs/instance.h"
#include "toolkit/text.h"

// The whole text into путь + ".tmp", owner-only and never through a link,
// then renamed over путь. A ".tmp" that existed with wider rights or another
// owner is narrowed or refused before the first byte goes in. With `на_диск`
// the bytes are flushed to the disk first, which is also where a full disk
// shows on file systems that allocate late.
bool записать_файл_целиком(const std::string& путь, const std::string& текст, bool на_диск) {
    const std::string временный = путь + ".tmp";
    const int файл = open(временный.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (файл < 0) return false;
    struct stat сведения {};
    bool целиком = fstat(файл, &сведения) == 0 && S_ISREG(сведения.st_mode) &&
                   сведения.st_uid == geteuid() && fchmod(файл, 0600) == 0;
    size_t записано = 0;
    while (целиком && записано < текст.size()) {
        const ssize_t n = write(файл, текст.data() + записано, текст.size() - записано);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) целиком = false;
        else записано += size_t(n);
    }
    if (на_диск) целиком = fsync(файл) == 0 && целиком;
    целиком = close(файл) == 0 && целиком;
    if (целиком && std::rename(временный.c_str(), путь.c_str()) == 0) return true;
    std::remove(временный.c_str());
    return false;
}

namespace {

// A private folder for a process without a home: made once, mode 0700, with
// a name nobody can guess or take first.
std::string личная_временная() {
    static const std::string папка = [] {
        char образец[] = "/tmp/undra-XXXXXX";
        const char* сделана = mkdtemp(образец);
        return std::string(сделана != nullptr ? сделана : "");
    }();
    return папка;
}

void выполнить(const std::string& команда) {
    const int итог = std::system(команда.c_str());
    (void)итог;  // auxiliary commands: their results are not examined
}

}  // namespace

// --- paths ------------------------------------------------------------------

std::string для_оболочки(const std::string& текст) {
    std::string итог;
    итог.reserve(текст.size());
    for (const char байт : текст) {
        if (байт == '\'') итог += "'\\''";
        else итог += байт;
    }
    return итог;
}

std::string в_кавычках(const std::string& текст) { return "'" + для_оболочки(текст) + "'"; }

std::string домашняя() {
    const char* дом = std::getenv("HOME");
    if (дом != nullptr && дом[0] != '\0') return дом;
    // Not "/tmp": a fixed name in a shared folder could be made by another
    // user first, as a link or a folder of theirs.
    const char* своя = std::getenv("XDG_RUNTIME_DIR");
    if (своя != nullptr && своя[0] != '\0') return своя;
    return личная_временная();
}

std::string папка_данных() { return домашняя() + "/.undra-проводник"; }

std::string путь_настроек() { return папка_данных() + "/настройки.txt"; }

std::string путь_заголовка() { return папка_данных() + "/заголовок.txt"; }

std::string основа_слота(Слот слот) { return "задача" + std::to_string(int64_t(слот)); }

std::string путь_слота(Слот слот, const std::string& вид) {
    return папка_задач() + "/" + основа_слота(слот) + "." + вид;
}

std::string папка_кэша() { return папка_данных() + "/кэш"; }

bool прочитать_файл(const std::string& путь, std::string& текст) {
    std::FILE* файл = std::fopen(путь.c_str(), "rb");
    if (файл == nullptr) return false;
    текст.clear();
    char кусок[65536];
    size_t прочитано = 0;
    while ((прочитано = std::fread(кусок, 1, sizeof кусок, файл)) > 0) текст.append(кусок, прочитано);
    const bool ошибка = std::ferror(файл) != 0;
    std::fclose(файл);
    return !ошибка;
}

// --- folders and settings ---------------------------------------------------

void подготовить_папки() {
    const std::string папки = "'" + для_оболочки(папка_данных()) + "' '" + для_оболочки(папка_кэша()) + "'";
    // mkdir -m applies only to folders it creates; one made earlier with
    // wider rights is narrowed as well.
    выполнить("umask 077; mkdir -p -m 700 " + папки + "; chmod 700 " + папки);
}

std::string помеха_папки() {
    struct stat сведения {};
    if (lstat(папка_данных().c_str(), &сведения) != 0)
        return "Папка ~/.undra-проводник не создалась — токен не записан";
    if (S_ISLNK(сведения.st_mode)) return "~/.undra-проводник — ссылка, а не папка: токен туда не пишу";
    if (!S_ISDIR(сведения.st_mode)) return "~/.undra-проводник — не папка: токен туда не пишу";
    if (сведения.st_uid != geteuid())
        return "~/.undra-проводник принадлежит другому пользователю: токен туда не пишу";
    if ((сведения.st_mode & 077) != 0) return "~/.undra-проводник открыта другим: токен туда не пишу";
    return "";
}

std::string значение_ключа(const std::string& текст, const std::string& ключ) {
    const std::string с_началом = "\n" + текст;
    const std::string метка = "\n" + ключ + "=";
    const size_t место = с_началом.find(метка);
    if (место == std::string::npos) return "";
    const size_t начало = место + метка.size();
    const size_t конец = с_началом.find('\n', начало);
    const size_t длина = конец == std::string::npos ? std::string::npos : конец - начало;
    return обрезать_края(с_началом.substr(начало, длина));
}

std::string сохранить_настройки(const Состояние& состояние) {
    подготовить_папки();
    const std::string помеха = помеха_папки();
    if (!помеха.empty()) return помеха;
    if (!записать_файл_целиком(путь_настроек(),
                              "адрес=" + состояние.адрес + "\nтокен=" + состояние.токен + "\n",
                              true))
        return "Не удалось записать настройки — токен не запомнен";
    return "";
}

void забыть_токен() {
    выполнить("rm -f '" + для_оболочки(путь_настроек()) + "' '" +
              для_оболочки(путь_заголовка()) + "'");
}

bool есть_управляющие(const std::string& текст) {
    for (const char знак : текст)
        if (static_cast<unsigned char>(знак) < 0x20 || знак == 0x7F) return true;
    return false;
}

std::string записать_заголовок(const Состояние& состояние) {
    if (есть_управляющие(обрезать_края(состояние.токен)))
        return "В токене есть служебные знаки — запрос не отправлен";
    const std::string помеха = помеха_папки();
    if (!помеха.empty()) return помеха;
    if (!записать_файл_целиком(путь_заголовка(),
                              "Authorization: Bearer " + обрезать_края(состояние.токен) + "\n",
                              false))
        return "Не удалось записать файл с токеном — запрос не отправлен";
    return "";
}
