// Downloads and uploads: opening files to send, streaming bodies to disk.
//
// Called by the HTTP layer. The body of an upload is gathered into 128 KiB
// writes (the library hands it over 4 KiB at a time); a larger buffer falls
// out of the processor's cache and makes the copy into the page cache the
// slowest step (measured: 1 MiB was a third slower). Write-back of what is
// written is started every 8 MiB, so the flush before the rename finds
// little left to do. The temporary file lives beside the target, so the final
// rename never crosses a file system; it is removed through the folder's
// descriptor, never by path, so a failed upload cannot remove anything else.
// A temporary's name carries a check of its own random part, and the file is
// locked (flock) from its creation until it is renamed or removed: that is how
// the start-up sweep tells a temporary left by a killed server from a user's
// file of a similar name and from an upload another server is still writing.
#include "server/transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/conditions.h"
#include "server/paths.h"

namespace сервер {

namespace {

constexpr size_t РАЗМЕР_БУФЕРА = 128 << 10;
constexpr int64_t ШАГ_СБРОСА = 8 << 20;

// After the prefix: sixteen hex digits of the random part, "-", eight of its check.
constexpr size_t ДЛИНА_ХВОСТА = 16;

// Held from a temporary's creation until it is locked, and by the sweep while
// it judges a name: the sweep never takes a file this server has just made.
std::mutex замок_временных;

// FNV-1a of the random part, salted so that no plain hash of it matches.
std::string проверка_хвоста(const char* хвост) {
    uint32_t h = 0x811c9dc5u ^ 0x756e6472u;
    for (size_t i = 0; i < ДЛИНА_ХВОСТА; ++i) {
        h ^= static_cast<unsigned char>(хвост[i]);
        h *= 0x01000193u;
    }
    char т[9];
    std::snprintf(т, sizeof т, "%08x", h);
    return т;
}

bool шестнадцатеричные(const char* т, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!((т[i] >= '0' && т[i] <= '9') || (т[i] >= 'a' && т[i] <= 'f'))) return false;
    return true;
}

// Exactly a name начать_загрузку makes, check included.
bool своё_временное(const char* имя) {
    size_t префикс = std::strlen(ПРЕФИКС_ЧАСТИ);
    if (std::strlen(имя) != префикс + ДЛИНА_ХВОСТА + 1 + 8 ||
        std::strncmp(имя, ПРЕФИКС_ЧАСТИ, префикс) != 0)
        return false;
    const char* хвост = имя + префикс;
    const char* проверка = хвост + ДЛИНА_ХВОСТА + 1;
    return шестнадцатеричные(хвост, ДЛИНА_ХВОСТА) && хвост[ДЛИНА_ХВОСТА] == '-' &&
           шестнадцатеричные(проверка, 8) && проверка_хвоста(хвост) == проверка;
}

std::string случайный_хвост() {
    unsigned char б[8] = {};
    if (getrandom(б, sizeof б, 0) != static_cast<ssize_t>(sizeof б)) {
        // A clock-made suffix still gives a fresh name; O_EXCL catches a clash.
        struct timespec т;
        clock_gettime(CLOCK_MONOTONIC, &т);
        std::memcpy(б, &т.tv_nsec, sizeof б < sizeof т.tv_nsec ? sizeof б : sizeof т.tv_nsec);
    }
    char т[ДЛИНА_ХВОСТА + 1];
    for (int i = 0; i < 8; ++i) std::snprintf(т + 2 * i, 3, "%02x", б[i]);
    return std::string(т) + "-" + проверка_хвоста(т);
}

Ответ отказ_по_цели(const Цель& ц, bool перезаписать) {
    if (ц.отказ.статус != 0) return ц.отказ;
    if (ц.есть && S_ISDIR(ц.свойства.st_mode))
        return ошибка(409, "Под этим именем на сервере папка");
    if (ц.есть && !S_ISREG(ц.свойства.st_mode))
        return ошибка(403, "Под этим именем лежит не обычный файл");
    if (ц.есть && !перезаписать) return ошибка(409, "Такой файл уже есть на сервере");
    return {0, "", ""};
}

// 412 unless the If-Match value `если` allows a write over `о` (null: nothing there).
Ответ отказ_по_метке(const std::string& если, const struct stat* о) {
    if (совпадает_метка(если, о)) return {0, "", ""};
    return ошибка(412, о ? "Файл на сервере изменился" : "Файла на сервере больше нет");
}

bool сбросить_буфер(Загрузка& з) {
    size_t сделано = 0;
    while (сделано < з.в_буфере) {
        ssize_t n = write(з.fd, з.буфер.data() + сделано, з.в_буфере - сделано);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            з.ответ = ошибка_по_коду(n < 0 ? errno : EIO);
            return false;
        }
        сделано += static_cast<size_t>(n);
    }
    з.записано += static_cast<int64_t>(з.в_буфере);
    з.в_буфере = 0;
    if (з.записано - з.сброшено >= ШАГ_СБРОСА) {
        // Start write-back of the new step and wait for the one before it:
        // the disk works while the body arrives, and the final fsync finds
        // at most two steps left to write.
        sync_file_range(з.fd, з.сброшено, з.записано - з.сброшено, SYNC_FILE_RANGE_WRITE);
        if (з.сброшено >= ШАГ_СБРОСА)
            sync_file_range(з.fd, з.сброшено - ШАГ_СБРОСА, ШАГ_СБРОСА,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER);
        з.сброшено = з.записано;
    }
    return true;
}

void убрать_временное(Загрузка& з) {
    if (з.fd >= 0) close(з.fd);
    з.fd = -1;
    if (з.папка >= 0 && !з.временное.empty()) unlinkat(з.папка, з.временное.c_str(), 0);
    з.временное.clear();
}

void закрыть(Загрузка& з) {
    if (з.fd >= 0) close(з.fd);
    if (з.папка >= 0) close(з.папка);
    з.fd = з.папка = -1;
}

// The final move: without overwrite a rename that refuses an existing name
// (link and unlink where the file system lacks RENAME_NOREPLACE).
int поставить_на_место(Загрузка& з) {
    const char* из = з.временное.c_str();
    const char* в = з.имя.c_str();
    if (з.перезаписать) return renameat(з.папка, из, з.папка, в) == 0 ? 0 : errno;
    if (renameat2(з.папка, из, з.папка, в, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (linkat(з.папка, из, з.папка, в, 0) != 0) return errno;
    unlinkat(з.папка, из, 0);
    return 0;
}

}  // namespace

Скачивание открыть_для_скачивания(const Корень& корень, const std::string& путь,
                                  std::string_view диапазон, std::string_view если_тот_же) {
    Скачивание с;
    Разбор_пути р = разобрать_путь(путь);
    с.ответ = отказ_по_пути(корень, р);
    if (с.ответ.статус != 0) return с;
    // Opened straight from the root: the resolution refuses a symlink
    // anywhere on the way, the last name included, as the folder's open
    // and a look at the name did, in one call instead of four.
    struct stat о;
    Дескриптор д = открыть_файл(корень.fd, р.части, &о);
    if (д.fd < 0) {
        с.ответ = д.код == EINVAL ? ошибка(403, "Это не обычный файл") : ошибка_по_коду(д.код);
        return с;
    }
    // The token file under another name, a hard link to it: known by its
    // inode on the open descriptor, so a link swapped in meanwhile is too.
    if (это_токен(корень, о.st_dev, о.st_ino)) {
        close(д.fd);
        с.ответ = ошибка(403, "Файл токена сервер не отдаёт и не меняет");
        return с;
    }
    int64_t размер = static_cast<int64_t>(о.st_size);
    std::string тело;
    if (размер <= МАЛЫЙ_ФАЙЛ) {
        // A small file is read whole, so that its reply goes out with its
        // head in one send instead of a send and a sendfile.
        тело.resize(static_cast<size_t>(размер));
        size_t есть = 0;
        while (есть < тело.size()) {
            ssize_t n = pread(д.fd, тело.data() + есть, тело.size() - есть, static_cast<off_t>(есть));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                close(д.fd);
                с.ответ = ошибка_по_коду(errno);
                return с;
            }
            // Cut short meanwhile: what there is goes out, its length told.
            if (n == 0) break;
            есть += static_cast<size_t>(n);
        }
        close(д.fd);
        д.fd = -1;
        тело.resize(есть);
        размер = static_cast<int64_t>(есть);
    }
    // A range is served only while the client's copy is of this very file.
    Кусок к = разобрать_диапазон(диапазон, размер);
    if (к.вид != Вид_куска::весь && !если_тот_же.empty() &&
        !тот_же_файл(если_тот_же, о, std::time(nullptr)))
        к = {Вид_куска::весь, 0, размер};
    if (к.вид == Вид_куска::вне_файла) {
        if (д.fd >= 0) close(д.fd);
        с.ответ = ошибка(416, "Такой части в файле нет");
        с.ответ.заголовки = {{"Content-Range", "bytes */" + std::to_string(размер)},
                             {"Accept-Ranges", "bytes"}};
        return с;
    }
    с.ответ = Ответ{к.вид == Вид_куска::кусок ? 206 : 200, "", "application/octet-stream"};
    с.ответ.заголовки = {{"ETag", метка_файла(о)},
                         {"Last-Modified", дата_http(о.st_mtim.tv_sec)},
                         {"Accept-Ranges", "bytes"}};
    if (к.вид == Вид_куска::кусок)
        с.ответ.заголовки.emplace_back("Content-Range",
                                       "bytes " + std::to_string(к.начало) + "-" +
                                           std::to_string(к.начало + к.длина - 1) + "/" +
                                           std::to_string(размер));
    if (д.fd < 0) {
        с.ответ.тело = к.вид == Вид_куска::кусок
                           ? тело.substr(static_cast<size_t>(к.начало), static_cast<size_t>(к.длина))
                           : std::move(тело);
        return с;
    }
    с.fd = д.fd;
    с.начало = к.начало;
    с.длина = к.длина;
    return с;
}

Ответ проверить_загрузку(const Корень& корень, const std::string& путь, bool перезаписать,
                         int64_t длина, int64_t предел) {
    if (длина > предел) return ошибка(413, "Файл больше, чем сервер принимает");
    Цель ц = найти_цель(корень, путь);
    Ответ о = отказ_по_цели(ц, перезаписать);
    отпустить(ц);
    return о;
}

Загрузка начать_загрузку(const Корень& корень, const std::string& путь, bool перезаписать,
                         int64_t длина, int64_t предел, std::string_view если_совпадает) {
    Загрузка з;
    з.перезаписать = перезаписать;
    з.если_совпадает = если_совпадает;
    з.ожидаем = длина;
    з.предел = предел;
    if (длина > предел) {
        з.ответ = ошибка(413, "Файл больше, чем сервер принимает");
        return з;
    }
    Цель ц = найти_цель(корень, путь);
    з.ответ = отказ_по_цели(ц, перезаписать);
    // Refused before the body comes: a stale save costs its head only.
    if (з.ответ.статус == 0 && !з.если_совпадает.empty())
        з.ответ = отказ_по_метке(з.если_совпадает, ц.есть ? &ц.свойства : nullptr);
    if (з.ответ.статус != 0) {
        отпустить(ц);
        return з;
    }
    з.папка = ц.папка;
    з.имя = ц.имя;
    {
        std::lock_guard<std::mutex> замок(замок_временных);
        for (int попытка = 0; попытка < 4 && з.fd < 0; ++попытка) {
            з.временное = std::string(ПРЕФИКС_ЧАСТИ) + случайный_хвост();
            з.fd = openat(з.папка, з.временное.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (з.fd < 0 && errno != EEXIST) break;
        }
        // A file system without locks leaves the upload unguarded only
        // against the sweep of a second server over the same folder.
        if (з.fd >= 0) flock(з.fd, LOCK_EX | LOCK_NB);
    }
    if (з.fd < 0) {
        з.ответ = ошибка_по_коду(errno);
        з.временное.clear();
        закрыть(з);
        return з;
    }
    // An edited file keeps its permission bits (a script stays executable).
    if (ц.есть) fchmod(з.fd, ц.свойства.st_mode & 07777);
    з.буфер.resize(РАЗМЕР_БУФЕРА);
    return з;
}

bool принять_часть(Загрузка& з, const char* данные, size_t длина) {
    if (з.ответ.статус != 0 || з.fd < 0) return false;
    з.получено += static_cast<int64_t>(длина);
    // A chunked body has no length to refuse up front: count it as it comes.
    if (з.получено > з.предел) {
        з.ответ = ошибка(413, "Файл больше, чем сервер принимает");
        return false;
    }
    if (з.ожидаем >= 0 && з.получено > з.ожидаем) {
        з.ответ = ошибка(400, "Тело длиннее, чем заявлено");
        return false;
    }
    while (длина > 0) {
        size_t кусок = std::min(длина, з.буфер.size() - з.в_буфере);
        std::memcpy(з.буфер.data() + з.в_буфере, данные, кусок);
        з.в_буфере += кусок;
        данные += кусок;
        длина -= кусок;
        if (з.в_буфере == з.буфер.size() && !сбросить_буфер(з)) return false;
    }
    return true;
}

Ответ закончить_загрузку(Загрузка& з, bool целиком) {
    if (з.ответ.статус != 0) {
        Ответ о = з.ответ;
        убрать_временное(з);
        закрыть(з);
        return о;
    }
    if (!целиком || (з.ожидаем >= 0 && з.получено != з.ожидаем)) {
        убрать_временное(з);
        закрыть(з);
        return ошибка(400, "Файл пришёл не целиком");
    }
    if (!сбросить_буфер(з) || fsync(з.fd) != 0) {
        Ответ о = з.ответ.статус != 0 ? з.ответ : ошибка_по_коду(errno);
        убрать_временное(з);
        закрыть(з);
        return о;
    }
    // The new file's tag, as its downloads will give it: the rename keeps
    // its inode, size and mtime.
    struct stat новый;
    std::string метка = fstat(з.fd, &новый) == 0 ? метка_файла(новый) : "";
    if (!з.если_совпадает.empty()) {
        // The last look before the rename (see transfer.h).
        struct stat о;
        bool есть = fstatat(з.папка, з.имя.c_str(), &о, AT_SYMLINK_NOFOLLOW) == 0;
        Ответ отказ = отказ_по_метке(з.если_совпадает, есть ? &о : nullptr);
        if (отказ.статус != 0) {
            убрать_временное(з);
            закрыть(з);
            return отказ;
        }
    }
    // The descriptor, and with it the lock, is kept until the rename is done.
    int код = поставить_на_место(з);
    close(з.fd);
    з.fd = -1;
    if (код != 0) {
        убрать_временное(з);
        закрыть(з);
        return код == EEXIST ? ошибка(409, "Такой файл уже есть на сервере") : ошибка_по_коду(код);
    }
    з.временное.clear();
    fsync(з.папка);
    int64_t размер = з.записано;
    закрыть(з);
    Ответ о = готово(201, "\"размер\":" + std::to_string(размер));
    if (!метка.empty()) о.заголовки.emplace_back("ETag", std::move(метка));
    return о;
}

// --- the start-up sweep ----------------------------------------------------------------

namespace {

// Removes the temporary `имя` in the folder when it is ours and abandoned:
// a regular file, owned by this user, locked by nobody.
bool убрать_если_брошено(int папка, const char* имя) {
    std::lock_guard<std::mutex> замок(замок_временных);
    int fd = openat(папка, имя, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat о;
    bool брошено = fstat(fd, &о) == 0 && S_ISREG(о.st_mode) && о.st_uid == geteuid() &&
                   flock(fd, LOCK_EX | LOCK_NB) == 0;
    брошено = брошено && unlinkat(папка, имя, 0) == 0;
    close(fd);
    return брошено;
}

// Reads the folder `путь`: its subfolders go on `ещё`, abandoned temporaries
// are removed; gives how many.
int64_t пройти_папку(int корень, const std::string& путь, std::vector<std::string>& ещё) {
    Разбор_пути р = разобрать_путь(путь);
    Дескриптор д = открыть_папку(корень, р.части, р.части.size());
    if (д.fd < 0) return 0;
    // The stream takes a copy; the original stays to reach into the folder.
    int копия = fcntl(д.fd, F_DUPFD_CLOEXEC, 0);
    DIR* поток = копия >= 0 ? fdopendir(копия) : nullptr;
    if (!поток) {
        if (копия >= 0) close(копия);
        close(д.fd);
        return 0;
    }
    std::vector<std::string> временные;
    while (struct dirent* з = readdir(поток)) {
        const char* и = з->d_name;
        if (и[0] == '.' && (и[1] == 0 || (и[1] == '.' && и[2] == 0))) continue;
        unsigned char тип = з->d_type;
        if (тип == DT_UNKNOWN) {
            struct stat о;
            if (fstatat(д.fd, и, &о, AT_SYMLINK_NOFOLLOW) != 0) continue;
            тип = S_ISDIR(о.st_mode) ? DT_DIR : S_ISREG(о.st_mode) ? DT_REG : DT_LNK;
        }
        std::string ниже = путь.empty() ? std::string(и) : путь + "/" + и;
        // No request can name a deeper folder, so no upload ever went there.
        if (тип == DT_DIR && ниже.size() < 4000) ещё.push_back(std::move(ниже));
        else if (тип == DT_REG && своё_временное(и)) временные.emplace_back(и);
    }
    closedir(поток);
    int64_t убрано = 0;
    for (const auto& и : временные) убрано += убрать_если_брошено(д.fd, и.c_str());
    close(д.fd);
    return убрано;
}

}  // namespace

int64_t убрать_брошенные_загрузки(int корень, const std::atomic<bool>& хватит) {
    // Every folder is opened afresh from the root through the containment
    // routines, as the search does: two descriptors at most, whatever the
    // depth, so the sweep never takes them from the requests it runs beside.
    int64_t убрано = 0;
    std::vector<std::string> ещё{""};
    while (!ещё.empty() && !хватит.load()) {
        std::string путь = std::move(ещё.back());
        ещё.pop_back();
        убрано += пройти_папку(корень, путь, ещё);
    }
    return убрано;
}

}  // namespace сервер
