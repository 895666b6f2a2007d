// Replies of the server: JSON texts, the "ошибка" error form, errno to status.
//
// Used by every handler. A reply is a plain record (status, body, type) that
// the HTTP layer copies into the library's response, so handlers stay free of
// the library. Every failure reply is JSON with one Russian text field
// "ошибка"; the client shows that text as it is, so it must never carry a
// secret or a path outside the root.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace сервер {

struct Ответ {
    int статус = 200;
    std::string тело;
    std::string тип = "application/json; charset=utf-8";
    // Head lines of transfers (validators, ranges), name and value.
    std::vector<std::pair<std::string, std::string>> заголовки = {};
};

// The text as a JSON string literal, quotes included; control bytes escaped.
std::string json_строка(const std::string& текст);
// {"ошибка":"…"} with the given status.
Ответ ошибка(int статус, const std::string& текст);
// A failure of the file system, by errno, in the client's words.
Ответ ошибка_по_коду(int код);
// 200 (or the given status) with {"готово":true,…extra fields}.
Ответ готово(int статус, const std::string& поля);

}  // namespace сервер
