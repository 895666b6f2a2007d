// libFuzzer target for the calendar module `время`: the strict date parser
// on fuzzed text, and the conversions and day arithmetic on fuzzed 64-bit
// times, offsets and unvalidated records.
//
// UBSan (built with -fno-sanitize-recover) turns any signed overflow into a
// finding, which is what holds the module to "every routine is total".
// Input layout: 8 bytes time, 8 bytes offset in minutes, 8 bytes a second
// time, 6 × 8 bytes a record, the rest the parser's text.
#include "lib/calendar.h"

#include "fuzz/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool в_пределах(const время::ДатаВремя& д) {
    return д.месяц >= 1 && д.месяц <= 12 && д.день >= 1 &&
           д.день <= время::дней_в_месяце(д.год, д.месяц) && д.час >= 0 && д.час <= 23 &&
           д.минута >= 0 && д.минута <= 59 && д.секунда >= 0 && д.секунда <= 59;
}

void проверить_разбор(const std::string& текст) {
    const время::РазборДаты р = время::разобрать_дату_время(текст);
    if (!р.успех) {
        const char* const сообщения[] = {
            "дата должна выглядеть как ГГГГ-ММ-ДД или ГГГГ-ММ-ДД ЧЧ:ММ:СС",
            "дата должна выглядеть как ГГГГ-ММ-ДД",
            "такой даты не существует",
            "между датой и временем нужен пробел или буква T",
            "время должно выглядеть как ЧЧ:ММ:СС",
            "после секунд допускается только буква Z",
            "такого времени не существует",
        };
        bool известно = false;
        for (const char* с : сообщения) известно = известно || р.ошибка == с;
        требовать(известно);
        return;
    }
    const время::ДатаВремя& д = р.дата;
    требовать(р.ошибка.empty() && в_пределах(д) && д.год >= 0 && д.год <= 9999);
    // The accepted text is the record written back, up to the separator and the "Z".
    char ждём[32];
    std::snprintf(ждём, sizeof ждём, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                  static_cast<long long>(д.год), static_cast<long long>(д.месяц),
                  static_cast<long long>(д.день), static_cast<long long>(д.час),
                  static_cast<long long>(д.минута), static_cast<long long>(д.секунда));
    std::string как_есть = текст;
    if (как_есть.size() == 10) как_есть += " 00:00:00";
    if (как_есть[10] == 'T') как_есть[10] = ' ';
    if (как_есть.size() == 20) как_есть.pop_back();
    требовать(как_есть == ждём);
    требовать(время::дата_время_в_текст(время::время_из_юникса(время::юникс_из_времени(д))) ==
              время::дата_время_в_текст(д));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* данные, size_t размер) {
    Чтец ч{данные, размер};
    const int64_t t = ч.полное();
    const int64_t смещение = ч.полное();
    const int64_t другое = ч.полное();
    const время::ДатаВремя запись{ч.полное(), ч.полное(), ч.полное(), ч.полное(), ч.полное(), ч.полное()};

    const время::ДатаВремя д = время::время_из_юникса(t);
    требовать(в_пределах(д));
    требовать(время::юникс_из_времени(д) == t);
    const int64_t день = время::день_недели(t);
    требовать(день >= 1 && день <= 7 && !время::название_дня_недели(день).empty());
    требовать(!время::название_месяца_в_дате(д.месяц).empty());
    требовать(в_пределах(время::время_из_юникса_со_смещением(t, смещение)));
    // Shifting by whole days moves the date only.
    const время::ДатаВремя сдвиг = время::время_из_юникса_со_смещением(t, (смещение % 1000000) * 1440);
    требовать(сдвиг.час == д.час && сдвиг.минута == д.минута && сдвиг.секунда == д.секунда);

    // floor(x) + floor(−x) is 0 for a whole number of days, else −1.
    const auto секунда_дня = [](int64_t x) { return ((x % 86400) + 86400) % 86400; };
    const int64_t туда_и_обратно = время::дней_между(t, другое) + время::дней_между(другое, t);
    требовать(туда_и_обратно == (секунда_дня(t) == секунда_дня(другое) ? 0 : -1));
    время::прибавить_дни(t, смещение);
    время::юникс_из_времени(запись);
    время::дата_по_русски(запись);
    время::дата_время_в_текст(запись);
    время::время_цифры(std::string(reinterpret_cast<const char*>(ч.данные), ч.размер), t % 64, смещение % 32);

    проверить_разбор(std::string(reinterpret_cast<const char*>(ч.данные), ч.размер));
    return 0;
}
