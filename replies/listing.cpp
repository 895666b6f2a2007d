// Folder listing and search replies; see listing.h.
//
// Two things a reader must not miss. The compact reader trusts no length in
// the reply: every record moves the read position forward by at least its
// 28-byte header, and a negative or digitless name length ends the read.
// The JSON reader walks the `записи` array once, element by element, and
// picks each element's fields in a single pass over its members; it gives
// exactly what a separate path lookup of every field would give (the first
// member of a name wins, a missing or mistyped field reads as empty or 0),
// without rescanning the reply from its start for each field.
#include "replies/listing.h"

#include <algorithm>

#include "jobs/data_folder.h"
#include "jobs/outcome.h"
#include "jobs/slots.h"
#include "lib/calendar.h"
#include "replies/json_path.h"
#include "toolkit/text.h"
#include "wire/listing.h"

namespace {

constexpr int64_t ПРЕДЕЛ_JSON = 1000;
const std::string РАЗДЕЛИТЕЛЬ = "  \u00B7  ";

// --- compact fields -------------------------------------------------------------

struct Поле {
    int64_t значение = 0;
    bool есть_цифры = false;
};

// The white space strtol skips in the C locale.
bool пробел_strtol(unsigned char байт) {
    return байт == ' ' || (байт >= '\t' && байт <= '\r');
}

// strtol over the field's own bytes: blanks, a sign, digits; saturates.
Поле прочитать_поле(const std::string& текст, int64_t начало, int64_t ширина) {
    Поле поле;
    const int64_t длина = static_cast<int64_t>(текст.size());
    if (начало < 0 || ширина <= 0 || начало > длина || ширина > длина - начало) return поле;
    int64_t i = начало;
    const int64_t конец = начало + ширина;
    while (i < конец && пробел_strtol(static_cast<unsigned char>(текст[static_cast<size_t>(i)])))
        ++i;
    bool минус = false;
    if (i < конец && (текст[static_cast<size_t>(i)] == '+' || текст[static_cast<size_t>(i)] == '-')) {
        минус = текст[static_cast<size_t>(i)] == '-';
        ++i;
    }
    uint64_t модуль = 0;
    const uint64_t предел = минус ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    bool переполнение = false;
    while (i < конец) {
        const unsigned char байт = static_cast<unsigned char>(текст[static_cast<size_t>(i)]);
        if (байт < '0' || байт > '9') break;
        поле.есть_цифры = true;
        const uint64_t цифра = байт - '0';
        if (!переполнение && модуль > (предел - цифра) / 10) переполнение = true;
        if (!переполнение) модуль = модуль * 10 + цифра;
        ++i;
    }
    if (!поле.есть_цифры) return поле;
    if (переполнение) модуль = предел;
    поле.значение = минус ? static_cast<int64_t>(0 - модуль) : static_cast<int64_t>(модуль);
    return поле;
}

// --- JSON elements ------------------------------------------------------------

// Positions of the four fields' values inside one element, -1 when absent,
// and the position just past the element, -1 when it is malformed.
struct Поля {
    int64_t имя = -1;
    int64_t папка = -1;
    int64_t размер = -1;
    int64_t изменён = -1;
    int64_t конец = -1;
};

// One walk over the members of the element at `начало`, keeping the first
// member of each wanted name, as the path lookup stops at the first match.
// The walk follows the value-end scan's rules for an object, so its end is
// the end that scan gives. Where it stops early the element is malformed,
// and then the path reader cannot count `записи` and the reply is refused.
Поля найти_поля(const std::string& текст, int64_t начало) {
    Поля поля;
    if (зоу::зоу_байт(текст, начало) != '{') {
        поля.конец = зоу::зоу_конец_значения(текст, начало);
        return поля;
    }
    int64_t i = зоу::зоу_пропустить_пробелы(текст, начало + 1);
    if (зоу::зоу_байт(текст, i) == '}') {
        поля.конец = i + 1;
        return поля;
    }
    while (true) {
        if (зоу::зоу_байт(текст, i) != '"') return поля;
        const int64_t конец_ключа = зоу::зоу_конец_строки(текст, i);
        if (конец_ключа < 0) return поля;
        const std::string ключ = зоу::зоу_разобрать_строку(текст, i);
        i = зоу::зоу_пропустить_пробелы(текст, конец_ключа);
        if (зоу::зоу_байт(текст, i) != ':') return поля;
        const int64_t значение = зоу::зоу_пропустить_пробелы(текст, i + 1);
        int64_t* место = nullptr;
        if (ключ == "имя") место = &поля.имя;
        else if (ключ == "папка") место = &поля.папка;
        else if (ключ == "размер") место = &поля.размер;
        else if (ключ == "изменён") место = &поля.изменён;
        if (место != nullptr && *место < 0) *место = значение;
        const int64_t конец = зоу::зоу_конец_значения(текст, значение);
        if (конец < 0) return поля;
        i = зоу::зоу_пропустить_пробелы(текст, конец);
        if (зоу::зоу_байт(текст, i) == '}') break;
        if (зоу::зоу_байт(текст, i) != ',') return поля;
        i = зоу::зоу_пропустить_пробелы(текст, i + 1);
    }
    поля.конец = i + 1;
    return поля;
}

// The field getters applied to the value alone (the empty path is the whole
// text), so their rules stay the path reader's own.
std::string текст_в(const std::string& текст, int64_t начало) {
    if (зоу::зоу_байт(текст, начало) != '"') return "";
    return зоу::зоу_разобрать_строку(текст, начало);
}

std::string сырое_значение(const std::string& текст, int64_t начало) {
    if (начало < 0) return "";
    const int64_t конец = зоу::зоу_конец_значения(текст, начало);
    if (конец < 0) return "";
    return зоу::зоу_кусок(текст, начало, конец - начало);
}

int64_t число_в(const std::string& текст, int64_t начало) {
    return число_поля(сырое_значение(текст, начало), "");
}

int64_t флаг_в(const std::string& текст, int64_t начало) {
    // Only the word true makes a folder; the four bytes are all it takes.
    return начало >= 0 && текст.compare(static_cast<size_t>(начало), 4, "true") == 0 ? 1 : 0;
}

// Appends the element whose fields were found, in search form when поиск_ли.
void добавить_поля(const std::string& текст, const Поля& поля, Записи& записи,
                   int64_t поиск_ли) {
    const std::string имя = текст_в(текст, поля.имя);
    const int64_t папка = флаг_в(текст, поля.папка);
    const int64_t размер = число_в(текст, поля.размер);
    const int64_t время = число_в(текст, поля.изменён);
    if (поиск_ли == 1) добавить_запись_поиска(записи, имя, папка, размер, время);
    else добавить_запись(записи, имя, папка, размер, время);
}

// Reads the element and appends it; gives the position past it, or -1.
int64_t добавить_элемент(const std::string& текст, int64_t начало, Записи& записи, int64_t поиск_ли) {
    const Поля поля = найти_поля(текст, начало);
    if (поля.конец < 0) return -1;
    добавить_поля(текст, поля, записи, поиск_ли);
    return поля.конец;
}

// Appends the entries of `записи`, at most 1000; gives how many, or -1 when
// the path reader could not count `записи` (absent, no container, or
// malformed anywhere inside, also past the entries read). One pass.
int64_t прочитать_записи(const std::string& ответ, Записи& записи,
                         int64_t поиск_ли) {
    const int64_t массив = зоу::зоу_найти_позицию(ответ, "записи");
    const int64_t открытие = зоу::зоу_байт(ответ, массив);
    if (открытие == '{') {
        // An object in place of the array: the path reader takes the element
        // numbers as keys "0", "1", …. No server of ours sends this.
        const auto размер = зоу::зоу_размер(ответ, "записи");
        if (!размер.успех) return -1;
        const int64_t n = std::min<int64_t>(размер.значение, ПРЕДЕЛ_JSON);
        for (int64_t k = 0; k < n; ++k) {
            const int64_t где = зоу::зоу_найти_позицию(ответ, "записи." + std::to_string(k));
            добавить_поля(ответ, найти_поля(ответ, где), записи, поиск_ли);
        }
        return n;
    }
    if (открытие != '[') return -1;
    int64_t i = зоу::зоу_пропустить_пробелы(ответ, массив + 1);
    if (зоу::зоу_байт(ответ, i) == ']') return 0;
    int64_t прочитано = 0;
    while (true) {
        const int64_t конец = прочитано < ПРЕДЕЛ_JSON
                                  ? добавить_элемент(ответ, i, записи, поиск_ли)
                                  : зоу::зоу_конец_значения(ответ, i);
        if (конец < 0) return -1;
        if (прочитано < ПРЕДЕЛ_JSON) ++прочитано;
        i = зоу::зоу_пропустить_пробелы(ответ, конец);
        if (зоу::зоу_байт(ответ, i) == ']') return прочитано;
        if (зоу::зоу_байт(ответ, i) != ',') return -1;
        i = зоу::зоу_пропустить_пробелы(ответ, i + 1);
    }
}

// --- the acceptor's outcomes --------------------------------------------------

// A failed listing while a connection is tried ends the attempt on the
// login screen with the reason; otherwise the browser shows the failure.
Итог_приёма неудача(const Состояние& состояние, const std::string& причина_для_входа) {
    if (!состояние.подключение) return {};
    return {Шаг_итога::на_вход, причина_для_входа};
}

// A reply past its bound: failed like any other, the entries shown kept.
Итог_приёма отказать_в_большом(Состояние& состояние) {
    состояние.ошибка_списка = std::string("Список не показан: ") + СЛИШКОМ_БОЛЬШОЙ;
    return неудача(состояние, состояние.ошибка_списка);
}

Итог_приёма принять_ответ(Состояние& состояние, Записи& записи) {
    const Ответ_слота прочтённый = прочитать_ответ(Слот::список, ПРЕДЕЛ_СПИСКА);
    if (прочтённый.слишком_большой) return отказать_в_большом(состояние);
    const std::string& ответ = прочтённый.текст;
    // A search's hits, whichever form carries them (the server falls back to
    // JSON for a page whose entries the compact form cannot hold).
    const int64_t поиск_ли = состояние.поиск.empty() ? 0 : 1;
    if (начинается(ответ, МЕТКА_СПИСКА)) {
        разобрать_компактный(ответ, записи, поиск_ли);
        состояние.всего_записей = число_из_части(ответ, ПОЛЕ_ВСЕГО.начало, ПОЛЕ_ВСЕГО.ширина);
        // A search cut at the server's cap marks its total with a "+".
        const std::string всего = часть_текста(ответ, ПОЛЕ_ВСЕГО.начало, ПОЛЕ_ВСЕГО.ширина);
        состояние.поиск_обрезан = всего.find('+') != std::string::npos;
    } else {
        // Read aside first: a refused reply leaves the shown entries alone.
        Записи новые;
        if (прочитать_записи(ответ, новые, поиск_ли) < 0) {
            состояние.ошибка_списка = "Сервер ответил не так, как ждали";
            return неудача(состояние, "Это не сервер проводника (нет /api/файлы)");
        }
        записи.swap(новые);
        состояние.всего_записей = число_поля(ответ, "всего");
        состояние.поиск_обрезан = число_поля(ответ, "предел") > 0;
    }
    if (состояние.всего_записей > ЗАПИСЕЙ_НА_СТРАНИЦЕ)
        состояние.заголовок_папки = обрезать("/" + состояние.папка, 20);
    состояние.вид_списка = true;
    состояние.страниц_принято += 1;
    состояние.ошибка_списка = "";
    if (состояние.подключение) {
        состояние.подключение = false;
        const std::string помеха = сохранить_настройки(состояние);
        сказать(состояние, помеха.empty() ? "Подключено, токен запомнен" : "Подключено. " + помеха);
    }
    return {};
}

}  // namespace

// --- the acceptor -------------------------------------------------------------

std::optional<Итог_приёма> принять_список(Состояние& состояние, Записи& записи) {
    // Only a job started by this client run is accepted, and only once.
    const std::optional<Итог_задания> конец =
        закончилось(состояние, состояние.ждём_список, Слот::список);
    if (!конец) return std::nullopt;
    const Итог_задания& итог = *конец;
    Итог_приёма приём;
    if (const auto общий = принять_общий_итог(состояние, Вид_задания::список, итог.слово)) {
        приём = *общий;
    } else {
        switch (итог.слово) {
            case Слово_итога::готово:
                приём = принять_ответ(состояние, записи);
                break;
            case Слово_итога::слишком_большой:
                приём = отказать_в_большом(состояние);
                break;
            case Слово_итога::нет_связи: {
                // The login screen fits the reason to its width; curl that could
                // not even be asked leaves none to tell.
                const std::string причина = понятная_причина(причина_сбоя(Слот::список));
                приём = неудача(состояние, причина.empty() ? "Нет связи с сервером"
                                                           : "Нет связи: " + причина);
                состояние.ошибка_списка = "Нет связи с сервером";
                break;
            }
            case Слово_итога::не_найдено:
            case Слово_итога::неверный_запрос:
                состояние.ошибка_списка = "Такой папки на сервере нет";
                приём = неудача(состояние,
                                "На сервере нет /api/файлы — обнови сайт (код " + итог.код + ")");
                break;
            case Слово_итога::идёт:
            case Слово_итога::создано:
            case Слово_итога::токен_не_принят:
            case Слово_итога::уже_есть:
            case Слово_итога::больше_предела:
            case Слово_итога::папка:
            case Слово_итога::не_текст:
            case Слово_итога::нет_открывателя:
            case Слово_итога::иной_код:
                состояние.ошибка_списка = "Ошибка сервера (код " + итог.код + ")";
                приём = неудача(состояние, состояние.ошибка_списка);
                break;
        }
    }
    // Any reply at all confirms the connection; none at all puts it in doubt.
    состояние.нет_связи = итог.слово == Слово_итога::нет_связи;
    // The browser's status line, unless the step given leaves the browser.
    if (состояние.экран == Экран::обзор && приём.шаг == Шаг_итога::нет)
        состояние.строка_статуса = строка_связи(состояние);
    return приём;
}

std::string строка_связи(const Состояние& состояние) {
    const std::string папка = "Папка на сервере: /" + состояние.папка;
    if (состояние.подключение) return "Подключаюсь… " + папка;
    if (состояние.нет_связи) return "Нет связи с сервером. " + папка;
    if (!состояние.поиск.empty() && состояние.поиск_обрезан)
        return "Подключено. " + папка + " · показаны первые " +
               std::to_string(состояние.всего_записей) + " находок";
    return "Подключено. " + папка;
}

// --- reply readers ------------------------------------------------------------

int64_t разобрать_компактный(const std::string& ответ, Записи& записи,
                             int64_t поиск_ли) {
    записи.clear();
    const int64_t длина = static_cast<int64_t>(ответ.size());
    const int64_t сколько = число_из_части(ответ, ПОЛЕ_СКОЛЬКО.начало, ПОЛЕ_СКОЛЬКО.ширина);
    int64_t прочитано = 0;
    int64_t начало = НАЧАЛО_ЗАПИСЕЙ;
    while (прочитано < сколько && начало <= длина - ШАПКА_ЗАПИСИ) {
        const Поле длина_имени = прочитать_поле(ответ, начало + ПОЛЕ_ДЛИНЫ_ИМЕНИ.начало,
                                                ПОЛЕ_ДЛИНЫ_ИМЕНИ.ширина);
        // A length that cannot be one would not move the read forward in step
        // with the records: the rest of the reply is not trusted.
        if (!длина_имени.есть_цифры || длина_имени.значение < 0) break;
        const int64_t папка =
            число_из_части(ответ, начало + ПОЛЕ_ПАПКИ.начало, ПОЛЕ_ПАПКИ.ширина);
        const int64_t размер =
            число_из_части(ответ, начало + ПОЛЕ_РАЗМЕРА.начало, ПОЛЕ_РАЗМЕРА.ширина);
        const int64_t время =
            число_из_части(ответ, начало + ПОЛЕ_ВРЕМЕНИ.начало, ПОЛЕ_ВРЕМЕНИ.ширина);
        const std::string имя =
            часть_текста(ответ, начало + ШАПКА_ЗАПИСИ, длина_имени.значение);
        if (поиск_ли == 1)
            добавить_запись_поиска(записи, имя, папка, размер, время);
        else
            добавить_запись(записи, имя, папка, размер, время);
        ++прочитано;
        начало += ШАПКА_ЗАПИСИ + длина_имени.значение;
    }
    return прочитано;
}

int64_t разобрать_список(const std::string& ответ, Записи& записи) {
    записи.clear();
    const int64_t прочитано = прочитать_записи(ответ, записи, 0);
    if (прочитано >= 0) return прочитано;
    записи.clear();
    return 0;
}

void добавить_запись(Записи& записи, const std::string& имя, int64_t папка, int64_t размер,
                     int64_t время) {
    const bool это_папка = папка == 1;
    const std::string размер_текстом = размер_в_текст(размер);
    записи.push_back(Запись{
        .имя = имя,
        .заголовок_строки = обрезать(имя, 33),
        .заголовок_панели = обрезать(имя, 26),
        .строка_подробностей = это_папка ? дата_файла(время)
                                         : размер_текстом + РАЗДЕЛИТЕЛЬ + дата_файла(время),
        .строка_панели = это_папка ? "папка" : размер_текстом,
        .папка = папка,
        .размер = размер,
        .время = время,
        .вид = вид_файла(имя, папка),
    });
}

void добавить_запись_поиска(Записи& записи, const std::string& путь, int64_t папка,
                            int64_t размер, int64_t время) {
    const bool это_папка = папка == 1;
    const std::string имя = имя_из_пути(путь);
    const std::string где = "/" + папка_выше(путь);
    const std::string размер_текстом = размер_в_текст(размер);
    записи.push_back(Запись{
        .имя = путь,
        .заголовок_строки = обрезать(имя, 33),
        .заголовок_панели = обрезать(имя, 26),
        .строка_подробностей = это_папка ? обрезать(где, 40)
                                         : обрезать(где, 28) + РАЗДЕЛИТЕЛЬ + размер_текстом,
        .строка_панели = это_папка ? "папка" : размер_текстом,
        .папка = папка,
        .размер = размер,
        .время = время,
        .вид = вид_файла(имя, папка),
    });
}

// --- field readers ------------------------------------------------------------

int64_t число_поля(const std::string& json, const std::string& путь) {
    const auto итог = зоу::зоу_целое(json, путь);
    return итог.успех ? итог.значение : 0;
}

std::string текст_поля(const std::string& json, const std::string& путь) {
    auto итог = зоу::зоу_текст(json, путь);
    return итог.успех ? std::move(итог.значение) : std::string();
}

int64_t число_из_части(const std::string& текст, int64_t начало, int64_t ширина) {
    return прочитать_поле(текст, начало, ширина).значение;
}

// --- kinds and formatters -----------------------------------------------------

namespace {

// The name's last ending, from its last ".", lowered; "" when it has none.
// Every ending tested below is one "." and letters, so a name ends with one
// of them exactly when this is that ending. Trailing dots and spaces do not
// count: Windows drops them when it saves the file, and desktops that open
// "evil.desktop." or "evil.sh " still run it.
std::string окончание(const std::string& имя) {
    const size_t конец = имя.find_last_not_of(". ");
    if (конец == std::string::npos) return "";
    const size_t точка = имя.rfind('.', конец);
    if (точка == std::string::npos) return "";
    return в_нижнем(имя.substr(точка, конец + 1 - точка));
}

bool программа(const std::string& конец) {
    // The last six are launchers and shortcuts that desktops run when opened.
    static const std::string концы[] = {
        ".sh",  ".command", ".app", ".exe", ".bat", ".cmd",      ".ps1",    ".msi",
        ".dmg", ".pkg",     ".jar", ".run", ".appimage", ".deb", ".rpm",    ".scr",
        ".desktop", ".kdelnk", ".lnk", ".jnlp", ".inetloc", ".fileloc"};
    for (const std::string& программы : концы)
        if (конец == программы) return true;
    return false;
}

bool архив(const std::string& конец) {
    return конец == ".zip" || конец == ".apk" || конец == ".bin" || конец == ".vsix";
}

}  // namespace

Вид_записи вид_файла(const std::string& имя, int64_t папка) {
    if (папка == 1) return Вид_записи::папка;
    const std::string конец = окончание(имя);
    if (программа(конец)) return Вид_записи::программа;
    if (архив(конец)) return Вид_записи::архив;
    return Вид_записи::файл;
}

bool опасное_имя(const std::string& имя) { return программа(окончание(имя)); }

std::string размер_в_текст(int64_t байты) {
    if (байты < 1024) return std::to_string(байты) + " Б";
    static const char* const единицы[] = {" КБ", " МБ", " ГБ", " ТБ"};
    int сдвиг = 10;
    int номер = 0;
    while (номер < 3 && байты >= (int64_t{1} << (сдвиг + 10))) {
        сдвиг += 10;
        ++номер;
    }
    // floor(байты × 10 / 2^сдвиг) without forming байты × 10, which would
    // overflow for sizes near the top of the range.
    const int64_t целые = байты >> сдвиг;
    const int64_t остаток = байты & ((int64_t{1} << сдвиг) - 1);
    return десятичное(целые * 10 + ((остаток * 10) >> сдвиг)) + единицы[номер];
}

std::string десятичное(int64_t десятые) {
    // The sign is written once, in front: -15 tenths read "-1,5".
    const bool минус = десятые < 0;
    const uint64_t модуль =
        минус ? 0 - static_cast<uint64_t>(десятые) : static_cast<uint64_t>(десятые);
    return (минус ? "-" : "") + std::to_string(модуль / 10) + "," + std::to_string(модуль % 10);
}

std::string дата_файла(int64_t секунды) {
    const время::ДатаВремя д =
        время::время_из_юникса_со_смещением(секунды, время::смещение_москвы());
    std::string текст;
    текст.reserve(16);
    текст += время::дополнить_нулём(д.день);
    текст += '.';
    текст += время::дополнить_нулём(д.месяц);
    текст += '.';
    текст += std::to_string(д.год);
    текст += ' ';
    текст += время::дополнить_нулём(д.час);
    текст += ':';
    текст += время::дополнить_нулём(д.минута);
    return текст;
}
