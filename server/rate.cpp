// The floor under a body's speed, measured by the kernel's byte counts.
//
// TCP_INFO gives, for a TCP socket, the bytes received and the bytes the
// client acknowledged; their sum moves for an upload and for a download
// alike. A socket that gives no counts (not TCP) is never taken for slow.
#include "server/rate.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace сервер {

namespace {

bool байт_через_сокет(int fd, uint64_t& итог) {
    tcp_info и{};
    socklen_t длина = sizeof и;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &и, &длина) != 0 ||
        длина < offsetof(tcp_info, tcpi_bytes_received) + sizeof и.tcpi_bytes_received)
        return false;
    итог = и.tcpi_bytes_acked + и.tcpi_bytes_received;
    return true;
}

}  // namespace

void начать_замер(Замер& з, int fd, std::chrono::steady_clock::time_point сейчас) {
    з.идёт = байт_через_сокет(fd, з.байт);
    з.отметка = сейчас;
}

bool слишком_медленно(Замер& з, int fd, const Нижняя_скорость& н,
                      std::chrono::steady_clock::time_point сейчас) {
    if (!з.идёт || н.байт_в_сек <= 0 || сейчас - з.отметка < н.окно) return false;
    uint64_t байт = 0;
    if (!байт_через_сокет(fd, байт)) return false;
    if (байт - з.байт < static_cast<uint64_t>(н.байт_в_сек) * н.окно.count()) return true;
    з.байт = байт;
    з.отметка = сейчас;
    return false;
}

}  // namespace сервер
