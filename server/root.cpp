// The served root: opening it and recognising the token file inside it.
//
// Called once at start (открыть_корень) and by every handler (the tests). The
// token file's place below the root is found from the real paths of both, so
// a root given through a symlink or with ".." in it still finds the token.
#include "server/root.h"

#include "server/paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace сервер {

std::string настоящий_путь(const std::string& путь) {
    char* п = realpath(путь.c_str(), nullptr);
    if (!п) return "";
    std::string итог = п;
    free(п);
    return итог;
}

Открытый_корень открыть_корень(const std::string& папка) {
    Открытый_корень итог;
    int fd = open(папка.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        итог.ошибка = "не открывается папка " + папка + ": " + std::strerror(errno);
        return итог;
    }
    // Opening needs only search rights on the way; listing needs read rights
    // on the folder itself, so try one read before promising to serve it.
    char буфер[4096];
    if (getdents64(fd, буфер, sizeof буфер) < 0) {
        итог.ошибка = "не читается папка " + папка + ": " + std::strerror(errno);
        close(fd);
        return итог;
    }
    lseek(fd, 0, SEEK_SET);
    итог.корень.fd = fd;
    return итог;
}

std::vector<std::string> части_под_корнем(const std::string& папка, const std::string& путь) {
    std::vector<std::string> части;
    std::string корень = настоящий_путь(папка);
    std::string где = настоящий_путь(путь);
    bool внутри = false;
    if (!корень.empty() && !где.empty())
        внутри = корень == "/" ? где.size() > 1 : где.rfind(корень + "/", 0) == 0;
    if (!внутри) return части;
    std::string хвост = корень == "/" ? где.substr(1) : где.substr(корень.size() + 1);
    size_t начало = 0;
    while (начало <= хвост.size()) {
        size_t конец = хвост.find('/', начало);
        if (конец == std::string::npos) конец = хвост.size();
        части.push_back(хвост.substr(начало, конец - начало));
        начало = конец + 1;
    }
    return части;
}

void отметить_токен(Корень& к, const std::string& папка, const std::string& файл_токена,
                    const Надзор_токена& надзор) {
    к.токен = &надзор;
    к.путь_токена = части_под_корнем(папка, файл_токена);
}

Ответ отказ_по_пути(const Корень& корень, const Разбор_пути& р) {
    if (!р.ошибка.empty()) return ошибка(400, р.ошибка);
    if (р.части.empty()) return ошибка(400, "С корнем сервера так нельзя");
    for (size_t i = 0; i + 1 < р.части.size(); ++i)
        if (имя_части(р.части[i])) return ошибка_по_коду(ENOENT);
    // The trash is hidden as an upload temporary is: inside it nothing is
    // found, and its own name is taken.
    if (в_корзине(корень, р.части))
        return р.части.size() > корень.путь_корзины.size()
                   ? ошибка_по_коду(ENOENT)
                   : ошибка(400, "Это имя сервер держит для корзины");
    if (р.части == корень.путь_токена) return ошибка(403, "Файл токена сервер не отдаёт и не меняет");
    if (имя_части(р.части.back()))
        return ошибка(400, "Это имя сервер держит для своих временных файлов");
    return {0, "", ""};
}

Цель найти_цель(const Корень& корень, const std::string& путь) {
    Цель ц;
    Разбор_пути р = разобрать_путь(путь);
    ц.отказ = отказ_по_пути(корень, р);
    if (ц.отказ.статус != 0) return ц;
    Дескриптор д = открыть_папку(корень.fd, р.части, р.части.size() - 1);
    if (д.fd < 0) {
        ц.отказ = ошибка_по_коду(д.код);
        return ц;
    }
    ц.папка = д.fd;
    ц.имя = р.части.back();
    ц.части = std::move(р.части);
    ц.есть = свойства(ц.папка, ц.имя, ц.свойства);
    if (ц.есть && S_ISLNK(ц.свойства.st_mode)) {
        ц.отказ = ошибка_по_коду(ELOOP);
    } else if (ц.есть && это_токен(корень, ц.свойства.st_dev, ц.свойства.st_ino)) {
        ц.отказ = ошибка(403, "Файл токена сервер не отдаёт и не меняет");
    }
    return ц;
}

void отпустить(Цель& цель) {
    if (цель.папка >= 0) close(цель.папка);
    цель.папка = -1;
}

bool имя_части(std::string_view имя) { return имя.starts_with(ПРЕФИКС_ЧАСТИ); }

bool это_токен(const Корень& корень, dev_t устройство, ino_t узел) {
    if (!корень.токен) return false;
    const Ключ& к = ключ_сейчас(*корень.токен);
    return к.узел != 0 && узел == к.узел && устройство == к.устройство;
}

bool в_корзине(const Корень& корень, const std::vector<std::string>& части) {
    const auto& к = корень.путь_корзины;
    return !к.empty() && части.size() >= к.size() && std::equal(к.begin(), к.end(), части.begin());
}

bool над_корзиной(const Корень& корень, const std::vector<std::string>& части) {
    const auto& к = корень.путь_корзины;
    return части.size() < к.size() && std::equal(части.begin(), части.end(), к.begin());
}

bool содержит_токен(const Корень& корень, const std::vector<std::string>& части) {
    if (корень.путь_токена.empty() || части.size() > корень.путь_токена.size()) return false;
    for (size_t i = 0; i < части.size(); ++i)
        if (части[i] != корень.путь_токена[i]) return false;
    return true;
}

}  // namespace сервер
