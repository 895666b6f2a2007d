// Validators and conditions of transfers: formatting the validators, reading
// the Range, If-Range and If-Match values a client sends.
//
// The values come from outside and are read strictly: anything outside the
// grammar gives the neutral answer (the whole file for a Range, no match for
// an If-Match), never a guess at what was meant.
#include "server/conditions.h"

#include <cassert>
#include <cstdio>
#include <limits>

namespace сервер {

namespace {

constexpr int64_t НЕТ_ЧИСЛА = -1;

void в_шестнадцатеричное(std::string& куда, uint64_t n) {
    char цифры[16];
    int i = 0;
    do {
        цифры[i++] = "0123456789abcdef"[n & 15];
        n >>= 4;
    } while (n != 0);
    while (i > 0) куда += цифры[--i];
}

bool пробел(char с) { return с == ' ' || с == '\t'; }

std::string_view без_пробелов(std::string_view т) {
    while (!т.empty() && пробел(т.front())) т.remove_prefix(1);
    while (!т.empty() && пробел(т.back())) т.remove_suffix(1);
    return т;
}

// Decimal digits as a number, capped at the largest int64 (a position past
// any file); НЕТ_ЧИСЛА for an empty text or one with anything but digits.
int64_t число(std::string_view т) {
    if (т.empty()) return НЕТ_ЧИСЛА;
    int64_t n = 0;
    for (char с : т) {
        if (с < '0' || с > '9') return НЕТ_ЧИСЛА;
        int цифра = с - '0';
        n = n > (std::numeric_limits<int64_t>::max() - цифра) / 10
                ? std::numeric_limits<int64_t>::max()
                : n * 10 + цифра;
    }
    return n;
}

bool равны_без_регистра(std::string_view а, std::string_view б) {
    if (а.size() != б.size()) return false;
    for (size_t i = 0; i < а.size(); ++i) {
        char x = а[i] >= 'A' && а[i] <= 'Z' ? static_cast<char>(а[i] + 32) : а[i];
        if (x != б[i]) return false;
    }
    return true;
}

}  // namespace

std::string метка_файла(const struct stat& о) {
    std::string м;
    м.reserve(64);
    м += '"';
    в_шестнадцатеричное(м, static_cast<uint64_t>(о.st_ino));
    м += '-';
    в_шестнадцатеричное(м, static_cast<uint64_t>(о.st_size));
    м += '-';
    в_шестнадцатеричное(м, static_cast<uint64_t>(о.st_mtim.tv_sec));
    м += '.';
    в_шестнадцатеричное(м, static_cast<uint64_t>(о.st_mtim.tv_nsec));
    м += '"';
    return м;
}

std::string дата_http(std::time_t когда) {
    static const char* const ДНИ[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const МЕСЯЦЫ[] = {"Mar", "Apr", "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec", "Jan", "Feb"};
    // The civil date counted from the days since 1970 (in eras of 400
    // years, from 1 March), not by gmtime_r: that takes glibc's time-zone
    // lock, which every engine thread would contend for on each download.
    int64_t сек = static_cast<int64_t>(когда);
    int64_t дней = сек >= 0 ? сек / 86400 : -((-сек + 86399) / 86400);
    int64_t в_дне = сек - дней * 86400;
    int64_t z = дней + 719468;
    int64_t эра = (z >= 0 ? z : z - 146096) / 146097;
    int64_t день_эры = z - эра * 146097;
    int64_t год_эры = (день_эры - день_эры / 1460 + день_эры / 36524 - день_эры / 146096) / 365;
    int64_t день_года = день_эры - (365 * год_эры + год_эры / 4 - год_эры / 100);
    int64_t месяц = (5 * день_года + 2) / 153;  // from March
    int64_t число_месяца = день_года - (153 * месяц + 2) / 5 + 1;
    int64_t год = год_эры + эра * 400 + (месяц >= 10);
    if (год < 0 || год > 9999) return "";
    int64_t день_недели = ((дней % 7) + 7) % 7;
    char б[40];
    int n = std::snprintf(б, sizeof б, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                          ДНИ[день_недели], static_cast<int>(число_месяца), МЕСЯЦЫ[месяц],
                          static_cast<int>(год), static_cast<int>(в_дне / 3600),
                          static_cast<int>(в_дне / 60 % 60), static_cast<int>(в_дне % 60));
    return n > 0 ? std::string(б, static_cast<size_t>(n)) : std::string();
}

Кусок разобрать_диапазон(std::string_view диапазон, int64_t размер) {
    assert(размер >= 0);
    Кусок весь{Вид_куска::весь, 0, размер};
    size_t равно = диапазон.find('=');
    if (равно == std::string_view::npos ||
        !равны_без_регистра(без_пробелов(диапазон.substr(0, равно)), "bytes"))
        return весь;
    std::string_view набор = без_пробелов(диапазон.substr(равно + 1));
    // Several ranges would need a multipart reply; the whole file answers
    // them as well, and no client of ours asks for more than one.
    if (набор.find(',') != std::string_view::npos) return весь;
    size_t черта = набор.find('-');
    if (черта == std::string_view::npos) return весь;
    int64_t первый = черта == 0 ? НЕТ_ЧИСЛА : число(набор.substr(0, черта));
    int64_t последний = черта + 1 == набор.size() ? НЕТ_ЧИСЛА : число(набор.substr(черта + 1));
    if (черта == 0) {
        // The last K bytes; none of an empty file, none when K is 0.
        if (последний == НЕТ_ЧИСЛА) return весь;
        if (последний == 0 || размер == 0) return {Вид_куска::вне_файла, 0, 0};
        int64_t длина = последний < размер ? последний : размер;
        return {Вид_куска::кусок, размер - длина, длина};
    }
    if (первый == НЕТ_ЧИСЛА) return весь;
    bool до_конца = черта + 1 == набор.size();
    if (!до_конца && (последний == НЕТ_ЧИСЛА || последний < первый)) return весь;
    if (первый >= размер) return {Вид_куска::вне_файла, 0, 0};
    int64_t конец = до_конца || последний >= размер ? размер - 1 : последний;
    return {Вид_куска::кусок, первый, конец - первый + 1};
}

bool тот_же_файл(std::string_view если, const struct stat& о, std::time_t сейчас) {
    если = без_пробелов(если);
    if (!если.empty() && если.front() == '"') return если == метка_файла(о);
    // A date matches only exactly, and only once its second has passed:
    // within it the file may have changed again under the same date.
    return !если.empty() && о.st_mtim.tv_sec < сейчас && если == дата_http(о.st_mtim.tv_sec);
}

bool совпадает_метка(std::string_view если, const struct stat* о) {
    если = без_пробелов(если);
    if (!о) return false;
    if (если == "*") return true;
    std::string своя = метка_файла(*о);
    // A list of entity tags: [W/]"…" separated by commas and white space.
    while (!если.empty()) {
        if (пробел(если.front()) || если.front() == ',') {
            если.remove_prefix(1);
            continue;
        }
        bool слабая = если.substr(0, 2) == "W/";
        if (слабая) если.remove_prefix(2);
        if (если.empty() || если.front() != '"') return false;
        size_t конец = если.find('"', 1);
        if (конец == std::string_view::npos) return false;
        if (!слабая && если.substr(0, конец + 1) == своя) return true;
        если.remove_prefix(конец + 1);
    }
    return false;
}

}  // namespace сервер
