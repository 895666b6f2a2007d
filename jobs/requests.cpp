// The GET job scripts and the senders of slots 1, 2 and 6.
//
// A script is the curl line of строка_curl, bounded to what a page of
// entries or the server facts can be: curl writes the body and its errors
// into the slot's files and prints the status code; the code then goes into
// the status file through ".tmp" and one rename. Every job's curl runs with -g and takes its
// address after "--", so the address is read literally: braces and brackets
// in it are no globs, and one that begins with "-" is no option. The one
// thing not to miss: every value — paths, the search text, the request base —
// is quoted with для_оболочки and handed to curl's --data-urlencode, so the
// shell and the query string both see it unchanged, whatever quotes, "$(…)"
// or line ends it holds.
#include "jobs/requests.h"

#include "app/state.h"
#include "jobs/address.h"
#include "jobs/data_folder.h"
#include "jobs/slots.h"

std::string скрипт_запроса(const Состояние& состояние, const std::string& конечная,
                           const std::string& путь, Слот слот, int64_t предел) {
    const bool файлы = конечная == "/api/файлы";
    const bool поиск = конечная == "/api/поиск";
    std::string параметры = "-m " + std::to_string(предел) + " -H @'" + для_оболочки(путь_заголовка()) + "' -G ";
    if (!путь.empty() || файлы || поиск) параметры += "--data-urlencode 'путь=" + для_оболочки(путь) + "' ";
    if (файлы) {
        параметры += "--data-urlencode 'формат=2' --data-urlencode 'стр=" + std::to_string(состояние.страница) +
                     "' --data-urlencode 'сорт=" + std::to_string(int64_t(состояние.сортировка)) + "' ";
    }
    // Hits come in pages of 250 like a folder's entries, so the page goes too.
    if (поиск) {
        параметры += "--data-urlencode 'q=" + для_оболочки(состояние.поиск) +
                     "' --data-urlencode 'стр=" + std::to_string(состояние.страница) + "' ";
    }
    return строка_curl(параметры, основа_адреса(состояние) + конечная, путь_слота(слот, "out"),
                       путь_слота(слот, "err"),
                       файлы || поиск             ? ПРЕДЕЛ_СПИСКА
                       : слот == Слот::история ? ПРЕДЕЛ_ИСТОРИИ
                                                  : ПРЕДЕЛ_СВЕДЕНИЙ) +
           строка_итога(слот);
}

bool начать_задание(Состояние& состояние, Слот слот, const std::string& скрипт,
                    const std::string& не_начато) {
    // Without its header the request would be refused with 401, which logs
    // out and forgets the saved token: better not to send it at all.
    const std::string помеха = записать_заголовок(состояние);
    if (!помеха.empty()) {
        сказать(состояние, помеха);
        return false;
    }
    if (запустить_слот(слот, скрипт)) return true;
    сказать(состояние, не_начато);
    return false;
}

void запросить_список(Состояние& состояние) {
    // As with начать_задание, but said where listing failures are shown.
    const std::string помеха = записать_заголовок(состояние);
    if (!помеха.empty()) {
        состояние.ошибка_списка = помеха;
        return;
    }
    // Without curl the job would end with no status code at all; say what is
    // missing where every other listing failure is shown.
    if (!найден_curl()) {
        состояние.ошибка_списка = НЕТ_CURL;
        return;
    }
    const bool поиск = !состояние.поиск.empty();
    const std::string скрипт = скрипт_запроса(состояние, поиск ? "/api/поиск" : "/api/файлы",
                                              состояние.папка, Слот::список, поиск ? 40 : 10);
    if (запустить_слот(Слот::список, скрипт)) состояние.ждём_список = true;
    else состояние.ошибка_списка = "Не удалось запустить запрос";
}

void запросить_инфо(Состояние& состояние) {
    // A refused header is said by the listing, which writes the same file.
    if (записать_заголовок(состояние).empty() && найден_curl() &&
        запустить_слот(Слот::сведения,
                       скрипт_запроса(состояние, "/api/сервер", "", Слот::сведения, 8)))
        состояние.ждём_инфо = true;
    состояние.кадр_инфо = состояние.кадр;
}

void запросить_историю(Состояние& состояние) {
    // Asked once a login, whether or not the job starts: the facts polls
    // fill the panel's lines without it.
    состояние.история_запрошена = true;
    if (записать_заголовок(состояние).empty() && найден_curl() &&
        запустить_слот(Слот::история,
                       скрипт_запроса(состояние, "/api/сервер/история", "", Слот::история, 8)))
        состояние.ждём_истории = true;
}
