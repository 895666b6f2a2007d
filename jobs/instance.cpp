// The job-slot folder of this process; see instance.h.
//
// A sweep stops the jobs a dead client left running before it removes their
// folder: each start leaves the job's process id in задачаN.pid, and the job
// named there is stopped only once it is proved to be that job, the leader
// of its own process group running exactly sh on that folder's script. The
// folder's name holds random letters, so a process that merely reuses the id
// runs something else and is left alone.
#include "jobs/instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "jobs/data_folder.h"
#include "toolkit/text.h"

namespace {

// The claim of this process: for which data folder, the folder, its lock.
struct Своя_папка {
    std::string данные;
    std::string папка;
    int замок = -1;
};

Своя_папка своя;

std::string корень_задач() { return папка_данных() + "/задачи"; }

int открыть_замок(const std::string& путь, int создать) {
    return open(путь.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | создать, 0600);
}

// The command line of a running process, its arguments joined by spaces;
// "" when it cannot be read.
std::string командная_строка(pid_t задание) {
#ifdef __linux__
    std::string текст;
    if (!прочитать_файл("/proc/" + std::to_string(задание) + "/cmdline", текст)) return "";
    if (!текст.empty() && текст.back() == '\0') текст.pop_back();
    for (char& знак : текст)
        if (знак == '\0') знак = ' ';
    return текст;
#else
    std::string текст;
    const std::string команда = "ps -o command= -p " + std::to_string(задание);
    if (std::FILE* вывод = popen(команда.c_str(), "r")) {
        char кусок[4096];
        size_t n = 0;
        while ((n = std::fread(кусок, 1, sizeof кусок, вывод)) > 0) текст.append(кусок, n);
        pclose(вывод);
    }
    return обрезать_края(текст);
#endif
}

// The job named in основа + ".pid" when it still runs and is provably that
// slot's job (a group leader running exactly sh on основа + ".sh"); else 0.
pid_t задание_слота_в(const std::string& основа) {
    std::string текст;
    if (!прочитать_файл(основа + ".pid", текст)) return 0;
    const long задание = std::strtol(текст.c_str(), nullptr, 10);
    if (задание <= 1 || задание == getpid()) return 0;
    if (getpgid(pid_t(задание)) != pid_t(задание)) return 0;
    if (командная_строка(pid_t(задание)) != "sh " + основа + ".sh") return 0;
    return pid_t(задание);
}

// Stops the job of slot `слот` that a dead client left in `папка`, when it
// still runs and is provably that job.
void остановить_брошенное(const std::string& папка, Слот слот) {
    const pid_t задание = задание_слота_в(папка + "/" + основа_слота(слот));
    if (задание == 0) return;
    kill(-задание, SIGKILL);
    // Not our child: wait a little for the group to be gone, so that no
    // write of it follows the removal of its folder.
    for (int i = 0; i < 100 && kill(задание, 0) == 0; ++i) usleep(1000);
}

// True when nobody holds the lock of the slot folder `папка`. A folder
// without a lock file can only be left by a client that died between making
// it and locking it, since both happen under the shared lock.
bool мёртвая(const std::string& папка) {
    const int замок = открыть_замок(папка + "/замок", 0);
    if (замок < 0) return true;
    const bool свободна = flock(замок, LOCK_EX | LOCK_NB) == 0;
    close(замок);
    return свободна;
}

// Every slot folder in задачи but this process's own.
std::vector<std::string> чужие_папки() {
    std::vector<std::string> папки;
    DIR* каталог = opendir(корень_задач().c_str());
    if (каталог == nullptr) return папки;
    while (dirent* запись = readdir(каталог)) {
        const std::string имя = запись->d_name;
        if (имя == "." || имя == ".." || имя == "замок") continue;
        const std::string папка = корень_задач() + "/" + имя;
        struct stat сведения {};
        if (lstat(папка.c_str(), &сведения) != 0 || !S_ISDIR(сведения.st_mode)) continue;
        if (папка != своя.папка) папки.push_back(папка);
    }
    closedir(каталог);
    return папки;
}

// Stops the jobs of every dead client and removes its folder.
void смести_мёртвые() {
    for (const std::string& папка : чужие_папки()) {
        if (!мёртвая(папка)) continue;
        for (const Слот слот : ВСЕ_СЛОТЫ) остановить_брошенное(папка, слот);
        std::error_code ошибка;
        std::filesystem::remove_all(папка, ошибка);
    }
}

// Slot files that clients kept in the data folder itself before each had a
// folder of its own; a reply left there may be large. A slot whose job
// still runs (a client of that layout is open) keeps its files.
void убрать_прежние_слоты() {
    for (const Слот слот : ВСЕ_СЛОТЫ) {
        const std::string основа = папка_данных() + "/" + основа_слота(слот);
        if (задание_слота_в(основа) != 0) continue;
        for (const char* вид : {".sh", ".out", ".err", ".done", ".done.tmp", ".pid"})
            std::remove((основа + вид).c_str());
    }
}

}  // namespace

int занять_общий_замок() {
    const int замок = открыть_замок(корень_задач() + "/замок", O_CREAT);
    if (замок < 0) return -1;
    if (flock(замок, LOCK_EX | LOCK_NB) == 0) return замок;
    close(замок);
    return -1;
}

void отпустить_общий_замок(int замок) {
    if (замок >= 0) close(замок);
}

bool работают_другие() {
    for (const std::string& папка : чужие_папки())
        if (!мёртвая(папка)) return true;
    return false;
}

std::string папка_задач() {
    const std::string данные = папка_данных();
    if (своя.замок >= 0 && своя.данные == данные) return своя.папка;
    // Another data folder (HOME changed): the old claim is let go.
    освободить_папку_задач();
    const std::string не_занята = корень_задач() + "/-";
    mkdir(корень_задач().c_str(), 0700);
    const int общий = открыть_замок(корень_задач() + "/замок", O_CREAT);
    if (общий < 0) return не_занята;
    // Held only while a client starts up: a sweep and one mkdtemp.
    flock(общий, LOCK_EX);
    смести_мёртвые();
    убрать_прежние_слоты();
    std::string образец = корень_задач() + "/" + std::to_string(getpid()) + "-XXXXXX";
    std::string папка;
    if (mkdtemp(образец.data()) != nullptr) {
        const int замок = открыть_замок(образец + "/замок", O_CREAT | O_EXCL);
        if (замок >= 0 && flock(замок, LOCK_EX | LOCK_NB) == 0) {
            своя = {данные, образец, замок};
            папка = образец;
        } else {
            if (замок >= 0) close(замок);
            std::error_code ошибка;
            std::filesystem::remove_all(образец, ошибка);
        }
    }
    close(общий);
    return папка.empty() ? не_занята : папка;
}

void освободить_папку_задач() {
    if (своя.замок < 0) return;
    std::error_code ошибка;
    std::filesystem::remove_all(своя.папка, ошибка);
    close(своя.замок);
    своя = {};
}
