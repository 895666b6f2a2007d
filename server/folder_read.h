// Reading a folder's names with getdents64: whole, or in shares read side by side.
//
// Called by the listing (listing_order.cpp, listing_search.cpp). A big folder
// costs most of a cold page in the kernel's own directory reading, so on a
// file system that hands out a folder in hash order (ext4 with hashed
// folders) the folder is split into shares of the hash range, each read on
// its own descriptor in its own thread.
// Must not miss: a share holds exactly the entries whose position lies in its
// range, first entry included; a reader whose positions go backwards says so
// (`вразброс`), and its caller must read the folder whole instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/types.h>

namespace сервер {

struct Чтец_папки {
    int fd = -1;
    std::vector<char> буфер;  // sized at the first read: 256 KiB, 64 KiB for a share
    long заполнено = 0;
    long позиция = 0;
    // A share: positions from `конец` on belong to the next share, `место`
    // is where the entry read next lies.
    bool доля = false;
    uint64_t место = 0;
    uint64_t конец = UINT64_MAX;
    bool вразброс = false;  // a position went backwards: no hash order to split by
};

struct Имя_в_папке {
    const char* имя = nullptr;  // valid until the next call on the same reader
    unsigned char тип = 0;      // d_type
    ino_t узел = 0;
};

// The next name of the folder or share, "." and ".." skipped; false at the end or on error.
bool следующее_имя(Чтец_папки& ч, Имя_в_папке& итог);
// Readers of `долей` shares of the open folder, each on a descriptor of its
// own, or none when the folder cannot be split (not hashed, or the kernel
// did not place a reader where asked). Close them with закрыть_доли.
std::vector<Чтец_папки> читатели_долей(int папка, size_t долей);
void закрыть_доли(std::vector<Чтец_папки>& доли);

}  // namespace сервер
