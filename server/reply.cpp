// Replies of the server: JSON string escaping and the error replies.
//
// The mapping from errno to status follows what the client acts on: 404 for
// a missing entry, 409 for a name in use or a folder that is not empty, 403
// for what the server will not touch (symlinks, the token file), 400 for a
// path it cannot accept, 507 for a full disk, 500 for the rest.
#include "server/reply.h"

#include <cerrno>

namespace сервер {

std::string json_строка(const std::string& текст) {
    static const char* цифры = "0123456789abcdef";
    std::string итог;
    итог.reserve(текст.size() + 2);
    итог += '"';
    for (unsigned char б : текст) {
        if (б == '"' || б == '\\') {
            итог += '\\';
            итог += static_cast<char>(б);
        } else if (б == '\n') {
            итог += "\\n";
        } else if (б == '\r') {
            итог += "\\r";
        } else if (б == '\t') {
            итог += "\\t";
        } else if (б < 0x20 || б == 0x7f) {
            итог += "\\u00";
            итог += цифры[б >> 4];
            итог += цифры[б & 15];
        } else {
            итог += static_cast<char>(б);
        }
    }
    итог += '"';
    return итог;
}

Ответ ошибка(int статус, const std::string& текст) {
    Ответ о;
    о.статус = статус;
    о.тело = "{\"ошибка\":" + json_строка(текст) + "}";
    return о;
}

Ответ ошибка_по_коду(int код) {
    switch (код) {
        case ENOENT: return ошибка(404, "Нет такого файла или папки");
        case ENOTDIR: return ошибка(404, "В пути есть файл там, где нужна папка");
        case ELOOP:
        case EXDEV: return ошибка(403, "Путь идёт через символьную ссылку — сервер по ним не ходит");
        case EACCES:
        case EPERM: return ошибка(403, "Нет прав на это");
        case EEXIST: return ошибка(409, "Такое имя уже есть");
        case ENOTEMPTY: return ошибка(409, "Папка не пуста");
        case EISDIR: return ошибка(400, "Это папка, а не файл");
        case ENAMETOOLONG: return ошибка(400, "Слишком длинное имя или путь");
        case ENOSPC:
        case EDQUOT: return ошибка(507, "На диске сервера нет места");
        case EROFS: return ошибка(403, "Диск сервера только для чтения");
        case EMFILE:
        case ENFILE: return ошибка(503, "Сервер занят — попробуй ещё раз");
        default: return ошибка(500, "Не получилось (ошибка системы " + std::to_string(код) + ")");
    }
}

Ответ готово(int статус, const std::string& поля) {
    Ответ о;
    о.статус = статус;
    о.тело = "{\"готово\":true" + (поля.empty() ? std::string() : "," + поля) + "}";
    return о;
}

}  // namespace сервер
