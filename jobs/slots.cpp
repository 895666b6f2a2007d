// Job slots: start a script in the background, read what it leaves behind.
//
// A job is `sh задачаN.sh` in a process group of its own, with its output
// sent to /dev/null; it is not waited for. The one thing not to miss: the
// process id of each slot's job is kept here, in this process only, and left
// unreaped until the slot's next job starts or the client exits. An unreaped
// child keeps its id (and so its process group) from being reused, which
// makes it safe to stop the whole group — sh and its curl — when a newer job
// replaces it or the client ends. Were the old job left running, it would
// write its late reply and status into the same files and be taken for the
// new one. Each start also leaves the job's id in задачаN.pid, by which a
// later client stops the jobs of one that died (instance.cpp).
#include "jobs/slots.h"

#include <cassert>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobs/data_folder.h"
#include "toolkit/text.h"

extern char** environ;

namespace {

// Process ids of the jobs started by this process, by slot number; 0: none
// unreaped.
pid_t задание_слота[int64_t(Слот::история) + 1] = {};

pid_t& запись_задания(Слот слот) {
    const int64_t номер = int64_t(слот);
    assert(номер >= int64_t(Слот::список) && номер <= int64_t(Слот::история));
    return задание_слота[номер];
}

// Ends the slot's previous job of this run when it still runs. True when one
// was stopped, so that its half-written reply and error files can go too.
bool остановить_прежнее(Слот слот) {
    pid_t& запись = запись_задания(слот);
    if (запись == 0) return false;
    const pid_t задание = запись;
    запись = 0;
    int итог = 0;
    // Still running when waitpid finds no end; an ended one is reaped now.
    if (waitpid(задание, &итог, WNOHANG) != 0) return false;
    kill(-задание, SIGKILL);
    waitpid(задание, &итог, 0);
    return true;
}

// sh on the script, detached in its own process group; 0 when it could not start.
pid_t запустить_оболочку(const std::string& путь_скрипта) {
    posix_spawn_file_actions_t действия;
    posix_spawnattr_t свойства;
    posix_spawn_file_actions_init(&действия);
    posix_spawnattr_init(&свойства);
    posix_spawn_file_actions_addopen(&действия, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&действия, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&действия, 1, 2);
    sigset_t пустое;
    sigset_t по_умолчанию;
    sigemptyset(&пустое);
    sigemptyset(&по_умолчанию);
    for (const int сигнал : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&по_умолчанию, сигнал);
    posix_spawnattr_setsigmask(&свойства, &пустое);
    posix_spawnattr_setsigdefault(&свойства, &по_умолчанию);
    posix_spawnattr_setpgroup(&свойства, 0);
    posix_spawnattr_setflags(&свойства, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string имя = "sh";
    std::string скрипт = путь_скрипта;
    char* аргументы[] = {имя.data(), скрипт.data(), nullptr};
    pid_t задание = 0;
    const int ошибка = posix_spawn(&задание, "/bin/sh", &действия, &свойства, аргументы, environ);
    posix_spawn_file_actions_destroy(&действия);
    posix_spawnattr_destroy(&свойства);
    return ошибка == 0 ? задание : 0;
}

bool исполняемый_файл(const std::string& путь) {
    struct stat сведения {};
    return stat(путь.c_str(), &сведения) == 0 && S_ISREG(сведения.st_mode) &&
           access(путь.c_str(), X_OK) == 0;
}

}  // namespace

// --- starting -----------------------------------------------------------------

bool запустить_слот(Слот слот, const std::string& скрипт) {
    // Removed here rather than by a shell's rm: the same effect, without
    // two processes started for every request.
    const bool остановлено = остановить_прежнее(слот);
    std::remove(путь_слота(слот, "done").c_str());
    if (остановлено) {
        std::remove(путь_слота(слот, "out").c_str());
        std::remove(путь_слота(слот, "err").c_str());
    }

    const std::string путь = путь_слота(слот, "sh");
    std::FILE* файл = std::fopen(путь.c_str(), "wb");
    if (файл == nullptr) return false;
    const bool записано = std::fwrite(скрипт.data(), 1, скрипт.size(), файл) == скрипт.size();
    if (std::fclose(файл) != 0 || !записано) return false;

    const pid_t задание = запустить_оболочку(путь);
    if (задание == 0) return false;
    запись_задания(слот) = задание;
    // For the next run of the client, should this job outlive this one.
    записать_файл_целиком(путь_слота(слот, "pid"), std::to_string(задание) + "\n", false);
    return true;
}

void остановить_все_задания() {
    for (const Слот слот : ВСЕ_СЛОТЫ) остановить_прежнее(слот);
}

std::string строка_curl(const std::string& параметры, const std::string& адрес,
                        const std::string& тело, const std::string& ошибки, int64_t предел) {
    const std::string куда = в_кавычках(тело);
    const std::string хвост = "-o " + куда + " -w '%{http_code}' -- " + в_кавычках(адрес) + " 2>" +
                              (ошибки == "/dev/null" ? ошибки : в_кавычках(ошибки));
    if (предел <= 0) return "c=$(curl -g -sS " + параметры + хвост + ") || c=000\n";
    const std::string байт = std::to_string(предел);
    // One 512-byte block over the bound: a body cut by the limit is longer
    // than any that is allowed. With XFSZ ignored, a write past the limit
    // fails and curl ends with its own error rather than a signal.
    return "c=$(trap '' XFSZ; ulimit -f " + std::to_string(предел / 512 + 1) +
           "; exec curl -g -sS --max-filesize " + байт + " " + параметры + хвост + "); e=$?\n" +
           "if [ $e = 63 ] || [ $(wc -c < " + куда + ") -gt " + байт + " ]; then rm -f " + куда +
           "; c=" + СЛОВО_БОЛЬШОЙ + "; elif [ $e != 0 ]; then c=000; fi\n";
}

std::string строка_итога(Слот слот) {
    const std::string итог = для_оболочки(путь_слота(слот, "done"));
    return "echo $c > '" + итог + ".tmp'; mv '" + итог + ".tmp' '" + итог + "'\n";
}

// --- reading --------------------------------------------------------------------

std::string итог_слота(Слот слот) {
    std::string текст;
    if (!прочитать_файл(путь_слота(слот, "done"), текст)) return "";
    // The status file is put in place by one rename after curl has ended, so
    // a file without a word means curl never printed one: it could not be run.
    const std::string слово = обрезать_края(текст);
    return слово.empty() ? "000" : слово;
}

Ответ_слота прочитать_ответ(Слот слот, int64_t предел) {
    Ответ_слота ответ;
    const std::string путь = путь_слота(слот, "out");
    std::FILE* файл = std::fopen(путь.c_str(), "rb");
    if (файл == nullptr) return ответ;
    // Never more than the bound and one byte, whatever the file's size.
    char кусок[65536];
    size_t прочитано = 0;
    while (int64_t(ответ.текст.size()) <= предел &&
           (прочитано = std::fread(кусок, 1, sizeof кусок, файл)) > 0)
        ответ.текст.append(кусок, прочитано);
    std::fclose(файл);
    if (int64_t(ответ.текст.size()) > предел) {
        ответ = {"", true};
        std::remove(путь.c_str());
    }
    return ответ;
}

std::string причина_сбоя(Слот слот) {
    std::string текст;
    if (!прочитать_файл(путь_слота(слот, "err"), текст)) return "";
    текст = обрезать_края(текст);
    const size_t конец_строки = текст.find_first_of("\r\n");
    if (конец_строки != std::string::npos) текст.resize(конец_строки);
    if (начинается(текст, "curl: ")) текст.erase(0, 6);
    return текст;
}

std::string понятная_причина(const std::string& причина) {
    // curl's reason starts with its exit code in parentheses.
    const auto код = [&](const char* число) { return начинается(причина, std::string("(") + число + ")"); };
    if (код("6")) return "сервер с таким именем не найден";
    if (код("7")) return "сервер не принимает соединения";
    if (код("28")) return "сервер не ответил вовремя";
    // A TLS server hangs up on the plain request of an http:// address.
    if (код("52")) return "сервер закрыл соединение без ответа — может, нужен https://";
    if (код("35") && причина.find("wrong version number") != std::string::npos)
        return "это HTTP, а не HTTPS — начни адрес с http://";
    // A plain-HTTP server that closes at once on the bytes of a TLS hello
    // leaves curl with a cut handshake instead of a reply to read.
    if (код("35") && (причина.find("SSL_ERROR_SYSCALL") != std::string::npos ||
                      причина.find("unexpected eof") != std::string::npos))
        return "обрыв TLS — может, нужен адрес с http://";
    if (код("35")) return "не вышло защищённое соединение (TLS)";
    if (код("51") || код("58") || код("60") || код("77") || код("83"))
        return "сертификат сервера не прошёл проверку";
    return причина;
}

bool найден_curl() {
    const char* путь = std::getenv("PATH");
    // sh's own search list when PATH is unset.
    const std::string список =
        путь != nullptr ? путь : "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    size_t начало = 0;
    while (true) {
        const size_t конец = список.find(':', начало);
        std::string папка = список.substr(начало, конец == std::string::npos ? std::string::npos : конец - начало);
        if (папка.empty()) папка = ".";
        if (исполняемый_файл(папка + "/curl")) return true;
        if (конец == std::string::npos) return false;
        начало = конец + 1;
    }
}
