// Case folding of names and queries, and the keys the listing orders names by.
//
// Called by the ordering (listing_order.cpp), the paging and the search.
// Only Latin, Greek and Cyrillic letters are lowered; any other byte, also
// a broken UTF-8 sequence, is kept as it is.
// Must not miss: a key of the order compares byte by byte as people read
// names (listing.h): "ё" right after "е", a run of digits by its number; a
// search key reads "ё" as "е", so "елка" finds "Ёлка".
#pragma once

#include <cstddef>
#include <string>

namespace сервер {

// Lowers the Latin, Greek and Cyrillic letters of the text into `итог`; for
// an order (listing.h), also sets "ё" right after "е" and writes every run of
// digits as its number (дописать_число), so that keys compare byte by byte.
template <bool ДЛЯ_ПОРЯДКА>
void понизить(const char* текст, size_t n, std::string& итог);
// The key a name or a search hit's path is ordered by.
std::string ключ_имени(const std::string& текст);
// Lowered, and "ё" read as "е": what names and queries are matched by.
std::string ключ_поиска(const std::string& текст);

}  // namespace сервер
