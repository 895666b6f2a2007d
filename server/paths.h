// Containment: turning a path from a request into descriptors beneath the root.
//
// Every handler of the server reaches the file system only through these
// routines. A request path is first checked as text (разобрать_путь: no empty,
// "." or ".." component, no NUL, no leading "/"), then resolved beneath the
// root's descriptor with openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), or,
// on kernels without openat2, one component at a time with O_NOFOLLOW.
// The one thing not to miss: act on the last component only through the *at
// calls with the parent's descriptor and never through a path string, so a
// symlink swapped in after the check is still never followed.
#pragma once

#include <string>
#include <vector>

#include <sys/stat.h>

namespace сервер {

// A request path split into its components; `ошибка` is empty when it is sound.
struct Разбор_пути {
    std::vector<std::string> части;
    std::string ошибка;
};

// A descriptor and the errno of the failure when there is none (fd < 0).
struct Дескриптор {
    int fd = -1;
    int код = 0;
};

// Splits and checks a path as text; the empty text is the root.
Разбор_пути разобрать_путь(const std::string& путь);
// The components joined by "/".
std::string соединить(const std::vector<std::string>& части, size_t сколько);
// Opens the folder made of the first `сколько` components, O_RDONLY|O_DIRECTORY.
Дескриптор открыть_папку(int корень, const std::vector<std::string>& части, size_t сколько);
// Opens a regular file below the root for reading; a symlink anywhere fails,
// anything but a regular file or a folder fails with EINVAL. Its fstat goes
// to `свойства` when given.
Дескриптор открыть_файл(int корень, const std::vector<std::string>& части,
                        struct stat* свойства = nullptr);
// lstat of one name inside an open folder; false when it does not exist.
bool свойства(int папка, const std::string& имя, struct stat& итог);
// Forces the component-by-component walk, as on kernels without openat2.
void обходить_по_частям(bool да);
// True when openat2 is in use (the kernel has it and the walk is not forced).
bool есть_openat2();

}  // namespace сервер
