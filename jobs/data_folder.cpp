// The data folder, the settings file and the authorization header file.
//
// Folder and rights work is handed to the shell (umask, mkdir, chmod, rm) and
// its results are not examined; the files are written from here. The one
// thing not to miss: the header file is put in place only after its new line
// was written whole. A short or failed write must not replace a good header,
// because curl sends a request without it when the file is empty, the server
// answers 401, and a 401 logs the user out and deletes the saved credentials.
#include "jobs/data_folder.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "app/state.h"
#include "toolkit/text.h"

namespace {

// Writes the whole text into a file that the shell has just created with
// owner-only rights. The file is narrowed before the first byte goes in, so a
// file that existed with wider rights never holds the token readable to others.
// True only when every byte reached the file.
bool записать_личный_файл(const std::string& путь, const std::string& текст) {
    std::FILE* файл = std::fopen(путь.c_str(), "wb");
    if (файл == nullptr) return false;
    fchmod(fileno(файл), 0600);
    const bool записано = std::fwrite(текст.data(), 1, текст.size(), файл) == текст.size();
    const bool закрыто = std::fclose(файл) == 0;
    return записано && закрыто;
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
    if (дом == nullptr || дом[0] == '\0') return "/tmp";
    return дом;
}

std::string папка_данных() { return домашняя() + "/.undra-проводник"; }

std::string путь_настроек() { return папка_данных() + "/настройки.txt"; }

std::string путь_заголовка() { return папка_данных() + "/заголовок.txt"; }

std::string путь_слота(int64_t слот, const std::string& вид) {
    return папка_данных() + "/задача" + std::to_string(слот) + "." + вид;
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

void сохранить_настройки(const Состояние& состояние) {
    подготовить_папки();
    const std::string путь = путь_настроек();
    выполнить("umask 077; : > '" + для_оболочки(путь) + "'");
    записать_личный_файл(путь, "адрес=" + состояние.адрес + "\nтокен=" + состояние.токен + "\n");
    выполнить("chmod 600 '" + для_оболочки(путь) + "'");
}

void забыть_токен() {
    выполнить("rm -f '" + для_оболочки(путь_настроек()) + "' '" +
              для_оболочки(путь_заголовка()) + "'");
}

void записать_заголовок(const Состояние& состояние) {
    const std::string путь = путь_заголовка();
    const std::string временный = путь + ".tmp";
    выполнить("umask 077; : > '" + для_оболочки(временный) + "'");
    const bool записано = записать_личный_файл(
        временный, "Authorization: Bearer " + обрезать_края(состояние.токен) + "\n");
    выполнить("chmod 600 '" + для_оболочки(временный) + "'");
    if (записано) std::rename(временный.c_str(), путь.c_str());
}
