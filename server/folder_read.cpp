// Reading a folder's names with getdents64, whole or in shares of its hash range.
//
// Called by the listing. ext4 hands out a hashed folder in the order of its
// names' hashes, and a position in it (what lseek takes and d_off gives) is
// the hash itself: (major >> 1) << 32 | minor, 63 bits spread evenly. A share
// is a range of positions. Its reader is placed at the range's start; the
// kernel then gives the entries from the first hash at or past it, and each
// entry's d_off says where the next one lies, so a reader stops at the first
// entry past its range.
// Must not miss: the position of a share's first entry is not in any d_off
// the reader sees. It is found by asking for it with a buffer too small for
// any entry: the kernel fails that call with EINVAL but moves the descriptor
// to the entry that did not fit, and lseek then tells where that is. A
// reader the kernel did not move past its start is not trusted, and the
// folder is read whole.
#include "server/folder_read.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace сервер {

bool следующее_имя(Чтец_папки& ч, Имя_в_папке& итог) {
    while (true) {
        if (ч.позиция >= ч.заполнено) {
            if (ч.буфер.empty()) ч.буфер.resize(ч.доля ? 64 * 1024 : 256 * 1024);
            ssize_t n = getdents64(ч.fd, ч.буфер.data(), ч.буфер.size());
            if (n <= 0) return false;
            ч.заполнено = n;
            ч.позиция = 0;
        }
        auto* з = reinterpret_cast<dirent64*>(ч.буфер.data() + ч.позиция);
        if (ч.доля) {
            if (ч.место >= ч.конец) return false;
            auto следующее = static_cast<uint64_t>(з->d_off);
            if (следующее < ч.место) {
                ч.вразброс = true;
                return false;
            }
            ч.место = следующее;
        }
        ч.позиция += з->d_reclen;
        const char* и = з->d_name;
        if (и[0] == '.' && (и[1] == 0 || (и[1] == '.' && и[2] == 0))) continue;
        итог.имя = и;
        итог.тип = з->d_type;
        итог.узел = з->d_ino;
        return true;
    }
}

namespace {

// Places the share's reader at the first entry of its range; false when the
// kernel does not say where that entry lies.
bool поставить(Чтец_папки& ч) {
    if (ч.место == 0) return true;
    auto начало = static_cast<off_t>(ч.место);
    if (lseek(ч.fd, начало, SEEK_SET) != начало) return false;
    char крошка[1];
    if (getdents64(ч.fd, крошка, sizeof крошка) == 0) return true;  // nothing from here on
    if (errno != EINVAL) return false;
    off_t где = lseek(ч.fd, 0, SEEK_CUR);
    if (где <= начало) return false;
    ч.место = static_cast<uint64_t>(где);
    return true;
}

}  // namespace

std::vector<Чтец_папки> читатели_долей(int папка, size_t долей) {
    std::vector<Чтец_папки> доли;
    struct statfs фс;
    int флаги = 0;
    if (долей < 2 || fstatfs(папка, &фс) != 0 || фс.f_type != EXT4_SUPER_MAGIC ||
        ioctl(папка, FS_IOC_GETFLAGS, &флаги) != 0 || !(флаги & FS_INDEX_FL))
        return доли;
    const uint64_t ширина = (UINT64_C(1) << 63) / долей;
    for (size_t к = 0; к < долей; ++к) {
        доли.emplace_back();
        Чтец_папки& ч = доли.back();
        ч.доля = true;
        ч.место = к * ширина;
        ч.конец = к + 1 < долей ? (к + 1) * ширина : UINT64_MAX;
        ч.fd = openat(папка, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (ч.fd < 0 || !поставить(ч)) {
            закрыть_доли(доли);
            return доли;
        }
    }
    return доли;
}

void закрыть_доли(std::vector<Чтец_папки>& доли) {
    for (auto& ч : доли)
        if (ч.fd >= 0) close(ч.fd);
    доли.clear();
}

}  // namespace сервер
