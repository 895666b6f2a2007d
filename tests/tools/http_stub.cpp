// undra-http-stub: a web server that is not ours, for the shell tests that
// point the client at the wrong address.
//
//   undra-http-stub PORT_FILE LOG_FILE STATUS BODY
//
// Listens on 127.0.0.1 on a port the kernel picks, writes that port into
// PORT_FILE (through a ".tmp" file and a rename, so a reader never sees half
// a number), and answers every request, whatever its path, with STATUS and
// BODY as an HTML page, then closes the connection. The head of every
// request is appended to LOG_FILE, so a test can see what the client asked.
// It serves one connection at a time, gives up on a silent one after
// 5 seconds, and ends by itself after 120 seconds should nobody stop it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t ГОЛОВА_МАКС = 65536;

bool отправить(int сокет, const std::string& текст) {
    size_t отправлено = 0;
    while (отправлено < текст.size()) {
        const ssize_t n = send(сокет, текст.data() + отправлено, текст.size() - отправлено,
                               MSG_NOSIGNAL);
        if (n <= 0) return false;
        отправлено += size_t(n);
    }
    return true;
}

// The request up to its blank line, or what came before the peer stopped.
std::string прочитать_голову(int сокет) {
    std::string голова;
    char буфер[4096];
    while (голова.find("\r\n\r\n") == std::string::npos && голова.size() < ГОЛОВА_МАКС) {
        const ssize_t n = recv(сокет, буфер, sizeof буфер, 0);
        if (n <= 0) break;
        голова.append(буфер, size_t(n));
    }
    const size_t конец = голова.find("\r\n\r\n");
    if (конец != std::string::npos) голова.resize(конец + 2);
    return голова;
}

}  // namespace

int main(int число_аргументов, char** аргументы) {
    if (число_аргументов != 5) {
        std::fprintf(stderr, "usage: undra-http-stub PORT_FILE LOG_FILE STATUS BODY\n");
        return 2;
    }
    const std::string файл_порта = аргументы[1];
    const std::string журнал = аргументы[2];
    const int статус = std::atoi(аргументы[3]);
    const std::string тело = аргументы[4];
    alarm(120);

    const int слушатель = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in адрес{};
    адрес.sin_family = AF_INET;
    адрес.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    адрес.sin_port = 0;
    socklen_t длина = sizeof адрес;
    if (слушатель < 0 || bind(слушатель, reinterpret_cast<sockaddr*>(&адрес), sizeof адрес) != 0 ||
        listen(слушатель, 16) != 0 ||
        getsockname(слушатель, reinterpret_cast<sockaddr*>(&адрес), &длина) != 0) {
        std::perror("undra-http-stub");
        return 1;
    }
    const std::string временный = файл_порта + ".tmp";
    if (FILE* ф = std::fopen(временный.c_str(), "w")) {
        std::fprintf(ф, "%d\n", ntohs(адрес.sin_port));
        std::fclose(ф);
    }
    std::rename(временный.c_str(), файл_порта.c_str());

    const std::string ответ = "HTTP/1.1 " + std::to_string(статус) +
                              " Stub\r\nContent-Type: text/html; charset=utf-8\r\n"
                              "Content-Length: " + std::to_string(тело.size()) +
                              "\r\nConnection: close\r\n\r\n" + тело;
    while (true) {
        const int сокет = accept(слушатель, nullptr, nullptr);
        if (сокет < 0) continue;
        const timeval предел{5, 0};
        setsockopt(сокет, SOL_SOCKET, SO_RCVTIMEO, &предел, sizeof предел);
        const std::string голова = прочитать_голову(сокет);
        if (FILE* ф = std::fopen(журнал.c_str(), "a")) {
            std::fwrite(голова.data(), 1, голова.size(), ф);
            std::fputs("\n", ф);
            std::fclose(ф);
        }
        отправить(сокет, ответ);
        shutdown(сокет, SHUT_WR);
        close(сокет);
    }
}
