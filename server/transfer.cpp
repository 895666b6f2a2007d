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
#include "server/transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/paths.h"

namespace сервер {

namespace {

constexpr size_t РАЗМЕР_БУФЕРА = 128 << 10;
constexpr int64_t ШАГ_СБРОСА = 8 << 20;

std::string случайный_хвост() {
    unsigned char б[8] = {};
    if (getrandom(б, sizeof б, 0) != static_cast<ssize_t>(sizeof б)) {
        // A clock-made suffix still gives a fresh name; O_EXCL catches a clash.
        struct timespec т;
        clock_gettime(CLOCK_MONOTONIC, &т);
        std::memcpy(б, &т.tv_nsec, sizeof б < sizeof т.tv_nsec ? sizeof б : sizeof т.tv_nsec);
    }
    char т[17];
    for (int i = 0; i < 8; ++i) std::snprintf(т + 2 * i, 3, "%02x", б[i]);
    return т;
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

Скачивание открыть_для_скачивания(const Корень& корень, const std::string& путь) {
    Скачивание с;
    Цель ц = найти_цель(корень, путь);
    if (ц.отказ.статус == 0 && !ц.есть) ц.отказ = ошибка_по_коду(ENOENT);
    if (ц.отказ.статус == 0 && S_ISDIR(ц.свойства.st_mode)) ц.отказ = ошибка_по_коду(EISDIR);
    if (ц.отказ.статус != 0) {
        отпустить(ц);
        с.отказ = ц.отказ;
        return с;
    }
    std::vector<std::string> одно{ц.имя};
    Дескриптор д = открыть_файл(ц.папка, одно);
    отпустить(ц);
    if (д.fd < 0) {
        с.отказ = д.код == EINVAL ? ошибка(403, "Это не обычный файл") : ошибка_по_коду(д.код);
        return с;
    }
    struct stat о;
    fstat(д.fd, &о);
    // Checked on the open descriptor too: a hard link to the token file
    // swapped in after the lookup is still refused.
    if (это_токен(корень, о.st_dev, о.st_ino)) {
        close(д.fd);
        с.отказ = ошибка(403, "Файл токена сервер не отдаёт и не меняет");
        return с;
    }
    с.fd = д.fd;
    с.размер = static_cast<int64_t>(о.st_size);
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
                         int64_t длина, int64_t предел) {
    Загрузка з;
    з.перезаписать = перезаписать;
    з.ожидаем = длина;
    з.предел = предел;
    if (длина > предел) {
        з.ответ = ошибка(413, "Файл больше, чем сервер принимает");
        return з;
    }
    Цель ц = найти_цель(корень, путь);
    з.ответ = отказ_по_цели(ц, перезаписать);
    if (з.ответ.статус != 0) {
        отпустить(ц);
        return з;
    }
    з.папка = ц.папка;
    з.имя = ц.имя;
    for (int попытка = 0; попытка < 4 && з.fd < 0; ++попытка) {
        з.временное = std::string(ПРЕФИКС_ЧАСТИ) + случайный_хвост();
        з.fd = openat(з.папка, з.временное.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (з.fd < 0 && errno != EEXIST) break;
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
    close(з.fd);
    з.fd = -1;
    int код = поставить_на_место(з);
    if (код != 0) {
        убрать_временное(з);
        закрыть(з);
        return код == EEXIST ? ошибка(409, "Такой файл уже есть на сервере") : ошибка_по_коду(код);
    }
    з.временное.clear();
    fsync(з.папка);
    int64_t размер = з.записано;
    закрыть(з);
    return готово(201, "\"размер\":" + std::to_string(размер));
}

}  // namespace сервер
