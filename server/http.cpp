// The HTTP side of undra-server, on cpp-httplib: routes, auth, streaming, log.
//
// Called by main (обслуживать). Paths and parameters arrive decoded by the
// library (raw UTF-8 and %xx alike); containment is left entirely to the
// handlers' own checks. The listen backlog and the worker count are raised
// here for load: the library's defaults (a backlog of 5, a handful of
// threads, five requests a connection) refuse or stall 50 busy clients.
// The head of every request is limited in size and time (guard.h) by the
// worker queue, the routing and the log together.
// Must not miss: a refusal sent before the body of a PUT was read closes the
// connection, or the unread body would be taken for the next request.
#include "server/http.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/actions.h"
#include "server/facts.h"
#include "server/guard.h"
#include "server/listing.h"
#include "server/token.h"
#include "server/transfer.h"

namespace сервер {

namespace {

const char* const ЗАГРУЗКА = "/api/загрузить";

std::string параметр(const httplib::Request& req, const char* имя) {
    return req.has_param(имя) ? req.get_param_value(имя) : "";
}

// A non-negative decimal; anything else (empty, a sign, letters, too long) is 0.
int64_t неотрицательное(const std::string& т) {
    if (т.empty() || т.size() > 15) return 0;
    int64_t n = 0;
    for (char с : т) {
        if (с < '0' || с > '9') return 0;
        n = n * 10 + (с - '0');
    }
    return n;
}

void отдать(const Ответ& о, httplib::Response& res) {
    res.status = о.статус;
    res.set_content(о.тело, о.тип.c_str());
}

void отказать_в_доступе(httplib::Response& res) {
    отдать(ошибка(401, "Токен не принят"), res);
    res.set_header("WWW-Authenticate", "Bearer");
}

bool допущен(const httplib::Request& req, const std::string& токен) {
    return токен_подходит(req.get_header_value("Authorization"), токен);
}

// The body length a PUT announces: -1 for chunked, a value above any limit
// for a length too large to read.
int64_t длина_тела(const httplib::Request& req) {
    if (req.has_header("Content-Length")) {
        std::string т = req.get_header_value("Content-Length");
        if (т.empty() || т.size() > 18 || т.find_first_not_of("0123456789") != std::string::npos)
            return INT64_MAX;
        return std::stoll(т);
    }
    std::string перенос = req.get_header_value("Transfer-Encoding");
    return перенос.find("chunked") != std::string::npos ? -1 : 0;
}

Запрос_списка запрос_списка(const httplib::Request& req) {
    Запрос_списка з;
    з.путь = параметр(req, "путь");
    з.страница = неотрицательное(параметр(req, "стр"));
    int64_t сорт = неотрицательное(параметр(req, "сорт"));
    з.сортировка = сорт <= 5 ? static_cast<int>(сорт) : 0;
    з.компактный = параметр(req, "формат") == "2";
    return з;
}

// The request line as the log shows it: control bytes escaped, so a name
// holding a line break cannot forge a second log line.
std::string для_журнала(const std::string& т) {
    std::string итог;
    for (unsigned char б : т) {
        if (б < 0x20 || б == 0x7f || б == '\\') {
            char к[8];
            std::snprintf(к, sizeof к, "\\x%02x", б);
            итог += к;
        } else {
            итог += static_cast<char>(б);
        }
    }
    return итог;
}

std::mutex замок_журнала;

void записать_в_журнал(const httplib::Request& req, const httplib::Response& res) {
    // The log is written once a reply is out: what comes next is a new head.
    ждать_голову();
    char время[32];
    std::time_t сейчас = std::time(nullptr);
    struct tm т;
    gmtime_r(&сейчас, &т);
    std::strftime(время, sizeof время, "%Y-%m-%dT%H:%M:%SZ", &т);
    std::string строка = std::string(время) + " " + req.remote_addr + " " + req.method + " " +
                         для_журнала(req.path);
    if (req.has_param("путь")) строка += " путь=" + для_журнала(req.get_param_value("путь"));
    if (req.has_param("в")) строка += " в=" + для_журнала(req.get_param_value("в"));
    строка += " " + std::to_string(res.status) + "\n";
    std::lock_guard<std::mutex> з(замок_журнала);
    std::fwrite(строка.data(), 1, строка.size(), stderr);
}

// The library's worker pool, each connection's head limited (guard.h).
struct Очередь_со_стражей : httplib::TaskQueue {
    httplib::ThreadPool пул;
    explicit Очередь_со_стражей(size_t потоков) : пул(потоков) {}
    void enqueue(std::function<void()> дело) override {
        пул.enqueue([дело = std::move(дело)] {
            начать_соединение();
            дело();
            закончить_соединение();
        });
    }
    void shutdown() override { пул.shutdown(); }
};

bool записать_порт(const std::string& файл, int порт) {
    std::string временный = файл + ".tmp";
    FILE* ф = std::fopen(временный.c_str(), "w");
    if (!ф) return false;
    bool хорошо = std::fprintf(ф, "%d\n", порт) > 0;
    хорошо = std::fclose(ф) == 0 && хорошо;
    return хорошо && std::rename(временный.c_str(), файл.c_str()) == 0;
}

// A file being sent: mapped for plain HTTP, read through a buffer for TLS.
struct Источник {
    int fd = -1;
    size_t размер = 0;
    const char* отображение = nullptr;
    std::vector<char> буфер;
};

bool отправить_часть(Источник& и, size_t смещение, size_t длина, httplib::DataSink& приёмник) {
    if (и.отображение) {
        return приёмник.write(и.отображение + смещение, std::min<size_t>(длина, 8 << 20));
    }
    size_t кусок = std::min(длина, и.буфер.size());
    ssize_t n = pread(и.fd, и.буфер.data(), кусок, static_cast<off_t>(смещение));
    if (n < 0 && errno == EINTR) return true;
    // A file cut short while it is sent ends the transfer early; the
    // Content-Length already sent tells the client so.
    if (n <= 0) return false;
    return приёмник.write(и.буфер.data(), static_cast<size_t>(n));
}

void закрыть_источник(Источник& и) {
    if (и.отображение) munmap(const_cast<char*>(и.отображение), и.размер);
    и.отображение = nullptr;
    if (и.fd >= 0) close(и.fd);
    и.fd = -1;
}

void настроить_маршруты(httplib::Server& с, const Корень& корень, const std::string& токен,
                        int64_t предел) {
    с.set_pre_routing_handler([&токен](const httplib::Request& req, httplib::Response& res) {
        голова_прочитана();
        if (допущен(req, токен)) return httplib::Server::HandlerResponse::Unhandled;
        отказать_в_доступе(res);
        // Whatever body came with the refused request stays unread.
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });

    // Before the body of an upload: the token, the length and the target, so
    // a refused upload costs the client nothing but its headers.
    с.set_expect_100_continue_handler(
        [&корень, &токен, предел](const httplib::Request& req, httplib::Response& res) {
            if (!допущен(req, токен)) {
                отказать_в_доступе(res);
                return 401;
            }
            if (req.method == "PUT" && req.path == ЗАГРУЗКА) {
                Ответ о = проверить_загрузку(корень, параметр(req, "путь"),
                                             параметр(req, "перезаписать") == "1",
                                             длина_тела(req), предел);
                if (о.статус != 0) {
                    отдать(о, res);
                    return о.статус;
                }
            }
            return 100;
        });

    с.Get("/api/файлы", [&корень](const httplib::Request& req, httplib::Response& res) {
        отдать(страница_папки(корень, запрос_списка(req)), res);
    });

    с.Get("/api/поиск", [&корень](const httplib::Request& req, httplib::Response& res) {
        // The client asks for hits without "формат", and only the compact
        // form gives its rows the search layout (name, then the folder it
        // lies in); JSON is sent when another format is asked for, or when a
        // hit of the page does not fit the compact record.
        Запрос_списка з = запрос_списка(req);
        з.компактный = !req.has_param("формат") || параметр(req, "формат") == "2";
        отдать(поиск(корень, з, параметр(req, "q")), res);
    });

    с.Get("/api/сервер", [&корень](const httplib::Request&, httplib::Response& res) {
        Ответ о;
        о.тело = сведения_json(корень.fd);
        отдать(о, res);
    });

    с.Get("/api/скачать", [&корень](const httplib::Request& req, httplib::Response& res) {
        Скачивание с = открыть_для_скачивания(корень, параметр(req, "путь"));
        if (с.fd < 0) {
            отдать(с.отказ, res);
            return;
        }
        if (с.размер == 0) {
            // The library sends no Content-Length for an empty provider.
            close(с.fd);
            res.status = 200;
            res.set_content("", "application/octet-stream");
            return;
        }
        auto источник = std::make_shared<Источник>();
        источник->fd = с.fd;
        источник->размер = static_cast<size_t>(с.размер);
        // Plain HTTP sends straight from a mapping of the file: one copy
        // fewer than reading it into a buffer first. Were the file cut short
        // meanwhile, send() meets the hole as EFAULT and the transfer ends;
        // TLS reads the bytes in user space, where that would be SIGBUS, so it
        // reads through a buffer.
        if (!req.ssl) {
            void* п = mmap(nullptr, источник->размер, PROT_READ, MAP_SHARED, с.fd, 0);
            if (п != MAP_FAILED) {
                madvise(п, источник->размер, MADV_SEQUENTIAL);
                источник->отображение = static_cast<const char*>(п);
            }
        }
        if (!источник->отображение) источник->буфер.resize(1 << 20);
        res.status = 200;
        res.set_content_provider(
            источник->размер, "application/octet-stream",
            [источник](size_t смещение, size_t длина, httplib::DataSink& приёмник) {
                return отправить_часть(*источник, смещение, длина, приёмник);
            },
            [источник](bool) { закрыть_источник(*источник); });
    });

    с.Put(ЗАГРУЗКА, [&корень, предел](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& читать) {
        Загрузка з = начать_загрузку(корень, параметр(req, "путь"),
                                     параметр(req, "перезаписать") == "1", длина_тела(req),
                                     предел);
        if (з.ответ.статус != 0) {
            отдать(з.ответ, res);
            res.set_header("Connection", "close");
            return;
        }
        bool целиком = читать([&з](const char* данные, size_t длина) {
            return принять_часть(з, данные, длина);
        });
        bool прервана = !целиком || з.ответ.статус != 0;
        отдать(закончить_загрузку(з, целиком), res);
        if (прервана) res.set_header("Connection", "close");
    });

    // Actions take their parameters from the query and have no body. curl's
    // "-X POST -G" sends neither Content-Length nor a chunked body, which
    // the library would otherwise read as a body lasting until the client
    // hangs up: so the body is never read, and a connection that did carry
    // one is closed after the reply.
    auto без_тела = [](const httplib::Request& req, httplib::Response& res) {
        if (длина_тела(req) != 0) res.set_header("Connection", "close");
    };
    с.Post("/api/папка", [&корень, без_тела](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader&) {
        отдать(создать_папку(корень, параметр(req, "путь")), res);
        без_тела(req, res);
    });

    с.Post("/api/переместить", [&корень, без_тела](const httplib::Request& req,
                                                   httplib::Response& res,
                                                   const httplib::ContentReader&) {
        отдать(переместить(корень, параметр(req, "путь"), параметр(req, "в")), res);
        без_тела(req, res);
    });

    с.Post("/api/удалить", [&корень, без_тела](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader&) {
        отдать(удалить(корень, параметр(req, "путь"), параметр(req, "рекурсивно") == "1"), res);
        без_тела(req, res);
    });

    // Any other request that may carry a body is answered without reading
    // it: the library would gather a body for an address it has no handler
    // for whole in memory, up to the upload limit, before its 404.
    auto нет_адреса = [](const httplib::Request&, httplib::Response& res,
                         const httplib::ContentReader&) {
        отдать(ошибка(404, "Нет такого адреса"), res);
        res.set_header("Connection", "close");
    };
    с.Post(".*", нет_адреса);
    с.Put(".*", нет_адреса);
    с.Patch(".*", нет_адреса);
    с.Delete(".*", нет_адреса);

    с.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const char* текст = res.status == 404   ? "Нет такого адреса"
                            : res.status == 413 ? "Файл больше, чем сервер принимает"
                            : res.status == 405 ? "Такой запрос здесь не принимают"
                                                : "Запрос не понят";
        отдать(ошибка(res.status, текст), res);
    });

    с.set_logger(записать_в_журнал);
}

}  // namespace

int обслуживать(const Параметры& п, const Корень& корень, const std::string& токен) {
    std::unique_ptr<httplib::Server> сервер;
    if (!п.сертификат.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(п.сертификат.c_str(), п.ключ.c_str());
        if (!tls->is_valid()) {
            std::fprintf(stderr, "undra-server: не загружаются сертификат %s и ключ %s\n",
                         п.сертификат.c_str(), п.ключ.c_str());
            return 1;
        }
        сервер = std::move(tls);
    } else {
        сервер = std::make_unique<httplib::Server>();
    }
    httplib::Server& с = *сервер;
    int потоков = п.потоков;
    с.new_task_queue = [потоков] { return new Очередь_со_стражей(static_cast<size_t>(потоков)); };
    с.set_keep_alive_max_count(1000);
    с.set_keep_alive_timeout(5);
    с.set_read_timeout(30);
    с.set_write_timeout(30);
    с.set_tcp_nodelay(true);
    с.set_payload_max_length(static_cast<size_t>(п.предел_загрузки));
    int слушающий = -1;
    с.set_socket_options([&слушающий](int fd) {
        int да = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &да, sizeof да);
        if (слушающий < 0) слушающий = fd;
    });
    настроить_маршруты(с, корень, токен, п.предел_загрузки);

    int порт = п.порт;
    if (порт == 0) {
        порт = с.bind_to_any_port(п.хост);
    } else if (!с.bind_to_port(п.хост, порт)) {
        порт = -1;
    }
    if (порт <= 0) {
        std::fprintf(stderr, "undra-server: не удалось занять адрес %s:%d\n", п.хост.c_str(),
                     п.порт);
        return 1;
    }
    // The library listens with a backlog of 5; a second listen() on the
    // bound socket only raises it, so bursts of connections are not refused.
    if (слушающий >= 0) listen(слушающий, 1024);
    if (!п.файл_порта.empty() && !записать_порт(п.файл_порта, порт)) {
        std::fprintf(stderr, "undra-server: не записывается файл порта %s\n",
                     п.файл_порта.c_str());
        return 1;
    }
    std::string хост = п.хост.find(':') != std::string::npos ? "[" + п.хост + "]" : п.хост;
    std::fprintf(stderr, "undra-server: слушаю %s://%s:%d, папка %s\n",
                 п.сертификат.empty() ? "http" : "https", хост.c_str(), порт, п.корень.c_str());

    // Temporaries a killed server left are swept while the server already
    // answers: a large tree on a cold disk takes long to walk, and the sweep
    // never takes an upload in flight (transfer.cpp).
    std::atomic<bool> хватит{false};
    std::thread уборка([&корень, &хватит] {
        int64_t убрано = убрать_брошенные_загрузки(корень.fd, хватит);
        if (!хватит.load())
            std::fprintf(stderr, "undra-server: убрано временных файлов прерванных загрузок: %lld\n",
                         static_cast<long long>(убрано));
    });

    // SIGTERM and SIGINT were blocked in main before any thread started; this
    // thread alone takes them and stops the server in an orderly way.
    std::thread сигналы([&с] {
        sigset_t набор;
        sigemptyset(&набор);
        sigaddset(&набор, SIGTERM);
        sigaddset(&набор, SIGINT);
        int сигнал = 0;
        sigwait(&набор, &сигнал);
        с.stop();
    });
    bool хорошо = с.listen_after_bind();
    // Wakes the signal thread when the server ended for another reason;
    // after a signal this only makes it call stop() once more, harmlessly.
    pthread_kill(сигналы.native_handle(), SIGTERM);
    сигналы.join();
    хватит.store(true);
    уборка.join();
    return хорошо ? 0 : 1;
}

}  // namespace сервер
