// The HTTP side of undra-server, on GNU libmicrohttpd: routes, auth, streaming, log.
//
// Called by main (обслуживать). One engine runs on each of --threads
// threads, each with its own listening socket on the same port and its own
// epoll set over many connections, so a client that sends slowly or not at
// all holds a socket and a little memory, never a thread. What the engine
// bounds itself: a head's size (the connection's memory pool) and silence on
// a connection. What it does not, the watch adds (guard.h): a deadline for a
// whole head, a floor under a body's speed, the places for connections over
// all the engines (who gives one up when all are taken), and noticing a
// client that hung up while its request runs.
// The engine calls обработать once a head is whole, then once per piece of
// body, then once more when the body is done; a reply queued before the body
// is read makes the engine skip that body and close the connection. Paths
// and query values arrive percent-decoded (raw UTF-8 and %xx alike), values
// with their length, so a %00 stays in the text for the path checks to see.
// Requests that may take long (a search, an action, the fsync at an
// upload's end, the first page of a huge folder) are done by workers (offload.h) while their connection is
// suspended, so they never hold up the other connections of their thread.
// Must not miss: every refusal (status 400 and above) closes its connection,
// a refused client never keeps a slot, and no log line carries a header.
#include "server/http.h"

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <ctime>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/actions.h"
#include "server/facts.h"
#include "server/guard.h"
#include "server/history.h"
#include "server/listing.h"
#include "server/log.h"
#include "server/names.h"
#include "server/offload.h"
#include "server/token.h"
#include "server/transfer.h"
#include "server/trash.h"

namespace сервер {

namespace {

const char* const ЗАГРУЗКА = "/api/загрузить";

// Bounds each connection's head, its reply head and the engine's buffers.
// 64 KiB holds the longest head the client sends (two paths of 4 000 bytes,
// percent-encoded) with room to spare.
constexpr size_t ПАМЯТЬ_СОЕДИНЕНИЯ = 64 << 10;
// What parsing a query takes from that pool: the address itself and a
// record of at most this much per parameter (measured: about 40 bytes).
// What is left must hold the reply's head.
constexpr size_t ЗАПИСЬ_ПАРАМЕТРА = 64;
constexpr size_t ПАМЯТЬ_ДЛЯ_АДРЕСА = ПАМЯТЬ_СОЕДИНЕНИЯ - (8 << 10);

// GnuTLS's defaults still offer TLS 1.0 and 1.1, key exchange without
// forward secrecy and CBC ciphers. Only TLS 1.2 and 1.3, ephemeral (EC)DH
// keys and AEAD ciphers are left, in the server's order of preference.
// Renegotiation started by a client ends its connection: the engine takes
// the rehandshake request for an error (checked with openssl s_client).
const char* const ПРИОРИТЕТЫ_TLS =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:+CHACHA20-POLY1305:"
    "+AES-128-GCM:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:%SERVER_PRECEDENCE";

struct Обстановка {
    const Корень* корень = nullptr;
    const Надзор_токена* токен = nullptr;
    int64_t предел = НАИБОЛЬШАЯ_ЗАГРУЗКА;
    unsigned тело_сек = 60;
    unsigned покой_сек = 10;
    Дозор дозор;
    Работники работники;
    Журнал журнал;
    Летопись летопись;
};

// Workers for the long requests, and how many of those may wait for one;
// past that a long request is answered 503 at once.
constexpr int РАБОТНИКОВ = 8;
constexpr size_t ЖДУТ_РАБОТНИКА = 256;

// One request from its head to its reply.
struct Обмен {
    Соединение* соединение = nullptr;
    Дозор* дозор = nullptr;
    std::string метод;
    std::string путь_адреса;
    bool есть_путь = false, есть_в = false;
    std::string путь, в;
    int статус = 0;
    bool загрузка = false;   // an upload's body is being taken
    Загрузка з;
    Ответ отказ = {0, "", ""};  // an upload that failed midway, its body still coming
    bool у_работника = false;  // suspended while a worker does `работа`
    Работа работа;
};

// --- reading the request ------------------------------------------------------------

bool значение(MHD_Connection* с, MHD_ValueKind вид, const char* имя, std::string& итог) {
    const char* з = nullptr;
    size_t n = 0;
    if (MHD_lookup_connection_value_n(с, вид, имя, std::strlen(имя), &з, &n) != MHD_YES)
        return false;
    итог.assign(з ? з : "", з ? n : 0);
    return true;
}

std::string параметр(MHD_Connection* с, const char* имя) {
    std::string т;
    значение(с, MHD_GET_ARGUMENT_KIND, имя, т);
    return т;
}

bool есть_параметр(MHD_Connection* с, const char* имя) {
    std::string т;
    return значение(с, MHD_GET_ARGUMENT_KIND, имя, т);
}

std::string заголовок(MHD_Connection* с, const char* имя) {
    std::string т;
    значение(с, MHD_HEADER_KIND, имя, т);
    return т;
}

// --- NUL bytes in the head ---------------------------------------------------------------
//
// The engine ends a header's value, and the request's address, at a NUL
// byte and drops the rest, so the texts the checks see would differ from
// the bytes that came. It parses the head in place: the head is the
// REQUEST_HEADER_SIZE bytes from the method on, each delimiter (space, ':',
// CR, LF) overwritten by a NUL. Between the end of one part and the start
// of the next there is then nothing but such NULs and white space, unless a
// NUL came inside the part: its remainder is still there, or, for a NUL at
// a part's very end, one NUL more than the delimiters that were there. (A
// NUL just before a bare LF line end, which no client sends, cannot be told
// from a CR the engine overwrote.)

// Only white space and at most `концов` NULs, CRs and LFs: the delimiters
// the engine found and overwrote.
bool одни_разделители(const char* от, const char* до, int концов) {
    for (; от < до; ++от) {
        if (*от == ' ' || *от == '\t') continue;
        if ((*от != 0 && *от != '\r' && *от != '\n') || --концов < 0) return false;
    }
    return true;
}

// The address exactly as it came (before decoding), noted for the check below.
// A query too big for the connection's memory pool is cut off here, in the
// engine's own buffer, before the engine parses it: each parameter takes a
// record from the pool, and a pool run dry while parsing them ends in no
// reply at all (measured: about 1 000 short parameters, or 250 of 200 bytes,
// in 64 KiB). The request is then answered 414. (Head lines past the pool
// get the engine's own 431.)
void* запомнить_адрес(void*, const char* адрес, MHD_Connection* с) {
    const MHD_ConnectionInfo* и = MHD_get_connection_info(с, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (auto* соединение = и ? static_cast<Соединение*>(и->socket_context) : nullptr) {
        соединение->длина_адреса = std::strlen(адрес);
        const char* запрос = std::strchr(адрес, '?');
        size_t параметров =
            запрос ? 1 + std::count(запрос, адрес + соединение->длина_адреса, '&') : 0;
        соединение->много_параметров =
            соединение->длина_адреса + параметров * ЗАПИСЬ_ПАРАМЕТРА > ПАМЯТЬ_ДЛЯ_АДРЕСА;
        if (соединение->много_параметров) {
            const_cast<char*>(запрос)[1] = 0;
            соединение->сырой_адрес = nullptr;
        } else {
            соединение->сырой_адрес = адрес;
        }
    }
    return nullptr;
}

struct Поиск_нуля {
    const char* начало;
    const char* конец;
    const char* хвост;  // where the part before the current one ended
    bool нуль = false;
    bool понятно = true;  // the layout was as expected
};

MHD_Result осмотреть_заголовок(void* cls, MHD_ValueKind, const char* ключ, size_t,
                               const char* знач, size_t длина) {
    auto& п = *static_cast<Поиск_нуля*>(cls);
    if (ключ < п.хвост || ключ >= п.конец || !знач || знач < ключ || знач + длина > п.конец) {
        п.понятно = false;
        return MHD_NO;
    }
    if (!одни_разделители(п.хвост, ключ, 2)) п.нуль = true;
    п.хвост = знач + длина;
    return п.нуль ? MHD_NO : MHD_YES;
}

bool нуль_в_голове(MHD_Connection* с, const Соединение* соединение, const char* метод,
                   const char* версия) {
    const MHD_ConnectionInfo* и =
        MHD_get_connection_info(с, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (!и || !соединение || !соединение->сырой_адрес) return false;
    Поиск_нуля п{метод, метод + и->header_size, nullptr};
    const char* адрес = соединение->сырой_адрес;
    if (адрес < метод || версия < адрес || версия >= п.конец) return false;
    if (!одни_разделители(адрес + соединение->длина_адреса, версия, 1)) return true;
    п.хвост = версия + std::strlen(версия);
    MHD_get_connection_values_n(с, MHD_HEADER_KIND, осмотреть_заголовок, &п);
    if (!п.понятно) return false;
    return п.нуль || !одни_разделители(п.хвост, п.конец, 4);
}

// --- heads read one way only ------------------------------------------------------------
//
// Where two readers of one head could disagree on where the body ends or
// whose token it carries (a proxy in front, the engine), the head is refused
// rather than read one way: two different lengths, a length beside chunked
// coding, a coding the engine cannot undo (it would wait for the close), an
// HTTP/1.1 head without a host, two tokens.

struct Счёт_заголовков {
    int длин = 0, кодирований = 0, хостов = 0, авторизаций = 0;
    bool разные_длины = false, не_chunked = false;
    std::string длина;
};

bool одно_из(const char* ключ, const char* имя) { return strcasecmp(ключ, имя) == 0; }

MHD_Result счесть_заголовок(void* cls, MHD_ValueKind, const char* ключ, size_t, const char* знач,
                            size_t длина) {
    auto& сч = *static_cast<Счёт_заголовков*>(cls);
    std::string_view з(знач ? знач : "", знач ? длина : 0);
    if (одно_из(ключ, "Content-Length")) {
        if (сч.длин++ > 0 && з != сч.длина) сч.разные_длины = true;
        сч.длина = з;
    } else if (одно_из(ключ, "Transfer-Encoding")) {
        ++сч.кодирований;
        if (з.size() != 7 || strncasecmp(з.data(), "chunked", 7) != 0) сч.не_chunked = true;
    } else if (одно_из(ключ, "Host")) {
        ++сч.хостов;
    } else if (одно_из(ключ, "Authorization")) {
        ++сч.авторизаций;
    }
    return MHD_YES;
}

bool голова_однозначна(MHD_Connection* с, const char* версия) {
    Счёт_заголовков сч;
    MHD_get_connection_values_n(с, MHD_HEADER_KIND, счесть_заголовок, &сч);
    if (сч.разные_длины || сч.авторизаций > 1) return false;
    if (сч.кодирований > 0 && (сч.длин > 0 || сч.не_chunked || сч.кодирований > 1)) return false;
    return сч.хостов > 0 || std::strcmp(версия, MHD_HTTP_VERSION_1_1) != 0;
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

// The body length a request announces: -1 for chunked, a value above any
// limit for a length too large to read, 0 for none.
int64_t длина_тела(MHD_Connection* с) {
    std::string т;
    if (значение(с, MHD_HEADER_KIND, "Content-Length", т)) {
        if (т.empty() || т.size() > 18 || т.find_first_not_of("0123456789") != std::string::npos)
            return INT64_MAX;
        return std::stoll(т);
    }
    return заголовок(с, "Transfer-Encoding").find("chunked") != std::string::npos ? -1 : 0;
}

Запрос_списка запрос_списка(MHD_Connection* с, const Обмен& о) {
    Запрос_списка з;
    з.путь = о.путь;
    з.страница = неотрицательное(параметр(с, "стр"));
    int64_t сорт = неотрицательное(параметр(с, "сорт"));
    з.сортировка = сорт < ЧИСЛО_ПОРЯДКОВ ? Сортировка{сорт} : Сортировка::имя_вверх;
    з.компактный = параметр(с, "формат") == "2";
    return з;
}

// --- replies -------------------------------------------------------------------------------

void освободить_тело(void* тело) { delete static_cast<std::string*>(тело); }

// Queues the reply; a refusal closes the connection once it is out, so a
// refused client holds nothing and an unread body is never taken for a head.
MHD_Result ответить(MHD_Connection* с, Обмен& о, Ответ&& ответ, MHD_Response* готовый = nullptr) {
    MHD_Response* r = готовый;
    if (!r) {
        auto* тело = new std::string(std::move(ответ.тело));
        r = MHD_create_response_from_buffer_with_free_callback_cls(
            тело->size(), тело->data(), освободить_тело, тело);
        if (!r) {
            delete тело;
            return MHD_NO;
        }
    }
    if (!ответ.тип.empty()) MHD_add_response_header(r, "Content-Type", ответ.тип.c_str());
    for (const auto& [имя, знач] : ответ.заголовки)
        MHD_add_response_header(r, имя.c_str(), знач.c_str());
    if (ответ.статус == 401) MHD_add_response_header(r, "WWW-Authenticate", "Bearer");
    if (ответ.статус >= 400) MHD_add_response_header(r, "Connection", "close");
    о.статус = ответ.статус;
    if (о.соединение) тело_идёт(*о.дозор, *о.соединение);
    MHD_Result итог = MHD_queue_response(с, static_cast<unsigned>(ответ.статус), r);
    MHD_destroy_response(r);
    return итог;
}

MHD_Result скачать(Обстановка& об, MHD_Connection* с, Обмен& о) {
    // Ranges are defined for GET alone: a HEAD tells of the whole file.
    Скачивание ск = открыть_для_скачивания(*об.корень, о.путь,
                                           о.метод == "GET" ? заголовок(с, "Range") : "",
                                           заголовок(с, "If-Range"));
    if (ск.fd < 0) return ответить(с, о, std::move(ск.ответ));
    // Plain HTTP goes out by sendfile, TLS through the engine's buffer. A
    // file cut short meanwhile ends the transfer early with the connection
    // (the watch sees to it for sendfile); the Content-Length already sent
    // tells the client so.
    if (о.соединение) следить_за_файлом(об.дозор, *о.соединение, ск.fd, ск.начало + ск.длина);
    MHD_Response* r = MHD_create_response_from_fd_at_offset64(
        static_cast<uint64_t>(ск.длина), ск.fd, static_cast<uint64_t>(ск.начало));
    if (!r) {
        close(ск.fd);
        return MHD_NO;
    }
    return ответить(с, о, std::move(ск.ответ), r);
}

// --- the request's steps -----------------------------------------------------------------

// Hands `о.работа` to a worker; the engine calls again once it is done.
MHD_Result поручить_работу(Обстановка& об, MHD_Connection* с, Обмен& о) {
    о.работа.соединение = с;
    if (!поручить(об.работники, о.работа))
        return ответить(с, о, ошибка(503, "Сервер занят — попробуй ещё раз"));
    о.у_работника = true;
    return MHD_YES;
}

// The reply to a request whose head passed the checks, by its route. Long
// work goes to a worker when `отложить` (the request has no body left to
// read: one waiting in the engine would come in while the work runs).
MHD_Result выполнить(Обстановка& об, MHD_Connection* с, Обмен& о, bool отложить) {
    const Корень& корень = *об.корень;
    const std::string& м = о.метод;
    const std::string& п = о.путь_адреса;
    bool get = м == "GET" || м == "HEAD";
    if (get && п == "/api/файлы") {
        Запрос_списка з = запрос_списка(с, о);
        if (!отложить) return ответить(с, о, страница_папки(корень, з));
        if (auto быстро = страница_если_быстро(корень, з)) return ответить(с, о, std::move(*быстро));
        // A huge folder read whole. With no place in the queue the engine's
        // thread reads it rather than refuse a page.
        о.работа.вид = Вид_работы::страница;
        о.работа.запрос = std::move(з);
        о.работа.соединение = с;
        о.у_работника = поручить(об.работники, о.работа, true);
        return о.у_работника ? MHD_YES : ответить(с, о, страница_папки(корень, о.работа.запрос));
    }
    if (get && п == "/api/поиск") {
        // The client asks for hits without "формат", and only the compact
        // form gives its rows the search layout (name, then the folder it
        // lies in); JSON is sent when another format is asked for, or when a
        // hit of the page does not fit the compact record.
        Запрос_списка з = запрос_списка(с, о);
        з.компактный = !есть_параметр(с, "формат") || параметр(с, "формат") == "2";
        // A search of a big tree runs long: it stops once the watch sees its
        // client hang up.
        static const std::atomic<bool> никогда{false};
        const std::atomic<bool>& прервать = о.соединение ? о.соединение->прервать : никогда;
        std::string что = имя_внутрь(параметр(с, "q"));
        if (!отложить) return ответить(с, о, поиск(корень, з, что, прервать));
        о.работа.вид = Вид_работы::поиск;
        о.работа.запрос = std::move(з);
        о.работа.что = std::move(что);
        о.работа.прервать = &прервать;
        return поручить_работу(об, с, о);
    }
    if (get && п == "/api/сервер") {
        Ответ ответ;
        ответ.тело = сведения_json(корень.fd, корень.корзина != nullptr);
        return ответить(с, о, std::move(ответ));
    }
    if (get && п == "/api/сервер/история") {
        Ответ ответ;
        ответ.тело = история_json(об.летопись);
        return ответить(с, о, std::move(ответ));
    }
    if (get && п == "/api/скачать") return скачать(об, с, о);
    Работа& р = о.работа;
    bool корзина = get && п == "/api/корзина";
    bool восстановить_ли = м == "POST" && п == "/api/восстановить";
    bool очистить_ли = м == "POST" && п == "/api/очистить";
    if (корзина || восстановить_ли || очистить_ли) {
        if (!корень.корзина) return ответить(с, о, ошибка(404, "Корзины на этом сервере нет"));
        р.вид = корзина ? Вид_работы::корзина
                : восстановить_ли ? Вид_работы::восстановить : Вид_работы::очистить;
        р.запрос.страница = неотрицательное(параметр(с, "стр"));
        р.есть_ид = значение(с, MHD_GET_ARGUMENT_KIND, "ид", р.ид);
        р.есть_в = о.есть_в;
        р.в = о.в;
        if (восстановить_ли && !р.есть_ид) return ответить(с, о, ошибка(400, "Нужен ид"));
        if (отложить) return поручить_работу(об, с, о);
        return ответить(с, о, корзина ? список_корзины(корень, р.запрос.страница)
                              : восстановить_ли ? восстановить(корень, р.ид, р.есть_в ? &р.в : nullptr)
                                                : очистить(корень, р.есть_ид ? &р.ид : nullptr));
    }
    // Every action ends with an fsync, and a recursive delete walks a tree.
    bool папка = м == "POST" && п == "/api/папка";
    bool переместить_ли = м == "POST" && п == "/api/переместить";
    bool удалить_ли = м == "POST" && п == "/api/удалить";
    if (!папка && !переместить_ли && !удалить_ли)
        return ответить(с, о, ошибка(404, "Нет такого адреса"));
    р.вид = папка ? Вид_работы::папка : переместить_ли ? Вид_работы::переместить : Вид_работы::удалить;
    р.путь = о.путь;
    р.в = о.в;
    р.рекурсивно = параметр(с, "рекурсивно") == "1";
    if (отложить) return поручить_работу(об, с, о);
    return ответить(с, о, папка            ? создать_папку(корень, р.путь)
                          : переместить_ли ? переместить(корень, р.путь, р.в)
                                           : удалить(корень, р.путь, р.рекурсивно));
}

// The head is whole. The engine keeps a connection only when the reply comes
// after the whole request was read, so a request without a body is answered
// on the engine's next call; refusals, and requests whose body no handler
// reads (actions take their parameters from the query), are answered now,
// which leaves the body unread and closes the connection.
MHD_Result начать_обмен(Обстановка& об, MHD_Connection* с, Обмен& о, const char* метод,
                        const char* версия) {
    if (о.соединение && о.соединение->много_параметров)
        return ответить(с, о, ошибка(414, "Слишком много параметров"));
    if (нуль_в_голове(с, о.соединение, метод, версия) || !голова_однозначна(с, версия))
        return ответить(с, о, ошибка(400, "Запрос не понят"));
    if (!токен_подходит(заголовок(с, "Authorization"), ключ_сейчас(*об.токен).текст))
        return ответить(с, о, ошибка(401, "Токен не принят"));
    if (о.метод == "PUT" && о.путь_адреса == ЗАГРУЗКА) {
        // Checked before any of the body is read: a refused upload costs the
        // client its head only (no "100 Continue" is sent for it).
        о.з = начать_загрузку(*об.корень, о.путь, параметр(с, "перезаписать") == "1",
                              длина_тела(с), об.предел, заголовок(с, "If-Match"));
        if (о.з.ответ.статус != 0) return ответить(с, о, std::move(о.з.ответ));
        о.загрузка = true;
        if (о.соединение) тело_идёт(об.дозор, *о.соединение);
        return MHD_YES;
    }
    if (длина_тела(с) != 0) return выполнить(об, с, о, false);
    return MHD_YES;
}

MHD_Result принять_тело(Обстановка& об, MHD_Connection* с, Обмен& о, const char* данные,
                        size_t* длина) {
    if (*длина == 0) {
        if (о.соединение) тело_пришло(об.дозор, *о.соединение);
        о.загрузка = false;
        if (о.отказ.статус != 0) return ответить(с, о, std::move(о.отказ));
        // The file's fsync waits for the disk. With no worker free to wait,
        // the engine's thread does: a whole upload is not thrown away.
        о.работа.вид = Вид_работы::конец_загрузки;
        о.работа.загрузка = &о.з;
        о.работа.соединение = с;
        о.у_работника = поручить(об.работники, о.работа);
        return о.у_работника ? MHD_YES : ответить(с, о, закончить_загрузку(о.з, true));
    }
    size_t n = *длина;
    *длина = 0;
    if (о.отказ.статус != 0) {
        // The refusal waits for the end of the body, so the client reads it;
        // a body past the upload limit is not waited for.
        о.з.получено += static_cast<int64_t>(n);
        return о.з.получено > об.предел ? MHD_NO : MHD_YES;
    }
    if (принять_часть(о.з, данные, n)) return MHD_YES;
    int64_t получено = о.з.получено;
    о.отказ = закончить_загрузку(о.з, true);
    о.з.получено = получено;
    return получено > об.предел ? MHD_NO : MHD_YES;
}

// --- the engine's calls ------------------------------------------------------------------

MHD_Result обработать(void* cls, MHD_Connection* с, const char* адрес, const char* метод,
                      const char* версия, const char* данные, size_t* длина, void** своё) {
    Обстановка& об = *static_cast<Обстановка*>(cls);
    if (*своё) {
        Обмен& о = *static_cast<Обмен*>(*своё);
        if (о.у_работника) {
            о.у_работника = false;
            return ответить(с, о, std::move(о.работа.итог));
        }
        if (о.загрузка) return принять_тело(об, с, о, данные, длина);
        if (*длина != 0 || о.статус != 0) return MHD_NO;
        return выполнить(об, с, о, true);
    }
    auto* о = new Обмен;
    *своё = о;
    const MHD_ConnectionInfo* и = MHD_get_connection_info(с, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    о->соединение = и ? static_cast<Соединение*>(и->socket_context) : nullptr;
    о->дозор = &об.дозор;
    if (о->соединение) голова_пришла(об.дозор, *о->соединение);
    MHD_set_connection_option(с, MHD_CONNECTION_OPTION_TIMEOUT, об.тело_сек);
    о->метод = метод;
    о->путь_адреса = адрес;
    о->есть_путь = значение(с, MHD_GET_ARGUMENT_KIND, "путь", о->путь);
    о->есть_в = значение(с, MHD_GET_ARGUMENT_KIND, "в", о->в);
    // Names go out escaped where their bytes are not UTF-8 (names.h) and
    // come back that way; from here on they are the names' own bytes.
    о->путь = имя_внутрь(о->путь);
    о->в = имя_внутрь(о->в);
    return начать_обмен(об, с, *о, метод, версия);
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

// The time as the log shows it, made once a second by each thread.
const char* время_журнала() {
    thread_local std::time_t когда = -1;
    thread_local char текст[32];
    std::time_t сейчас = std::time(nullptr);
    if (сейчас != когда) {
        struct tm т;
        gmtime_r(&сейчас, &т);
        std::strftime(текст, sizeof текст, "%Y-%m-%dT%H:%M:%SZ", &т);
        когда = сейчас;
    }
    return текст;
}

void записать_в_журнал(Журнал& журнал, const Обмен& о) {
    std::string строка = std::string(время_журнала()) + " " +
                         (о.соединение ? о.соединение->адрес : std::string("-")) + " " + о.метод +
                         " " + для_журнала(о.путь_адреса);
    if (о.есть_путь) строка += " путь=" + для_журнала(о.путь);
    if (о.есть_в) строка += " в=" + для_журнала(о.в);
    строка += " " + std::to_string(о.статус) + "\n";
    записать_строку(журнал, строка);
}

void закончен(void* cls, MHD_Connection* с, void** своё, MHD_RequestTerminationCode) {
    Обстановка& об = *static_cast<Обстановка*>(cls);
    auto* о = static_cast<Обмен*>(*своё);
    if (!о) return;
    *своё = nullptr;
    // An upload whose body never came whole leaves no trace.
    if (о->загрузка) о->статус = закончить_загрузку(о->з, false).статус;
    записать_в_журнал(об.журнал, *о);
    if (о->соединение) ждать_голову(об.дозор, *о->соединение);
    MHD_set_connection_option(с, MHD_CONNECTION_OPTION_TIMEOUT, об.покой_сек);
    delete о;
}

MHD_Result пустить(void* cls, const sockaddr* адрес, socklen_t) {
    return есть_место(static_cast<Обстановка*>(cls)->дозор, адрес) ? MHD_YES : MHD_NO;
}

void соединение_событие(void* cls, MHD_Connection* с, void** своё,
                        MHD_ConnectionNotificationCode что) {
    Обстановка& об = *static_cast<Обстановка*>(cls);
    if (что == MHD_CONNECTION_NOTIFY_CLOSED) {
        забыть_соединение(об.дозор, static_cast<Соединение*>(*своё));
        *своё = nullptr;
        return;
    }
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(с, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* адрес =
        MHD_get_connection_info(с, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    *своё = fd ? принять_соединение(об.дозор, fd->connect_fd, адрес ? адрес->client_addr : nullptr)
               : nullptr;
    // Not watched (out of descriptors): not served either.
    if (!*своё && fd) shutdown(fd->connect_fd, SHUT_RDWR);
}

// --- start-up ------------------------------------------------------------------------------

bool записать_порт(const std::string& файл, int порт) {
    std::string временный = файл + ".tmp";
    FILE* ф = std::fopen(временный.c_str(), "w");
    if (!ф) return false;
    bool хорошо = std::fprintf(ф, "%d\n", порт) > 0;
    хорошо = std::fclose(ф) == 0 && хорошо;
    return хорошо && std::rename(временный.c_str(), файл.c_str()) == 0;
}

bool прочитать_pem(const std::string& файл, std::string& итог) {
    FILE* ф = std::fopen(файл.c_str(), "rb");
    if (!ф) return false;
    char буфер[4096];
    size_t n;
    while ((n = std::fread(буфер, 1, sizeof буфер, ф)) > 0) итог.append(буфер, n);
    std::fclose(ф);
    return !итог.empty();
}

// `сколько` listening sockets sharing the host and port (SO_REUSEPORT), one
// for each engine thread: the kernel spreads new connections over them
// evenly. (One engine with a pool of threads sharing one socket let whichever
// thread woke first take a whole burst of connections: measured, 50 clients
// connecting at once kept 3 of 16 threads busy.) The port, the kernel's
// choice for 0, goes to `порт`. Empty when the address cannot be taken.
std::vector<int> слушать(const std::string& хост, int& порт, int сколько, bool& ipv6) {
    addrinfo подсказка{};
    подсказка.ai_family = AF_UNSPEC;
    подсказка.ai_socktype = SOCK_STREAM;
    подсказка.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* адреса = nullptr;
    std::vector<int> сокеты;
    if (getaddrinfo(хост.c_str(), std::to_string(порт).c_str(), &подсказка, &адреса) != 0)
        return сокеты;
    sockaddr_storage где{};
    socklen_t длина = 0;
    for (addrinfo* а = адреса; а && сокеты.size() < static_cast<size_t>(сколько);) {
        const sockaddr* куда = сокеты.empty() ? а->ai_addr : reinterpret_cast<sockaddr*>(&где);
        socklen_t длина_куда = сокеты.empty() ? а->ai_addrlen : длина;
        int s = socket(куда->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int да = 1;
        bool вышло = s >= 0 && setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &да, sizeof да) == 0 &&
                     setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &да, sizeof да) == 0 &&
                     bind(s, куда, длина_куда) == 0 && listen(s, 1024) == 0;
        if (!вышло) {
            if (s >= 0) close(s);
            if (!сокеты.empty()) break;
            а = а->ai_next;
            continue;
        }
        if (сокеты.empty()) {
            // The others take exactly the address and port the first one got.
            длина = sizeof где;
            getsockname(s, reinterpret_cast<sockaddr*>(&где), &длина);
            ipv6 = где.ss_family == AF_INET6;
        }
        сокеты.push_back(s);
    }
    freeaddrinfo(адреса);
    if (сокеты.size() < static_cast<size_t>(сколько)) {
        for (int s : сокеты) close(s);
        сокеты.clear();
        return сокеты;
    }
    порт = где.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&где)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&где)->sin_port);
    return сокеты;
}

void остановить(std::vector<MHD_Daemon*>& движки, std::vector<int>& сокеты) {
    for (MHD_Daemon* д : движки) MHD_stop_daemon(д);
    for (int s : сокеты) close(s);
    движки.clear();
    сокеты.clear();
}

}  // namespace

int обслуживать(const Параметры& п, const Корень& корень, const Надзор_токена& токен) {
    std::string сертификат, ключ;
    if (!п.сертификат.empty() &&
        (!прочитать_pem(п.сертификат, сертификат) || !прочитать_pem(п.ключ, ключ))) {
        std::fprintf(stderr, "undra-server: не читаются сертификат %s и ключ %s\n",
                     п.сертификат.c_str(), п.ключ.c_str());
        return 1;
    }
    int порт = п.порт;
    bool ipv6 = false;
    std::vector<int> сокеты = слушать(п.хост, порт, п.потоков, ipv6);
    if (сокеты.empty()) {
        std::fprintf(stderr, "undra-server: не удалось занять адрес %s:%d\n", п.хост.c_str(),
                     п.порт);
        return 1;
    }

    Обстановка об;
    об.корень = &корень;
    об.токен = &токен;
    об.предел = п.предел_загрузки;
    об.тело_сек = static_cast<unsigned>(п.тело_сек);
    об.покой_сек = static_cast<unsigned>(п.покой_сек);
    // The limits on connections are the watch's, over all engines together.
    начать_дозор(об.дозор, std::chrono::seconds(п.голова_сек), п.соединений, п.с_адреса,
                 Нижняя_скорость{п.скорость_байт, std::chrono::seconds(п.скорость_окно_сек)});
    начать_работников(об.работники, корень, РАБОТНИКОВ, ЖДУТ_РАБОТНИКА);
    начать_летопись(об.летопись, корень.fd);

    // One engine a thread, each with its own socket and epoll set. Their
    // threads are woken for the stop through their own channel: one at the
    // connection limit no longer watches its listening socket.
    unsigned флаги = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME;
    if (ipv6) флаги |= MHD_USE_IPv6;
    if (!сертификат.empty()) флаги |= MHD_USE_TLS;
    MHD_OptionItem tls[] = {
        {MHD_OPTION_HTTPS_MEM_CERT, 0, сертификат.data()},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, ключ.data()},
        {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(ПРИОРИТЕТЫ_TLS)},
        {MHD_OPTION_END, 0, nullptr},
    };
    if (сертификат.empty()) tls[0] = {MHD_OPTION_END, 0, nullptr};
    начать_журнал(об.журнал, STDERR_FILENO);
    std::vector<MHD_Daemon*> движки;
    for (int s : сокеты) {
        MHD_Daemon* движок = MHD_start_daemon(
            флаги, 0, пустить, &об, обработать, &об, MHD_OPTION_LISTEN_SOCKET, s,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, ПАМЯТЬ_СОЕДИНЕНИЯ,
            // Above the watch's limit: a newcomer is taken in while the
            // connection that gives its place up is still being closed.
            MHD_OPTION_CONNECTION_LIMIT,
            static_cast<unsigned>(п.соединений + запас_мест(п.соединений)),
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(п.покой_сек),
            MHD_OPTION_URI_LOG_CALLBACK, запомнить_адрес, nullptr,
            MHD_OPTION_NOTIFY_COMPLETED, закончен, &об,
            MHD_OPTION_NOTIFY_CONNECTION, соединение_событие, &об,
            MHD_OPTION_ARRAY, tls, MHD_OPTION_END);
        if (!движок) break;
        движки.push_back(движок);
    }
    if (движки.size() < сокеты.size()) {
        закончить_работников(об.работники);
        остановить(движки, сокеты);
        закончить_журнал(об.журнал);
        закончить_дозор(об.дозор);
        закончить_летопись(об.летопись);
        if (!сертификат.empty())
            std::fprintf(stderr, "undra-server: не загружаются сертификат %s и ключ %s\n",
                         п.сертификат.c_str(), п.ключ.c_str());
        else
            std::fprintf(stderr, "undra-server: не запускается HTTP-движок\n");
        return 1;
    }
    if (!п.файл_порта.empty() && !записать_порт(п.файл_порта, порт)) {
        std::fprintf(stderr, "undra-server: не записывается файл порта %s\n",
                     п.файл_порта.c_str());
        закончить_работников(об.работники);
        остановить(движки, сокеты);
        закончить_журнал(об.журнал);
        закончить_дозор(об.дозор);
        закончить_летопись(об.летопись);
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

    // The trash is tidied off the engines: a purge of big trees takes long.
    std::thread дворник;
    if (корень.корзина) дворник = std::thread([&корень] { прибирать_корзину(корень); });

    // SIGTERM and SIGINT were blocked in main before any thread started; this
    // thread alone takes them.
    sigset_t набор;
    sigemptyset(&набор);
    sigaddset(&набор, SIGTERM);
    sigaddset(&набор, SIGINT);
    int сигнал = 0;
    sigwait(&набор, &сигнал);
    // A delete of a huge tree, or a search, would hold the stop for as long
    // as it runs. Every suspended connection is resumed before its engine
    // stops.
    прервать_удаления();
    if (корень.корзина) перестать_прибирать(*корень.корзина);
    прервать_все(об.дозор);
    закончить_работников(об.работники);
    остановить(движки, сокеты);
    // After the engines: their last requests' lines are in by now.
    закончить_журнал(об.журнал);
    закончить_дозор(об.дозор);
    закончить_летопись(об.летопись);
    хватит.store(true);
    уборка.join();
    if (дворник.joinable()) дворник.join();
    return 0;
}

}  // namespace сервер
