// The calendar module `время`; see calendar.h. Conversions run over 400-year
// eras of 146097 days with years counted from 1 March, so that the leap day
// is the last day of its year and month lengths follow one formula.
//
// What a reader must not miss: every routine is total. Times and offsets are
// split into whole days and seconds of the day before they are combined, so
// no intermediate product overflows for any 64-bit input; the inverse
// conversion takes unvalidated fields and computes in 128 bits, giving the
// true result whenever it fits in 64 bits.
#include "lib/calendar.h"

#include <ctime>

namespace время {

namespace {

constexpr int64_t СЕКУНД_В_ДНЕ = 86400;
constexpr int64_t ДНЕЙ_В_ЭРЕ = 146097;
// Days from 0000-03-01 to 1970-01-01.
constexpr int64_t ОТ_НУЛЕВОГО_МАРТА = 719468;

// t mod 86400 in 0..86399, without forming floor(t ÷ 86400) × 86400, which
// leaves the 64-bit range for t near its minimum.
int64_t секунды_дня(int64_t t) {
    const int64_t остаток = t % СЕКУНД_В_ДНЕ;
    return остаток < 0 ? остаток + СЕКУНД_В_ДНЕ : остаток;
}

// Civil date from a day number (days since 1970-01-01) and a second of the day.
ДатаВремя запись_из_дней(int64_t дни, int64_t секунда_дня) {
    ДатаВремя д;
    д.час = секунда_дня / 3600;
    д.минута = секунда_дня % 3600 / 60;
    д.секунда = секунда_дня % 60;

    const int64_t z = дни + ОТ_НУЛЕВОГО_МАРТА;
    const int64_t эра = время_деление_вниз(z, ДНЕЙ_В_ЭРЕ);
    const int64_t doe = z - эра * ДНЕЙ_В_ЭРЕ;  // 0..146096
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // 0..365
    const int64_t mp = (5 * doy + 2) / 153;  // 0 = March … 11 = February
    д.день = doy - (153 * mp + 2) / 5 + 1;
    д.месяц = mp < 10 ? mp + 3 : mp - 9;
    д.год = yoe + эра * 400 + (д.месяц <= 2 ? 1 : 0);
    return д;
}

using широкое = __int128;

широкое деление_вниз_широкое(широкое a, широкое b) {
    широкое q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

std::string число(int64_t n) { return std::to_string(n); }

}  // namespace

// --- arithmetic ---------------------------------------------------------------

int64_t время_деление_вниз(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

std::string дополнить_нулём(int64_t n) {
    // Only 0..9 get the zero: a negative number is not a digit to pad,
    // and "0-5" would read as nothing at all.
    if (n >= 0 && n < 10) return "0" + число(n);
    return число(n);
}

bool високосный_год(int64_t год) {
    if (год % 400 == 0) return true;
    if (год % 100 == 0) return false;
    return год % 4 == 0;
}

int64_t дней_в_месяце(int64_t год, int64_t месяц) {
    if (месяц < 1 || месяц > 12) return 0;
    if (месяц == 2) return високосный_год(год) ? 29 : 28;
    if (месяц == 4 || месяц == 6 || месяц == 9 || месяц == 11) return 30;
    return 31;
}

// --- conversions --------------------------------------------------------------

ДатаВремя время_из_юникса(int64_t t) {
    return запись_из_дней(время_деление_вниз(t, СЕКУНД_В_ДНЕ), секунды_дня(t));
}

int64_t юникс_из_времени(const ДатаВремя& дата) {
    const широкое y = широкое(дата.год) - (дата.месяц <= 2 ? 1 : 0);
    const широкое эра = деление_вниз_широкое(y, 400);
    const широкое yoe = y - эра * 400;
    const широкое mp = дата.месяц > 2 ? широкое(дата.месяц) - 3 : широкое(дата.месяц) + 9;
    const широкое doy = (153 * mp + 2) / 5 + дата.день - 1;
    const широкое doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const широкое дни = эра * ДНЕЙ_В_ЭРЕ + doe - ОТ_НУЛЕВОГО_МАРТА;
    const широкое итог = дни * СЕКУНД_В_ДНЕ + широкое(дата.час) * 3600 +
                         широкое(дата.минута) * 60 + дата.секунда;
    return static_cast<int64_t>(итог);  // modulo 2^64 when it does not fit
}

ДатаВремя время_из_юникса_со_смещением(int64_t t, int64_t смещение_минут) {
    // t + offset × 60, added as days and seconds so that neither the product
    // nor the sum can leave the 64-bit range.
    int64_t дни = время_деление_вниз(t, СЕКУНД_В_ДНЕ) + время_деление_вниз(смещение_минут, 1440);
    int64_t минуты = смещение_минут % 1440;
    if (минуты < 0) минуты += 1440;
    int64_t секунда = секунды_дня(t) + минуты * 60;
    if (секунда >= СЕКУНД_В_ДНЕ) {
        секунда -= СЕКУНД_В_ДНЕ;
        ++дни;
    }
    return запись_из_дней(дни, секунда);
}

int64_t смещение_москвы() { return 180; }

ДатаВремя сейчас() { return время_из_юникса(static_cast<int64_t>(std::time(nullptr))); }

ДатаВремя сейчас_в_москве() {
    return время_из_юникса_со_смещением(static_cast<int64_t>(std::time(nullptr)),
                                         смещение_москвы());
}

// --- days ---------------------------------------------------------------------

int64_t день_недели(int64_t t) {
    int64_t r = (время_деление_вниз(t, СЕКУНД_В_ДНЕ) + 3) % 7;  // 1970-01-01 was a Thursday
    if (r < 0) r += 7;
    return r + 1;
}

int64_t дней_между(int64_t a, int64_t b) {
    // floor((b − a) ÷ 86400) from the whole days and the seconds of the day of
    // each, since b − a itself may not fit in 64 bits.
    const int64_t дни = время_деление_вниз(b, СЕКУНД_В_ДНЕ) - время_деление_вниз(a, СЕКУНД_В_ДНЕ);
    return секунды_дня(b) < секунды_дня(a) ? дни - 1 : дни;
}

int64_t прибавить_дни(int64_t t, int64_t n) {
    // Wraps rather than overflows when the sum leaves the range of Unix seconds.
    return static_cast<int64_t>(static_cast<uint64_t>(t) +
                                static_cast<uint64_t>(n) * static_cast<uint64_t>(СЕКУНД_В_ДНЕ));
}

// --- names --------------------------------------------------------------------

namespace {

const char* const ДНИ_НЕДЕЛИ[] = {"понедельник", "вторник", "среда",      "четверг",
                                  "пятница",     "суббота", "воскресенье"};
const char* const МЕСЯЦЫ[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                              "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
const char* const МЕСЯЦЫ_В_ДАТЕ[] = {"января", "февраля",  "марта",   "апреля",
                                     "мая",    "июня",     "июля",    "августа",
                                     "сентября", "октября", "ноября", "декабря"};

template <size_t N>
std::string из_списка(const char* const (&список)[N], int64_t номер) {
    if (номер < 1 || номер > static_cast<int64_t>(N)) return "";
    return список[номер - 1];
}

}  // namespace

std::string название_дня_недели(int64_t номер) { return из_списка(ДНИ_НЕДЕЛИ, номер); }
std::string название_месяца(int64_t номер) { return из_списка(МЕСЯЦЫ, номер); }
std::string название_месяца_в_дате(int64_t номер) { return из_списка(МЕСЯЦЫ_В_ДАТЕ, номер); }

// --- text forms ---------------------------------------------------------------

std::string дата_в_текст(const ДатаВремя& дата) {
    return число(дата.год) + "-" + дополнить_нулём(дата.месяц) + "-" + дополнить_нулём(дата.день);
}

std::string время_в_текст(const ДатаВремя& дата) {
    return дополнить_нулём(дата.час) + ":" + дополнить_нулём(дата.минута) + ":" +
           дополнить_нулём(дата.секунда);
}

std::string дата_время_в_текст(const ДатаВремя& дата) {
    return дата_в_текст(дата) + " " + время_в_текст(дата);
}

std::string дата_по_русски(const ДатаВремя& дата) {
    return число(дата.день) + " " + название_месяца_в_дате(дата.месяц) + " " + число(дата.год) +
           ", " + дополнить_нулём(дата.час) + ":" + дополнить_нулём(дата.минута);
}

std::string текущее_время_текст() { return дата_время_в_текст(сейчас()); }

// --- parsing ------------------------------------------------------------------

int64_t время_цифры(const std::string& текст, int64_t с, int64_t сколько) {
    const auto длина = static_cast<int64_t>(текст.size());
    if (с < 0 || сколько < 0 || сколько > длина || с > длина - сколько) return -1;
    int64_t значение = 0;
    for (int64_t i = с; i < с + сколько; ++i) {
        const auto байт = static_cast<unsigned char>(текст[static_cast<size_t>(i)]);
        if (байт < '0' || байт > '9') return -1;
        const int64_t цифра = байт - '0';
        if (значение > (INT64_MAX - цифра) / 10) return -1;  // too many digits to hold
        значение = значение * 10 + цифра;
    }
    return значение;
}

int64_t время_знак(const std::string& текст, int64_t индекс) {
    if (индекс < 0 || индекс >= static_cast<int64_t>(текст.size())) return -1;
    return static_cast<unsigned char>(текст[static_cast<size_t>(индекс)]);
}

namespace {

РазборДаты отказ(const char* сообщение) {
    РазборДаты р;
    р.ошибка = сообщение;
    return р;
}

}  // namespace

РазборДаты разобрать_дату_время(const std::string& текст) {
    const auto длина = static_cast<int64_t>(текст.size());
    if (длина != 10 && длина != 19 && длина != 20)
        return отказ("дата должна выглядеть как ГГГГ-ММ-ДД или ГГГГ-ММ-ДД ЧЧ:ММ:СС");

    const int64_t год = время_цифры(текст, 0, 4);
    const int64_t месяц = время_цифры(текст, 5, 2);
    const int64_t день = время_цифры(текст, 8, 2);
    if (год < 0 || месяц < 0 || день < 0 || время_знак(текст, 4) != '-' ||
        время_знак(текст, 7) != '-')
        return отказ("дата должна выглядеть как ГГГГ-ММ-ДД");
    if (месяц < 1 || месяц > 12 || день < 1 || день > дней_в_месяце(год, месяц))
        return отказ("такой даты не существует");

    РазборДаты р;
    р.успех = true;
    р.дата = ДатаВремя{год, месяц, день, 0, 0, 0};
    if (длина == 10) return р;

    const int64_t между = время_знак(текст, 10);
    if (между != ' ' && между != 'T') return отказ("между датой и временем нужен пробел или буква T");

    const int64_t час = время_цифры(текст, 11, 2);
    const int64_t минута = время_цифры(текст, 14, 2);
    const int64_t секунда = время_цифры(текст, 17, 2);
    if (час < 0 || минута < 0 || секунда < 0 || время_знак(текст, 13) != ':' ||
        время_знак(текст, 16) != ':')
        return отказ("время должно выглядеть как ЧЧ:ММ:СС");
    if (длина == 20 && время_знак(текст, 19) != 'Z')
        return отказ("после секунд допускается только буква Z");
    if (час > 23 || минута > 59 || секунда > 59) return отказ("такого времени не существует");

    р.дата.час = час;
    р.дата.минута = минута;
    р.дата.секунда = секунда;
    return р;
}

}  // namespace время
