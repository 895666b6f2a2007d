// The administrator token: read from its file, or made and saved when absent.
//
// Called once at start by main (получить_токен) and on every request by the
// HTTP layer (токен_подходит). The token is never written anywhere but its own
// file (mode 0600) and never printed: messages name the file, not the token.
#pragma once

#include <string>

namespace сервер {

struct Токен {
    std::string текст;
    std::string ошибка;     // why there is no token; empty when there is one
    bool создан = false;    // true when this start made the file
};

// Reads the token file, or creates it with a new random token of 48 characters;
// a file with any permission for group or others is an error saying how to fix it.
Токен получить_токен(const std::string& файл);
// True when the Authorization value is "Bearer " and the token; constant time
// in the token's content.
bool токен_подходит(const std::string& заголовок, const std::string& токен);

}  // namespace сервер
