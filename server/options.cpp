// The command line of undra-server: options, their checks and the help text.
//
// Called by main. Every option takes its value either as the next argument
// or after "=" (--listen=127.0.0.1:0). HOST may be an IPv6 address in
// brackets; port 0 lets the kernel choose, which the tests use together with
// --port-file so that servers started in parallel never collide.
#include "server/options.h"

#include <cstdlib>

namespace сервер {

namespace {

// Reads a plain decimal number into `итог`, which is written only on success, so a refused value
// leaves the caller's default in place. A sign, a space or a unit suffix is refused because each
// character must be a digit.
bool целое(const std::string& т, long наименьшее, long наибольшее, int& итог) {
    // The nine-digit cap keeps `n` at 999999999 or less, so neither the sum below nor the cast to
    // int can overflow. Leading zeros count too: "007" gives 7, but ten characters such as
    // "0000000007" are refused.
    if (т.empty() || т.size() > 9) return false;
    long n = 0;
    for (char с : т) {
        if (с < '0' || с > '9') return false;
        n = n * 10 + (с - '0');
    }
    if (n < наименьшее || n > наибольшее) return false;
    итог = static_cast<int>(n);
    return true;
}

// HOST:PORT, [V6]:PORT; false when either part is unusable.
bool адрес(const std::string& т, std::string& хост, int& порт) {
    size_t двоеточие;
    if (!т.empty() && т[0] == '[') {
        size_t скобка = т.find(']');
        // The colon must come right after the bracket. In "[::1]:8080" the bracket is at 4 and the
        // colon at 5, so the host becomes "::1" without brackets and the port text "8080".
        if (скобка == std::string::npos || скобка + 1 >= т.size() || т[скобка + 1] != ':')
            return false;
        хост = т.substr(1, скобка - 1);
        двоеточие = скобка + 1;
    } else {
        двоеточие = т.rfind(':');
        if (двоеточие == std::string::npos) return false;
        хост = т.substr(0, двоеточие);
        // The split was made at the last colon, so one left in the host means an IPv6 address
        // without brackets. "::1:8080" would otherwise pass as host "::1", though it could just as
        // well be a whole address.
        if (хост.find(':') != std::string::npos) return false;
    }
    // Refuses ":8080" and "[]:8080" for their empty host, and "host:" because `целое` takes no
    // empty text. `хост` may already be overwritten when this returns false, so a caller must not
    // go on with it.
    return !хост.empty() && целое(т.substr(двоеточие + 1), 0, 65535, порт);
}

}  // namespace

// Stops at the first bad argument and reports it in `ошибка`; fields not mentioned keep their
// defaults, and a repeated option takes its last value. main looks at `помощь` before `ошибка`, so
// "--help --bogus" prints the help, while "--bogus --help" returns with the error before the help
// is seen.
Параметры разобрать_параметры(int argc, const char* const* argv) {
    Параметры п;
    for (int i = 1; i < argc; ++i) {
        std::string имя = argv[i];
        std::string значение;
        bool есть_значение = false;
        size_t равно = имя.find('=');
        // Cuts at the first "=", so a value may hold more of them: "--root=/a=b" gives "/a=b". A
        // value given as a separate argument is never split, since it is consumed below without
        // passing here.
        if (имя.rfind("--", 0) == 0 && равно != std::string::npos) {
            значение = имя.substr(равно + 1);
            имя = имя.substr(0, равно);
            есть_значение = true;
        }
        // The flags are handled before any value is looked for, so they never swallow the argument
        // that follows.
        if (имя == "--help" || имя == "-h") {
            п.помощь = true;
            continue;
        }
        if (имя == "--version") {
            п.версия = true;
            continue;
        }
        if (имя == "--walk-paths") {
            п.по_частям = true;
            continue;
        }
        // Each name here needs its own branch below or a row in the table of numbers. One listed
        // only here would be accepted and its value silently dropped.
        bool с_значением = имя == "--root" || имя == "--listen" || имя == "--token-file" ||
                           имя == "--tls-cert" || имя == "--tls-key" || имя == "--port-file" ||
                           имя == "--threads" || имя == "--max-upload" ||
                           имя == "--head-timeout" || имя == "--body-timeout" ||
                           имя == "--idle-timeout" || имя == "--max-connections" ||
                           имя == "--max-per-address";
        if (!с_значением) {
            п.ошибка = "неизвестный параметр: " + имя;
            return п;
        }
        if (!есть_значение) {
            if (i + 1 >= argc) {
                п.ошибка = "после " + имя + " нужно значение";
                return п;
            }
            // Advancing `i` keeps the value from being read as an option on the next round. It is
            // taken whatever it looks like, even when it starts with "--".
            значение = argv[++i];
        }
        // Covers both "--root=" and an empty separate argument, which lets the checks after the
        // loop read an empty field as "not given".
        if (значение.empty()) {
            п.ошибка = "пустое значение у " + имя;
            return п;
        }
        if (имя == "--root") {
            п.корень = значение;
        } else if (имя == "--listen") {
            if (!адрес(значение, п.хост, п.порт)) {
                п.ошибка = "--listen ждёт ХОСТ:ПОРТ (порт 0..65535), а не " + значение;
                return п;
            }
        } else if (имя == "--token-file") {
            п.файл_токена = значение;
        } else if (имя == "--tls-cert") {
            п.сертификат = значение;
        } else if (имя == "--tls-key") {
            п.ключ = значение;
        } else if (имя == "--port-file") {
            п.файл_порта = значение;
        } else if (имя == "--max-upload") {
            int64_t n = 0;
            bool годно = значение.size() <= 15 &&
                         значение.find_first_not_of("0123456789") == std::string::npos;
            for (char с : значение) n = n * 10 + (с - '0');
            // "0" passes the digit check, so it takes the comparison to refuse it.
            if (!годно || n <= 0) {
                п.ошибка = "--max-upload ждёт число байт больше нуля";
                return п;
            }
            п.предел_загрузки = n;
        } else {
            struct Число {
                const char* имя;
                int* куда;
                long наибольшее;
            };
            // A new whole-number option needs a row here and its name in `с_значением`. An upper
            // bound past nine digits could not be reached, as `целое` refuses longer text.
            const Число числа[] = {
                {"--threads", &п.потоков, 1024},        {"--head-timeout", &п.голова_сек, 3600},
                {"--body-timeout", &п.тело_сек, 86400}, {"--idle-timeout", &п.покой_сек, 3600},
                {"--max-connections", &п.соединений, 1000000},
                {"--max-per-address", &п.с_адреса, 1000000},
            };
            for (const Число& ч : числа) {
                if (имя != ч.имя) continue;
                // The lower bound is 1 for every row, so zero can't be used to mean "no limit".
                if (!целое(значение, 1, ч.наибольшее, *ч.куда)) {
                    п.ошибка = имя + " ждёт число от 1 до " + std::to_string(ч.наибольшее);
                    return п;
                }
            }
        }
    }
    // Help and version need no folder, so they skip the checks for required options.
    if (п.помощь || п.версия) return п;
    if (п.корень.empty()) {
        п.ошибка = "не указана папка: нужен --root ПАПКА";
    } else if (п.сертификат.empty() != п.ключ.empty()) {
        // Reached when exactly one of the two is given; both select TLS, and neither is accepted
        // as well.
        п.ошибка = "для TLS нужны оба параметра: --tls-cert и --tls-key";
    }
    return п;
}

// The defaults and limits quoted here are plain text, not taken from `Параметры`, so changing a
// default means editing this text too. main prints it with fputs, which adds no newline, hence the
// "\n" at the very end.
std::string текст_помощи() {
    return "undra-server — отдаёт одну папку по HTTP(S) для «Проводника Ундры».\n"
           "\n"
           "Запуск:\n"
           "  undra-server --root ПАПКА [--listen ХОСТ:ПОРТ] [--token-file ФАЙЛ]\n"
           "               [--tls-cert ФАЙЛ --tls-key ФАЙЛ] [--port-file ФАЙЛ]\n"
           "\n"
           "Параметры:\n"
           "  --root ПАПКА        папка, которую видит клиент; выше неё сервер не ходит\n"
           "  --listen ХОСТ:ПОРТ  где слушать (по умолчанию 127.0.0.1:8080); IPv6 как\n"
           "                      [::1]:8080; порт 0 — любой свободный, он печатается\n"
           "  --token-file ФАЙЛ   файл с токеном администратора (по умолчанию\n"
           "                      admin-token.txt в папке запуска). Если файла нет,\n"
           "                      сервер создаёт его с новым случайным токеном и правами\n"
           "                      0600 и сообщает, где он; сам токен не печатается.\n"
           "                      Сменённый (mv нового файла поверх) файл сервер\n"
           "                      замечает и принимает только новый токен\n"
           "  --tls-cert ФАЙЛ     сертификат (PEM) — сервер говорит HTTPS: TLS 1.2 и 1.3,\n"
           "                      только ECDHE и шифры AEAD, порядок выбирает сервер\n"
           "  --tls-key ФАЙЛ      закрытый ключ (PEM) к сертификату\n"
           "  --port-file ФАЙЛ    записать сюда номер порта, когда сервер начал слушать\n"
           "  --threads N         сколько потоков обслуживают соединения (32); каждый\n"
           "                      ведёт много соединений сразу\n"
           "  --head-timeout СЕК  за сколько секунд от начала соединения или от прошлого\n"
           "                      ответа должна прийти вся голова запроса (10)\n"
           "  --body-timeout СЕК  сколько секунд тишины терпеть посреди тела запроса\n"
           "                      или ответа (60)\n"
           "  --idle-timeout СЕК  сколько секунд держать открытым молчащее соединение\n"
           "                      между запросами (10)\n"
           "  --max-connections N сколько соединений держать открытыми всего (1024)\n"
           "  --max-per-address N сколько из них с одного адреса (64); лишние\n"
           "                      закрываются сразу\n"
           "  --max-upload БАЙТ   самый большой принимаемый файл (2147483648, 2 ГБ);\n"
           "                      больше — ответ 413\n"
           "  --walk-paths        разбирать пути по одной части с O_NOFOLLOW даже там,\n"
           "                      где ядро умеет openat2 (для проверки запасного пути)\n"
           "  --version           напечатать версию и выйти\n"
           "  -h, --help          эта справка\n"
           "\n"
           "Каждый запрос должен нести заголовок «Authorization: Bearer <токен>»;\n"
           "без него ответ — 401. Файл токена сервер никогда не показывает, не отдаёт\n"
           "и не меняет, даже если он лежит внутри ПАПКИ.\n"
           "\n"
           "Запросы: GET /api/файлы, /api/поиск, /api/сервер, /api/скачать;\n"
           "PUT /api/загрузить; POST /api/папка, /api/переместить, /api/удалить.\n"
           "\n"
           "Код выхода: 0 после SIGTERM или SIGINT, 1 при ошибке запуска,\n"
           "2 при неверных параметрах.\n";
}

}  // namespace сервер
