// Server facts: the running system read through uname, /proc and statvfs.
//
// Called by the HTTP layer for GET /api/сервер and by the history's sampler
// (history.h). Sizes of memory and swap are in KiB as /proc/meminfo gives
// them; disk sizes are in bytes, the free space being what an unprivileged
// writer may still use (f_bavail), as df shows it.
#include "server/facts.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "server/reply.h"

namespace сервер {

namespace {

// Reads through the stream buffer until the end rather than by file size, since files in /proc
// report a size of 0. A file that cannot be opened gives "", which the callers turn into 0 or a
// fallback.
std::string прочитать(const char* путь) {
    std::ifstream ф(путь, std::ios::binary);
    std::ostringstream с;
    с << ф.rdbuf();
    return с.str();
}

// Skips leading blanks and stops at the first non-digit, so "16384 kB" gives 16384 and "12345.67"
// gives 12345. Empty text or a missing value gives 0; a minus sign is not read.
int64_t число(const std::string& т) {
    int64_t итог = 0;
    size_t i = 0;
    while (i < т.size() && (т[i] == ' ' || т[i] == '\t')) ++i;
    while (i < т.size() && т[i] >= '0' && т[i] <= '9') итог = итог * 10 + (т[i++] - '0');
    return итог;
}

std::string без_кавычек(std::string т) {
    // The size check keeps a lone quote from counting as both ends of a pair.
    if (т.size() >= 2 && (т.front() == '"' || т.front() == '\'') && т.back() == т.front())
        т = т.substr(1, т.size() - 2);
    return т;
}

std::string поле(const char* имя, const std::string& значение) {
    return json_строка(имя) + ":" + json_строка(значение);
}

// Writes the digits bare, so the client gets a JSON number; the overload above passes its value
// through json_строка.
std::string поле(const char* имя, int64_t значение) {
    return json_строка(имя) + ":" + std::to_string(значение);
}

// One value of a "Key:   value" or "KEY=value" text such as /proc/meminfo; "" when absent.
std::string значение_из(const std::string& текст, const std::string& ключ) {
    size_t начало = 0;
    while (начало < текст.size()) {
        size_t конец = текст.find('\n', начало);
        if (конец == std::string::npos) конец = текст.size();
        std::string строка = текст.substr(начало, конец - начало);
        // Moved on before the checks below, so that their `continue` cannot loop on the same line.
        начало = конец + 1;
        // Cuts at the first separator only: a value may itself hold ':' or '='.
        size_t знак = строка.find_first_of(":=");
        if (знак == std::string::npos) continue;
        std::string имя = строка.substr(0, знак);
        while (!имя.empty() && (имя.back() == ' ' || имя.back() == '\t')) имя.pop_back();
        // The first match wins, so "model name" comes from the first processor listed.
        if (имя != ключ) continue;
        std::string значение = строка.substr(знак + 1);
        size_t с = значение.find_first_not_of(" \t");
        // A blank value has no first character, and substr at npos would throw.
        значение = с == std::string::npos ? "" : значение.substr(с);
        while (!значение.empty() && (значение.back() == ' ' || значение.back() == '\r'))
            значение.pop_back();
        return значение;
    }
    return "";
}

// Blocks reserved for root count as used, because the free figure is f_bavail. When fstatvfs
// fails, both outputs and the result are 0.
int64_t занято_на_диске(int корень, int64_t& всего, int64_t& свободно) {
    struct statvfs д{};
    всего = свободно = 0;
    if (fstatvfs(корень, &д) == 0) {
        всего = static_cast<int64_t>(д.f_blocks) * static_cast<int64_t>(д.f_frsize);
        свободно = static_cast<int64_t>(д.f_bavail) * static_cast<int64_t>(д.f_frsize);
    }
    return всего - свободно;
}

}  // namespace

Образец замер(int корень, int64_t время) {
    Образец о;
    о.время = время;
    std::istringstream н(прочитать("/proc/loadavg"));
    std::string первая;
    н >> первая;
    о.нагрузка = std::strtod(первая.c_str(), nullptr);
    std::string память = прочитать("/proc/meminfo");
    // Kept in bytes, unlike the KiB fields of сведения_json: 8000 kB total with 3000 kB available
    // gives 5000 * 1024 = 5120000.
    о.память = (число(значение_из(память, "MemTotal")) - число(значение_из(память, "MemAvailable"))) * 1024;
    int64_t всего = 0, свободно = 0;
    о.диск = занято_на_диске(корень, всего, свободно);
    return о;
}

std::string сведения_json(int корень, bool корзина) {
    // Zeroed, so a failed uname leaves empty strings to fall back on.
    struct utsname у{};
    uname(&у);
    // The last byte is never offered to gethostname, which may leave a truncated name without its
    // terminator.
    char хост[256] = {};
    if (gethostname(хост, sizeof хост - 1) != 0) хост[0] = 0;

    std::string выпуск = прочитать("/etc/os-release");
    std::string ос = без_кавычек(значение_из(выпуск, "PRETTY_NAME"));
    if (ос.empty()) ос = у.sysname;

    // Not every architecture lists "model name"; the machine type from uname then stands in.
    std::string процессор = значение_из(прочитать("/proc/cpuinfo"), "model name");
    if (процессор.empty()) процессор = у.machine;

    // One read serves all four memory and swap fields, so they come from the same snapshot.
    std::string память = прочитать("/proc/meminfo");
    std::string нагрузка_текст = прочитать("/proc/loadavg");
    std::istringstream н(нагрузка_текст);
    std::string н1, н5, н15;
    н >> н1 >> н5 >> н15;
    std::string нагрузка = н1.empty() ? "" : н1 + " · " + н5 + " · " + н15;

    int64_t диск_всего = 0, диск_свободно = 0;
    // Only the two outputs matter here; the used figure is dropped.
    занято_на_диске(корень, диск_всего, диск_свободно);
    int64_t ядер = sysconf(_SC_NPROCESSORS_ONLN);

    std::string т = "{";
    т += поле("хост", хост) + ",";
    т += поле("ос", ос) + ",";
    т += поле("ядро", у.release) + ",";
    т += поле("процессор", процессор) + ",";
    // sysconf gives -1 on failure, sent as 0.
    т += поле("ядер", ядер > 0 ? ядер : 0) + ",";
    т += поле("нагрузка", нагрузка) + ",";
    т += поле("память_всего_кб", число(значение_из(память, "MemTotal"))) + ",";
    т += поле("память_доступно_кб", число(значение_из(память, "MemAvailable"))) + ",";
    т += поле("диск_всего", диск_всего) + ",";
    т += поле("диск_свободно", диск_свободно) + ",";
    т += поле("своп_всего_кб", число(значение_из(память, "SwapTotal"))) + ",";
    т += поле("своп_свободно_кб", число(значение_из(память, "SwapFree"))) + ",";
    т += поле("время_работы_сек", число(прочитать("/proc/uptime")));
    // The routes beyond the facts themselves, for the client to ask for.
    т += ",\"история\":true";
    // Written by hand because поле would convert the bool to int64_t and send 1 or 0.
    т += "," + json_строка("корзина") + (корзина ? ":true" : ":false");
    т += "}";
    return т;
}

}  // namespace сервер
