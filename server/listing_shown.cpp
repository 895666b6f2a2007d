// What a folder shows; see listing_shown.h.
//
// A name's kind comes from the kernel's d_type where the file system gives
// one, so listing a folder reads no inode; only DT_UNKNOWN costs a stat.
#include "server/listing_shown.h"

#include "server/trash.h"

#include <dirent.h>
#include <fcntl.h>

namespace сервер {

int вид_имени(const Корень& корень, int папка, dev_t устройство, const Имя_в_папке& и) {
    if (имя_части(и.имя)) return -1;
    unsigned char тип = и.тип;
    ino_t узел = и.узел;
    if (тип == DT_UNKNOWN) {
        struct stat о;
        if (fstatat(папка, и.имя, &о, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        тип = S_ISDIR(о.st_mode) ? DT_DIR : S_ISREG(о.st_mode) ? DT_REG : DT_LNK;
        узел = о.st_ino;
        устройство = о.st_dev;
    }
    // By its inode, so the trash stays hidden also when --trash put it
    // below the root under any name.
    if (тип == DT_DIR)
        return корень.корзина && узел == корень.корзина->узел.load(std::memory_order_relaxed) &&
                       устройство == корень.корзина->устройство
                   ? -1
                   : 1;
    if (тип != DT_REG) return -1;
    return это_токен(корень, устройство, узел) ? -1 : 0;
}

bool дополнить(const Корень& корень, int папка, const char* имя, Запись& з) {
    struct stat о;
    if (fstatat(папка, имя, &о, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(о.st_mode) != з.папка) return false;
    if (!з.папка && (!S_ISREG(о.st_mode) || это_токен(корень, о.st_dev, о.st_ino))) return false;
    з.размер = з.папка ? 0 : static_cast<int64_t>(о.st_size);
    з.изменён = время_изменения(о);
    return true;
}

bool скрытый_путь(const Корень& корень, const std::vector<std::string>& части) {
    if (в_корзине(корень, части)) return true;
    for (const auto& ч : части)
        if (имя_части(ч)) return true;
    return false;
}

}  // namespace сервер
