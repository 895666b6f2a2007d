// undra-server: serves one folder to Проводник Ундры over HTTP or HTTPS.
//
// The entry point: reads the command line, the root and the token, then hands
// over to the HTTP layer. SIGTERM and SIGINT are blocked here, before any
// thread exists, so that every thread inherits the mask and only the HTTP
// layer's signal thread ever receives them.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <malloc.h>
#include <sys/resource.h>

#include "server/http.h"
#include "server/options.h"
#include "server/paths.h"
#include "server/root.h"
#include "server/token.h"
#include "server/trash.h"

int main(int argc, char** argv) {
    using namespace сервер;
    Параметры п = разобрать_параметры(argc, argv);
    if (п.помощь) {
        std::fputs(текст_помощи().c_str(), stdout);
        return 0;
    }
    if (п.версия) {
        std::puts("undra-server " UNDRA_VERSION);
        return 0;
    }
    if (!п.ошибка.empty()) {
        std::fprintf(stderr, "undra-server: %s\nСправка: undra-server --help\n", п.ошибка.c_str());
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    sigset_t набор;
    sigemptyset(&набор);
    sigaddset(&набор, SIGTERM);
    sigaddset(&набор, SIGINT);
    pthread_sigmask(SIG_BLOCK, &набор, nullptr);

    // Deep trees are deleted with one descriptor per level; allow many.
    struct rlimit предел;
    if (getrlimit(RLIMIT_NOFILE, &предел) == 0 && предел.rlim_cur < предел.rlim_max) {
        предел.rlim_cur = предел.rlim_max;
        setrlimit(RLIMIT_NOFILE, &предел);
    }
    // Big blocks (a folder's names, its order's records) are mapped and
    // unmapped on their own, and a thread's heap gives its free top back
    // past 1 MiB. Left to adjust themselves, both limits climb with the
    // first big block freed, and every engine thread's heap then keeps the
    // top it once needed (tens of MiB each) for good: malloc_trim hands back
    // free pages inside a thread's heap but never its top.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    обходить_по_частям(п.по_частям);

    Открытый_корень к = открыть_корень(п.корень);
    if (!к.ошибка.empty()) {
        std::fprintf(stderr, "undra-server: %s\n", к.ошибка.c_str());
        return 1;
    }
    // Before the token: a trash that cannot be used leaves no new token file.
    Корзина корзина;
    корзина.дней = п.корзина_дней;
    корзина.предел_байт = п.корзина_байт;
    if (!п.без_корзины) {
        std::string почему = открыть_корзину(корзина, к.корень, п.корень, п.корзина);
        if (!почему.empty()) {
            std::fprintf(stderr, "undra-server: %s\n", почему.c_str());
            return 1;
        }
    }
    Токен т = получить_токен(п.файл_токена);
    if (!т.ошибка.empty()) {
        std::fprintf(stderr, "undra-server: %s\n", т.ошибка.c_str());
        return 1;
    }
    if (т.создан) {
        std::string где = настоящий_путь(п.файл_токена);
        std::fprintf(stderr, "undra-server: создан новый токен администратора в %s (права 0600)\n",
                     (где.empty() ? п.файл_токена : где).c_str());
    }
    // Watched from here on: a file rotated while the server runs brings its
    // new token in, and the old one stops working.
    Надзор_токена надзор;
    начать_надзор(надзор, п.файл_токена, т);
    отметить_токен(к.корень, п.корень, п.файл_токена, надзор);
    int код = обслуживать(п, к.корень, надзор);
    закончить_надзор(надзор);
    return код;
}
