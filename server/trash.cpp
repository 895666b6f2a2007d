// The trash's items on disk and its routes; see trash.h for the order of steps.
//
// A meta file is a first line "undra-trash 1", the deletion time (in
// nanoseconds since 1970, so that items deleted within one second still
// come newest first) and the size on a line each, then the original path's bytes to the end of the
// file (a name may hold a line break). An ид is 16 hex digits from the
// kernel's random source; any other text names nothing.
#include "server/trash.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "server/actions.h"
#include "server/names.h"
#include "wire/listing.h"

namespace сервер {

namespace {

constexpr const char* ДАННЫЕ = ".data";
constexpr const char* МЕТКА = ".meta";
constexpr const char* ЗАГОЛОВОК = "undra-trash 1\n";
constexpr size_t ДЛИНА_ИД = 16;

struct Предмет {
    std::string ид;
    std::string путь;
    int64_t удалено_нс = 0;
    int64_t размер = 0;
};

constexpr int64_t НС_В_СЕКУНДЕ = 1000000000;

bool годный_ид(const std::string& ид) {
    return ид.size() == ДЛИНА_ИД &&
           std::all_of(ид.begin(), ид.end(), [](char с) {
               return (с >= '0' && с <= '9') || (с >= 'a' && с <= 'f');
           });
}

std::string новый_ид() {
    unsigned char байты[ДЛИНА_ИД / 2];
    if (getrandom(байты, sizeof байты, 0) != static_cast<ssize_t>(sizeof байты)) {
        // Never without a name: the time keeps ids apart well enough.
        uint64_t т = static_cast<uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        std::memcpy(байты, &т, sizeof байты);
    }
    static const char* цифры = "0123456789abcdef";
    std::string ид;
    for (unsigned char б : байты) {
        ид += цифры[б >> 4];
        ид += цифры[б & 15];
    }
    return ид;
}

bool есть(int папка, const std::string& имя) {
    struct stat о;
    return fstatat(папка, имя.c_str(), &о, AT_SYMLINK_NOFOLLOW) == 0;
}

bool целое_из(const std::string& т, size_t& с, int64_t& итог) {
    size_t конец = т.find('\n', с);
    // 19 digits: a time in nanoseconds; any of them fits in 64 bits unsigned.
    if (конец == std::string::npos || конец == с || конец - с > 19) return false;
    uint64_t n = 0;
    for (size_t i = с; i < конец; ++i) {
        if (т[i] < '0' || т[i] > '9') return false;
        n = n * 10 + static_cast<uint64_t>(т[i] - '0');
    }
    if (n > static_cast<uint64_t>(INT64_MAX)) return false;
    итог = static_cast<int64_t>(n);
    с = конец + 1;
    return true;
}

// Reads "<ид>.meta"; false when it is missing or not one the server wrote.
bool прочитать_метку(int корзина, const std::string& ид, Предмет& п) {
    int fd = openat(корзина, (ид + МЕТКА).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::string т;
    char буфер[8192];
    ssize_t n;
    while ((n = read(fd, буфер, sizeof буфер)) > 0 && т.size() < 65536)
        т.append(буфер, static_cast<size_t>(n));
    close(fd);
    size_t с = std::strlen(ЗАГОЛОВОК);
    if (n < 0 || т.compare(0, с, ЗАГОЛОВОК) != 0 || !целое_из(т, с, п.удалено_нс) ||
        !целое_из(т, с, п.размер) || с >= т.size())
        return false;
    п.ид = ид;
    п.путь = т.substr(с);
    return true;
}

// Writes "<ид>.meta" through its temporary, flushed before and after the
// rename; 0 or errno, and then nothing of it is left.
int записать_метку(int корзина, const Предмет& п) {
    std::string временная = п.ид + МЕТКА + ".tmp";
    std::string т = ЗАГОЛОВОК + std::to_string(п.удалено_нс) + "\n" + std::to_string(п.размер) +
                    "\n" + п.путь;
    int fd = openat(корзина, временная.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int код = 0;
    for (size_t с = 0; с < т.size() && код == 0;) {
        ssize_t n = write(fd, т.data() + с, т.size() - с);
        if (n < 0) код = errno;
        else с += static_cast<size_t>(n);
    }
    if (код == 0 && fsync(fd) != 0) код = errno;
    if (close(fd) != 0 && код == 0) код = errno;
    if (код == 0 && renameat(корзина, временная.c_str(), корзина, (п.ид + МЕТКА).c_str()) != 0)
        код = errno;
    if (код != 0) {
        unlinkat(корзина, временная.c_str(), 0);
        return код;
    }
    return fsync(корзина) == 0 ? 0 : errno;
}

// The names in the trash folder, read through a descriptor of their own:
// a duplicate would share its position with every other reader.
std::vector<std::string> имена(int корзина) {
    std::vector<std::string> итог;
    int копия = openat(корзина, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* поток = копия >= 0 ? fdopendir(копия) : nullptr;
    if (!поток) {
        if (копия >= 0) close(копия);
        return итог;
    }
    while (dirent* з = readdir(поток)) {
        std::string и = з->d_name;
        if (и != "." && и != "..") итог.push_back(std::move(и));
    }
    closedir(поток);
    return итог;
}

// The ид of a name "<ид><хвост>", or "" when the name is not of that form.
std::string ид_имени(const std::string& имя, const std::string& хвост) {
    if (имя.size() != ДЛИНА_ИД + хвост.size() || имя.compare(ДЛИНА_ИД, хвост.size(), хвост) != 0)
        return "";
    std::string ид = имя.substr(0, ДЛИНА_ИД);
    return годный_ид(ид) ? ид : "";
}

// The items in the trash, the newest first: those with both their entries.
std::vector<Предмет> предметы(int корзина) {
    std::vector<Предмет> итог;
    if (корзина < 0) return итог;
    for (const auto& и : имена(корзина)) {
        std::string ид = ид_имени(и, МЕТКА);
        Предмет п;
        if (!ид.empty() && есть(корзина, ид + ДАННЫЕ) && прочитать_метку(корзина, ид, п))
            итог.push_back(std::move(п));
    }
    std::sort(итог.begin(), итог.end(), [](const Предмет& а, const Предмет& б) {
        return а.удалено_нс != б.удалено_нс ? а.удалено_нс > б.удалено_нс : а.ид > б.ид;
    });
    return итог;
}

// Purges one item: its meta goes first, so a kill during the data's removal
// leaves data without a meta, which the next start removes. 0, ENOENT when
// the item is not there (restored or purged meanwhile), or the errno that
// stopped the data's removal.
int выбросить(const Корень& корень, const std::string& ид) {
    Корзина& к = *корень.корзина;
    int fd = к.fd.load();
    {
        std::lock_guard<std::mutex> з(к.замок);
        if (fd < 0 || !есть(fd, ид + ДАННЫЕ)) return ENOENT;
        if (unlinkat(fd, (ид + МЕТКА).c_str(), 0) != 0) return errno;
        fsync(fd);
    }
    int код = удалить_насовсем(корень, fd, ид + ДАННЫЕ);
    fsync(fd);
    return код == ENOENT ? 0 : код;
}

Ответ отказ_очистки(int код) {
    if (код == ECANCELED)
        return ошибка(503, "Сервер останавливается — корзина дочистится при следующем запуске");
    return ошибка_по_коду(код);
}

// Clears what a killed server left: temporaries of metas, and metas whose
// data is gone (a delete that never moved it, a restore that did).
void убрать_недоделанное(int корзина) {
    for (const auto& и : имена(корзина)) {
        std::string ид = ид_имени(и, std::string(МЕТКА) + ".tmp");
        if (!ид.empty()) unlinkat(корзина, и.c_str(), 0);
        ид = ид_имени(и, МЕТКА);
        if (!ид.empty() && !есть(корзина, ид + ДАННЫЕ)) unlinkat(корзина, и.c_str(), 0);
    }
    fsync(корзина);
}

bool остановлена(Корзина& к) {
    std::lock_guard<std::mutex> з(к.замок);
    return к.остановлена;
}

// Finishes the purges a killed server began: data without its meta.
void дочистить(const Корень& корень) {
    Корзина& к = *корень.корзина;
    int fd = к.fd.load();
    if (fd < 0) return;
    for (const auto& и : имена(fd)) {
        std::string ид = ид_имени(и, ДАННЫЕ);
        if (ид.empty() || есть(fd, ид + МЕТКА)) continue;
        if (остановлена(к)) return;
        удалить_насовсем(корень, fd, и);
    }
    fsync(fd);
}

// Purges the oldest items while one is past the age or all are past the size.
void по_сроку_и_месту(const Корень& корень) {
    Корзина& к = *корень.корзина;
    std::vector<Предмет> все = предметы(к.fd.load());
    int64_t всего = 0;
    for (const auto& п : все) всего += п.размер;
    int64_t граница = (static_cast<int64_t>(std::time(nullptr)) - int64_t(к.дней) * 86400) *
                      НС_В_СЕКУНДЕ;
    for (auto п = все.rbegin(); п != все.rend(); ++п) {
        if (п->удалено_нс >= граница && всего <= к.предел_байт) break;
        if (остановлена(к)) return;
        выбросить(корень, п->ид);
        всего -= п->размер;
    }
}

// Takes `fd` as the trash folder when it shares the root's mount (a rename
// moves nothing across mounts, even of one disk); closes it when not.
bool принять_папку(Корзина& к, int fd) {
    struct statx о_корня, о_корзины;
    unsigned маска = STATX_INO | STATX_MNT_ID;
    bool годна = statx(к.корень, "", AT_EMPTY_PATH, маска, &о_корня) == 0 &&
                 statx(fd, "", AT_EMPTY_PATH, маска, &о_корзины) == 0 &&
                 ((о_корня.stx_mask & о_корзины.stx_mask & STATX_MNT_ID)
                      ? о_корня.stx_mnt_id == о_корзины.stx_mnt_id
                      : о_корня.stx_dev_major == о_корзины.stx_dev_major &&
                            о_корня.stx_dev_minor == о_корзины.stx_dev_minor);
    if (!годна) {
        close(fd);
        return false;
    }
    к.устройство = makedev(о_корзины.stx_dev_major, о_корзины.stx_dev_minor);
    к.узел.store(о_корзины.stx_ino);
    к.fd.store(fd);
    return true;
}

// Opens ИМЯ_КОРЗИНЫ at the root, making it first when `создать`; 0 or errno
// (EXDEV when it is another mount).
int открыть_у_корня(Корзина& к, bool создать) {
    if (создать && mkdirat(к.корень, ИМЯ_КОРЗИНЫ, 0700) != 0 && errno != EEXIST) return errno;
    int fd = openat(к.корень, ИМЯ_КОРЗИНЫ, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    if (создать) fsync(к.корень);
    return принять_папку(к, fd) ? 0 : EXDEV;
}

}  // namespace

std::string открыть_корзину(Корзина& к, Корень& корень, const std::string& папка_корня,
                            const std::string& папка) {
    std::string показ = папка.empty() ? папка_корня + "/" + ИМЯ_КОРЗИНЫ : папка;
    struct stat о_корня;
    if (fstat(корень.fd, &о_корня) != 0)
        return "не читаются свойства папки " + папка_корня + ": " + std::strerror(errno);
    к.корень = корень.fd;
    к.устройство = о_корня.st_dev;
    if (!папка.empty()) {
        if (mkdir(папка.c_str(), 0700) != 0 && errno != EEXIST)
            return "не создаётся корзина " + показ + ": " + std::strerror(errno);
        int fd = open(папка.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return "не открывается корзина " + показ + ": " + std::strerror(errno);
        std::string настоящая_корзина = настоящий_путь(показ);
        std::string настоящий_корень = настоящий_путь(папка_корня);
        if (настоящая_корзина == настоящий_корень || настоящая_корзина == "/" ||
            настоящий_корень.rfind(настоящая_корзина + "/", 0) == 0) {
            close(fd);
            return "корзина " + показ + " не может содержать папку " + папка_корня;
        }
        if (!принять_папку(к, fd)) return "корзина " + показ + " лежит на другом диске, чем папка " + папка_корня;
        корень.путь_корзины = части_под_корнем(папка_корня, папка);
    } else {
        корень.путь_корзины = {ИМЯ_КОРЗИНЫ};
        int код = открыть_у_корня(к, false);
        if (код != 0 && код != ENOENT)
            return "корзина " + показ + " не годится: " +
                   (код == EXDEV ? "это другой диск" : std::strerror(код));
    }
    корень.корзина = &к;
    if (к.предел_байт == 0) {
        struct statvfs д {};
        if (fstatvfs(корень.fd, &д) == 0)
            к.предел_байт = static_cast<int64_t>(д.f_blocks) * static_cast<int64_t>(д.f_frsize) / 10;
    }
    int fd = к.fd.load();
    if (fd >= 0) убрать_недоделанное(fd);
    return "";
}

Ответ положить_в_корзину(const Корень& корень, int папка, const std::string& имя,
                         const std::string& путь, int64_t байт, bool папка_ли) {
    Корзина& к = *корень.корзина;
    Предмет п;
    п.путь = путь;
    п.размер = байт;
    struct timespec сейчас;
    clock_gettime(CLOCK_REALTIME, &сейчас);
    п.удалено_нс = static_cast<int64_t>(сейчас.tv_sec) * НС_В_СЕКУНДЕ + сейчас.tv_nsec;
    std::lock_guard<std::mutex> з(к.замок);
    int код = к.fd.load() >= 0 ? 0 : открыть_у_корня(к, true);
    if (код == EXDEV)
        return ошибка(409, "Корзина на другом диске — ничего не удалено");
    // A read-only disk or a root the server may not write to is the same
    // refusal as any write there gets.
    if (код == EROFS || код == EACCES || код == EPERM) return ошибка_по_коду(код);
    if (код != 0) return ошибка(500, "Корзина не открывается — ничего не удалено");
    int fd = к.fd.load();
    do п.ид = новый_ид();
    while (есть(fd, п.ид + МЕТКА) || есть(fd, п.ид + ДАННЫЕ));
    код = записать_метку(fd, п);
    if (код == ENOSPC || код == EDQUOT)
        return ошибка(507, "Нет места на диске для записи в корзину — ничего не удалено");
    if (код != 0) return ошибка_по_коду(код);
    код = переименовать_без_замены(папка, имя, fd, п.ид + ДАННЫЕ, папка_ли);
    if (код != 0) {
        unlinkat(fd, (п.ид + МЕТКА).c_str(), 0);
        fsync(fd);
        if (код == EXDEV)
            return ошибка(409, "Это другой диск, в корзину с него не переложить — ничего не удалено");
        return ошибка_по_коду(код);
    }
    fsync(папка);
    fsync(fd);
    return готово(200, "\"ид\":" + json_строка(п.ид));
}

Ответ список_корзины(const Корень& корень, int64_t страница) {
    std::vector<Предмет> все = предметы(корень.корзина->fd.load());
    size_t с = static_cast<size_t>(
        std::min<int64_t>(std::max<int64_t>(0, страница), INT64_MAX / ЗАПИСЕЙ_НА_СТРАНИЦЕ) *
        ЗАПИСЕЙ_НА_СТРАНИЦЕ);
    std::string т = "{\"записи\":[";
    for (size_t i = с; i < все.size() && i < с + ЗАПИСЕЙ_НА_СТРАНИЦЕ; ++i) {
        const Предмет& п = все[i];
        if (i > с) т += ",";
        т += "{\"ид\":" + json_строка(п.ид) + ",\"путь\":" + json_строка(имя_наружу(п.путь)) +
             ",\"размер\":" + std::to_string(п.размер) +
             ",\"удалено\":" + std::to_string(п.удалено_нс / НС_В_СЕКУНДЕ) + "}";
    }
    т += "],\"всего\":" + std::to_string(все.size()) + "}";
    return Ответ{200, т};
}

Ответ восстановить(const Корень& корень, const std::string& ид, const std::string* в) {
    Корзина& к = *корень.корзина;
    int fd = к.fd.load();
    std::lock_guard<std::mutex> з(к.замок);
    Предмет п;
    struct stat о;
    if (fd < 0 || !годный_ид(ид) || !прочитать_метку(fd, ид, п) ||
        fstatat(fd, (ид + ДАННЫЕ).c_str(), &о, AT_SYMLINK_NOFOLLOW) != 0)
        return ошибка(404, "В корзине такого нет");
    std::string куда = в ? *в : п.путь;
    Цель ц = найти_цель(корень, куда);
    Ответ итог = ц.отказ;
    // The folder it lay in is gone too: the client asks for a new path. (A
    // path into the trash keeps the refusal every hidden name gets.)
    Разбор_пути р = разобрать_путь(куда);
    if (итог.статус == 404 && !в_корзине(корень, р.части)) {
        итог = ошибка(409, "Папки «/" + имя_наружу(соединить(р.части, р.части.size() - 1)) +
                               "» больше нет — восстанови под другим именем");
    }
    if (итог.статус == 0 && ц.есть) итог = ошибка(409, "Такое имя уже есть");
    if (итог.статус == 0) {
        int код = переименовать_без_замены(fd, ид + ДАННЫЕ, ц.папка, ц.имя, S_ISDIR(о.st_mode));
        if (код == 0) {
            // The data is in place for good before its meta goes.
            fsync(ц.папка);
            fsync(fd);
            unlinkat(fd, (ид + МЕТКА).c_str(), 0);
            fsync(fd);
            итог = готово(200, "\"путь\":" + json_строка(имя_наружу(куда)));
        } else if (код == EXDEV) {
            итог = ошибка(409, "Туда не восстановить: это другой диск");
        } else {
            итог = код == EEXIST || код == ENOTEMPTY ? ошибка(409, "Такое имя уже есть")
                                                     : ошибка_по_коду(код);
        }
    }
    отпустить(ц);
    return итог;
}

Ответ очистить(const Корень& корень, const std::string* ид) {
    if (ид) {
        if (!годный_ид(*ид)) return ошибка(404, "В корзине такого нет");
        int код = выбросить(корень, *ид);
        if (код == ENOENT) return ошибка(404, "В корзине такого нет");
        return код == 0 ? готово(200, "") : отказ_очистки(код);
    }
    for (const auto& п : предметы(корень.корзина->fd.load())) {
        int код = выбросить(корень, п.ид);
        if (код != 0 && код != ENOENT) return отказ_очистки(код);
    }
    return готово(200, "");
}

void прибирать_корзину(const Корень& корень) {
    Корзина& к = *корень.корзина;
    дочистить(корень);
    for (;;) {
        по_сроку_и_месту(корень);
        std::unique_lock<std::mutex> з(к.замок);
        if (к.стоп.wait_for(з, std::chrono::hours(1), [&к] { return к.остановлена; })) return;
    }
}

void перестать_прибирать(Корзина& к) {
    {
        std::lock_guard<std::mutex> з(к.замок);
        к.остановлена = true;
    }
    к.стоп.notify_all();
}

}  // namespace сервер
