// The watch over connections: head deadlines and clients that hung up.
//
// One thread wakes every ШАГ: it shuts down the sockets whose head is late
// or whose body moves below the floor, and polls, in one call, the sockets
// whose request is being handled. A head deadline costs the watch nothing
// per byte, so a trickled head is as cheap to end as an idle one. Shutting a socket down, unlike closing it,
// leaves the descriptor to its owner: the engine finds the connection ended
// on its next read and closes it in its own time.
#include "server/guard.h"

#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace сервер {

namespace {

constexpr std::chrono::milliseconds ШАГ{50};

std::string текст_адреса(const sockaddr* а) {
    char т[INET6_ADDRSTRLEN] = "";
    if (а && а->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(а)->sin_addr, т, sizeof т);
    else if (а && а->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(а)->sin6_addr, т, sizeof т);
    return т;
}

void не_следить_за_файлом(Соединение& с) {
    if (с.файл >= 0) close(с.файл);
    с.файл = -1;
}

// True when the file being sent is now shorter than the length promised.
bool файл_укорочен(const Соединение& с) {
    struct stat о;
    return с.файл >= 0 && fstat(с.файл, &о) == 0 && о.st_size < с.размер_файла;
}

// Under the lock. Its place is free at once; the engine closes it later.
void оборвать(Дозор& д, Соединение& с) {
    shutdown(с.fd, SHUT_RDWR);
    с.оборвано = true;
    уходит(д.места, с);
}

void обход(Дозор& д) {
    std::vector<pollfd> опрос;
    std::vector<Соединение*> чьи;
    std::unique_lock<std::mutex> з(д.замок);
    while (!д.хватит) {
        д.будильник.wait_for(з, ШАГ);
        Часы::time_point сейчас = Часы::now();
        опрос.clear();
        чьи.clear();
        for (Соединение* с : д.соединения) {
            if (с->оборвано) continue;
            if (с->ждём_голову) {
                if (сейчас >= с->срок) оборвать(д, *с);
            } else if (файл_укорочен(*с)) {
                оборвать(д, *с);
            } else if (слишком_медленно(с->замер, с->fd, д.скорость, сейчас)) {
                // A shut-down socket still sends all that is queued before
                // its end, at the slow reader's pace: the queue goes too.
                linger сразу{1, 0};
                setsockopt(с->fd, SOL_SOCKET, SO_LINGER, &сразу, sizeof сразу);
                оборвать(д, *с);
            } else if (!с->прервать.load(std::memory_order_relaxed)) {
                опрос.push_back({с->fd, POLLRDHUP, 0});
                чьи.push_back(с);
            }
        }
        // Under the lock: a descriptor polled here cannot be closed meanwhile.
        if (!опрос.empty() && poll(опрос.data(), опрос.size(), 0) > 0) {
            for (size_t i = 0; i < опрос.size(); ++i)
                if (опрос[i].revents & (POLLRDHUP | POLLHUP | POLLERR))
                    чьи[i]->прервать.store(true);
        }
    }
}

}  // namespace

void начать_дозор(Дозор& д, std::chrono::seconds на_голову, int всего, int с_сети,
                  Нижняя_скорость скорость) {
    д.на_голову = на_голову;
    д.места.предел_всего = всего;
    д.места.предел_сети = с_сети;
    д.места.запас = запас_мест(всего);
    д.скорость = скорость;
    д.хватит = false;
    д.поток = std::thread(обход, std::ref(д));
}

void закончить_дозор(Дозор& д) {
    {
        std::lock_guard<std::mutex> з(д.замок);
        д.хватит = true;
    }
    д.будильник.notify_all();
    if (д.поток.joinable()) д.поток.join();
}

bool есть_место(Дозор& д, const sockaddr* адрес) {
    std::string сеть = ключ_сети(адрес);
    std::lock_guard<std::mutex> з(д.замок);
    return можно_впустить(д.места, сеть);
}

Соединение* принять_соединение(Дозор& д, int fd, const sockaddr* адрес) {
    int копия = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (копия < 0) return nullptr;
    auto* с = new Соединение;
    с->fd = копия;
    с->адрес = текст_адреса(адрес);
    std::string сеть = ключ_сети(адрес);
    std::lock_guard<std::mutex> з(д.замок);
    с->срок = Часы::now() + д.на_голову;
    д.соединения.insert(с);
    // Asked again here: two engines may have let two in for the last place.
    if (Соединение* уступит = занять(д.места, *с, сеть)) оборвать(д, *уступит);
    return с;
}

void прервать_все(Дозор& д) {
    std::lock_guard<std::mutex> з(д.замок);
    for (Соединение* с : д.соединения) с->прервать.store(true);
}

void забыть_соединение(Дозор& д, Соединение* с) {
    if (!с) return;
    {
        std::lock_guard<std::mutex> з(д.замок);
        д.соединения.erase(с);
        не_следить_за_файлом(*с);
        освободить(д.места, *с);
    }
    close(с->fd);
    delete с;
}

void голова_пришла(Дозор& д, Соединение& с) {
    std::lock_guard<std::mutex> з(д.замок);
    с.ждём_голову = false;
    с.прервать.store(false);
    голова_показана(д.места, с);
}

void следить_за_файлом(Дозор& д, Соединение& с, int fd, off_t размер) {
    int копия = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::lock_guard<std::mutex> з(д.замок);
    не_следить_за_файлом(с);
    с.файл = копия;
    с.размер_файла = размер;
}

void тело_идёт(Дозор& д, Соединение& с) {
    // Every reply passes here: the kernel's count is read before the lock,
    // so the engines' threads do not queue behind one another's system call.
    Замер замер;
    начать_замер(замер, с.fd, Часы::now());
    std::lock_guard<std::mutex> з(д.замок);
    с.замер = замер;
}

void тело_пришло(Дозор& д, Соединение& с) {
    std::lock_guard<std::mutex> з(д.замок);
    с.замер.идёт = false;
}

void ждать_голову(Дозор& д, Соединение& с) {
    std::lock_guard<std::mutex> з(д.замок);
    не_следить_за_файлом(с);
    с.замер.идёт = false;
    с.ждём_голову = true;
    с.срок = Часы::now() + д.на_голову;
}

}  // namespace сервер
