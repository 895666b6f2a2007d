// Kept folder orders: the table, the inotify watch, and the sweep of unused orders.
//
// Called by the listing through page_cache.h, from any worker thread: one
// lock guards everything here, and the events queued on the one inotify
// descriptor are read under it before any kept order is handed out, so an
// order is never used after a change that finished before the request came.
// Events are counted per watch on a counter shared by all watches, so a mark
// taken on a watch that was removed and set again can never match.
// Must not miss: events about upload temporaries are skipped (those entries
// are never shown); the rename that turns one into a file still counts,
// through the event about the name it takes.
#include "server/page_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <malloc.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "server/root.h"

namespace сервер {

namespace {

using Часы = std::chrono::steady_clock;

// Everything that can change a page: the entries' set, names, sizes and
// times, and the folder itself going away.
constexpr uint32_t СОБЫТИЯ = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                             IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;

struct Хранимый {
    Ключ_порядка ключ;
    struct timespec изменена {};   // the folder's mtime and ctime when it was read
    struct timespec тронута {};
    int наблюдение = -1;
    uint64_t изменений = 0;
    std::shared_ptr<const Порядок_папки> порядок;
    size_t байт = 0;
    Часы::time_point взят;
};

struct Хранилище {
    std::mutex замок;
    int inotify = -2;   // -2 until first needed, -1 when the kernel refused it
    uint64_t счёт = 0;  // the last value given to any watch's counter
    std::unordered_map<int, uint64_t> изменения;  // per watch: its counter
    std::vector<Хранимый> порядки;
    size_t байт = 0;
    bool уборщик_идёт = false;
};

// Never destroyed: the sweeping thread may still run while the process exits.
Хранилище& хранилище() {
    static Хранилище* х = new Хранилище;
    return *х;
}

bool равны(const struct timespec& а, const struct timespec& б) {
    return а.tv_sec == б.tv_sec && а.tv_nsec == б.tv_nsec;
}

bool тот_же(const Ключ_порядка& а, const Ключ_порядка& б) {
    return а.устройство == б.устройство && а.узел == б.узел && а.класс == б.класс;
}

// Reads every queued event; called with the lock held.
void прочесть_события(Хранилище& х) {
    if (х.inotify < 0) return;
    alignas(inotify_event) char буфер[16384];
    while (true) {
        ssize_t n = read(х.inotify, буфер, sizeof буфер);
        if (n <= 0) return;
        for (ssize_t п = 0; п < n;) {
            auto* с = reinterpret_cast<const inotify_event*>(буфер + п);
            п += static_cast<ssize_t>(sizeof(inotify_event) + с->len);
            if (с->mask & IN_Q_OVERFLOW) {
                // Events were lost: nothing kept can be trusted.
                for (auto& [н, счётчик] : х.изменения) счётчик = ++х.счёт;
                continue;
            }
            auto где = х.изменения.find(с->wd);
            if (где == х.изменения.end()) continue;
            if (с->mask & IN_IGNORED) {
                х.изменения.erase(где);
                continue;
            }
            if (с->len > 0 && имя_части(с->name)) continue;
            где->second = ++х.счёт;
        }
    }
}

bool наблюдение_занято(const Хранилище& х, int наблюдение) {
    return std::any_of(х.порядки.begin(), х.порядки.end(),
                       [&](const Хранимый& з) { return з.наблюдение == наблюдение; });
}

// Removes the watch once no kept order relies on it; a build still running
// on it then simply finds its mark gone and keeps nothing.
void снять_если_ничьё(Хранилище& х, int наблюдение) {
    if (наблюдение < 0 || наблюдение_занято(х, наблюдение)) return;
    inotify_rm_watch(х.inotify, наблюдение);
    х.изменения.erase(наблюдение);
}

// Takes the order out of the table; the caller frees it outside the lock.
// A watch left on (`снять` false) is for a rebuild that takes a mark on it
// and saves: setting a watch again walks every entry the kernel has cached.
std::shared_ptr<const Порядок_папки> убрать(Хранилище& х, size_t i, bool снять = true) {
    std::shared_ptr<const Порядок_папки> п = std::move(х.порядки[i].порядок);
    int наблюдение = х.порядки[i].наблюдение;
    х.байт -= х.порядки[i].байт;
    х.порядки.erase(х.порядки.begin() + static_cast<std::ptrdiff_t>(i));
    if (снять) снять_если_ничьё(х, наблюдение);
    return п;
}

bool годен(const Хранилище& х, const Хранимый& з) {
    auto где = х.изменения.find(з.наблюдение);
    return где != х.изменения.end() && где->second == з.изменений;
}

// Every few seconds, drops the orders nobody asked for in ХРАНИТЬ_СЕКУНД and
// gives the freed pages back: a big folder paged once must not keep the
// server's memory up for good.
void убирать_старое() {
    Хранилище& х = хранилище();
    while (true) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::vector<std::shared_ptr<const Порядок_папки>> старые;
        {
            std::lock_guard<std::mutex> з(х.замок);
            auto предел = Часы::now() - std::chrono::seconds(ХРАНИТЬ_СЕКУНД);
            for (size_t i = х.порядки.size(); i-- > 0;)
                if (х.порядки[i].взят < предел) старые.push_back(убрать(х, i));
        }
        if (старые.empty()) continue;
        старые.clear();
        malloc_trim(0);
    }
}

}  // namespace

size_t байт_порядка(const Порядок_папки& п) {
    size_t имён = 0;
    for (const auto& к : п.имена.куски) имён += к.capacity();
    return имён + 4 * (п.папки.capacity() + п.файлы.capacity()) +
           8 * п.значения.capacity() + sizeof(Порядок_папки::Многосвязный) * п.многосвязные.capacity() +
           sizeof п;
}

Отметка_наблюдения начать_наблюдение(int папка) {
    Хранилище& х = хранилище();
    std::lock_guard<std::mutex> з(х.замок);
    if (х.inotify == -2) х.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (х.inotify < 0) return {};
    прочесть_события(х);
    // inotify takes a path; the descriptor's /proc link names the very
    // folder that was opened beneath the root, whatever its path is now.
    char путь[64];
    std::snprintf(путь, sizeof путь, "/proc/self/fd/%d", папка);
    int н = inotify_add_watch(х.inotify, путь, СОБЫТИЯ);
    if (н < 0) return {};
    auto [где, новое] = х.изменения.try_emplace(н, 0);
    if (новое) где->second = ++х.счёт;
    return {н, где->second};
}

std::shared_ptr<const Порядок_папки> найти_порядок(const Ключ_порядка& ключ,
                                                   const struct stat& о, bool& устарел) {
    Хранилище& х = хранилище();
    std::shared_ptr<const Порядок_папки> старый;
    устарел = false;
    std::lock_guard<std::mutex> з(х.замок);
    прочесть_события(х);
    for (size_t i = 0; i < х.порядки.size(); ++i) {
        Хранимый& хр = х.порядки[i];
        if (!тот_же(хр.ключ, ключ)) continue;
        if (годен(х, хр) && равны(хр.изменена, о.st_mtim) && равны(хр.тронута, о.st_ctim)) {
            хр.взят = Часы::now();
            return хр.порядок;
        }
        старый = убрать(х, i, false);
        устарел = true;
        break;
    }
    return nullptr;
}

void сохранить_порядок(const Ключ_порядка& ключ, const struct stat& о,
                       const Отметка_наблюдения& отметка,
                       std::shared_ptr<const Порядок_папки> порядок) {
    Хранилище& х = хранилище();
    std::vector<std::shared_ptr<const Порядок_папки>> вытесненные;
    bool запустить_уборщика = false;
    {
        std::lock_guard<std::mutex> з(х.замок);
        if (отметка.наблюдение < 0) return;
        прочесть_события(х);
        auto где = х.изменения.find(отметка.наблюдение);
        size_t байт = порядок ? байт_порядка(*порядок) : 0;
        bool оставить = порядок && порядок->многосвязные.size() <= МНОГОСВЯЗНЫХ &&
                        где != х.изменения.end() &&
                        где->second == отметка.изменений && байт <= ХРАНИТЬ_БАЙТ;
        // Orders of one folder share its watch (requests for it build side
        // by side, in several orders), so the watches of the orders taken
        // out here are only taken down once the new one is settled.
        std::vector<int> наблюдения{отметка.наблюдение};
        auto вынуть = [&](size_t i) {
            наблюдения.push_back(х.порядки[i].наблюдение);
            вытесненные.push_back(убрать(х, i, false));
        };
        for (size_t i = 0; i < х.порядки.size(); ++i)
            if (тот_же(х.порядки[i].ключ, ключ)) {
                вынуть(i);
                break;
            }
        // The least recently used go first until the new one fits.
        while (оставить && !х.порядки.empty() &&
               (х.байт + байт > ХРАНИТЬ_БАЙТ || х.порядки.size() >= ХРАНИТЬ_ПОРЯДКОВ)) {
            auto самый_старый = std::min_element(
                х.порядки.begin(), х.порядки.end(),
                [](const Хранимый& а, const Хранимый& б) { return а.взят < б.взят; });
            вынуть(static_cast<size_t>(самый_старый - х.порядки.begin()));
        }
        if (оставить) {
            Хранимый хр;
            хр.ключ = ключ;
            хр.изменена = о.st_mtim;
            хр.тронута = о.st_ctim;
            хр.наблюдение = отметка.наблюдение;
            хр.изменений = отметка.изменений;
            хр.порядок = std::move(порядок);
            хр.байт = байт;
            хр.взят = Часы::now();
            х.порядки.push_back(std::move(хр));
            х.байт += байт;
        }
        for (int н : наблюдения) снять_если_ничьё(х, н);
        if (!оставить) return;
        запустить_уборщика = !х.уборщик_идёт;
        х.уборщик_идёт = true;
    }
    if (запустить_уборщика) std::thread(убирать_старое).detach();
}

void забыть_порядок(const Ключ_порядка& ключ) {
    Хранилище& х = хранилище();
    std::shared_ptr<const Порядок_папки> старый;
    std::lock_guard<std::mutex> з(х.замок);
    for (size_t i = 0; i < х.порядки.size(); ++i)
        if (тот_же(х.порядки[i].ключ, ключ)) {
            старый = убрать(х, i, false);
            return;
        }
}

Сводка_хранения сводка_хранения() {
    Хранилище& х = хранилище();
    std::lock_guard<std::mutex> з(х.замок);
    return {х.порядки.size(), х.байт};
}

}  // namespace сервер
