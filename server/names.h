// Names in replies and requests: raw file-name bytes as valid UTF-8 and back.
//
// A Linux file name is any bytes but "/" and NUL, yet a JSON reply must be
// valid UTF-8. Every byte XY that is not part of a well-formed UTF-8
// sequence goes out as the private-use code point U+F7XY (only 0x80..0xFF
// can be such a byte, so U+F780..U+F7FF). A name that really holds one of
// those code points has each of its three bytes escaped the same way, so
// the escapes never meet a real character and the mapping stays one to one.
// Every path and query the server takes is decoded back to the bytes.
// Must not miss: names go out encoded in every reply that carries them
// (both listing forms, search hits, error texts), and every name taken in
// is decoded, or a name would come back to a different file than it left.
#pragma once

#include <string>

namespace сервер {

// The name as valid UTF-8, each bad byte and each U+F780..U+F7FF escaped.
std::string имя_наружу(const std::string& имя);
// The bytes a name from a request stands for: each U+F780..U+F7FF back to its byte.
std::string имя_внутрь(const std::string& текст);

}  // namespace сервер
