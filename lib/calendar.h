// The calendar module `время`: Unix seconds to and from a proleptic
// Gregorian calendar record, fixed offsets, weekdays, Russian names, fixed
// text forms and a strict parser for "ГГГГ-ММ-ДД[ ЧЧ:ММ:СС[Z]]".
//
// The client shows file times through время_из_юникса_со_смещением with
// смещение_москвы and pads with дополнить_нулём; the rest is the library's
// public surface. It knows nothing of the application and holds no state.
// A record carries no time zone: it is the wall clock of whatever offset was
// applied before the conversion. Every day has 86400 seconds; the year is
// astronomical (year 0 exists and is leap).
#pragma once

#include <cstdint>
#include <string>

namespace время {

struct ДатаВремя {
    int64_t год = 1970;
    int64_t месяц = 1;
    int64_t день = 1;
    int64_t час = 0;
    int64_t минута = 0;
    int64_t секунда = 0;
};

// What the parser gives back: the record when успех, else the Russian message.
struct РазборДаты {
    bool успех = false;
    ДатаВремя дата;
    std::string ошибка;
};

// --- arithmetic ---------------------------------------------------------------
// floor(a ÷ b) for a positive divisor b.
int64_t время_деление_вниз(int64_t a, int64_t b);
// Decimal n, with a "0" in front for 0..9 ("07", "00", "12", "2024").
std::string дополнить_нулём(int64_t n);
// Gregorian leap rule; negative years follow it too (0 and −4 are leap).
bool високосный_год(int64_t год);
// 28..31, or 0 for a month outside 1..12.
int64_t дней_в_месяце(int64_t год, int64_t месяц);

// --- conversions --------------------------------------------------------------
// The UTC record of Unix seconds t; any t, negative too.
ДатаВремя время_из_юникса(int64_t t);
// Unix seconds of a record; fields are taken as they are, not validated.
int64_t юникс_из_времени(const ДатаВремя& дата);
// The record of t shifted by an offset in minutes (positive east of Greenwich).
ДатаВремя время_из_юникса_со_смещением(int64_t t, int64_t смещение_минут);
// Moscow's fixed offset, UTC+3 without daylight saving: 180 minutes.
int64_t смещение_москвы();
// The current system time as a UTC record, and shifted to Moscow.
ДатаВремя сейчас();
ДатаВремя сейчас_в_москве();

// --- days ---------------------------------------------------------------------
// 1 Monday … 7 Sunday.
int64_t день_недели(int64_t t);
// Whole days from a to b, rounded toward minus infinity.
int64_t дней_между(int64_t a, int64_t b);
// t plus n days of 86400 seconds; n may be negative.
int64_t прибавить_дни(int64_t t, int64_t n);

// --- names: "" for a number outside the range -------------------------------
std::string название_дня_недели(int64_t номер);     // 1..7, "понедельник" …
std::string название_месяца(int64_t номер);         // 1..12, "январь" …
std::string название_месяца_в_дате(int64_t номер);  // 1..12, "января" …

// --- text forms ---------------------------------------------------------------
std::string дата_время_в_текст(const ДатаВремя& дата);  // "2024-03-05 09:07:30"
std::string дата_в_текст(const ДатаВремя& дата);        // "2024-03-05", year unpadded
std::string время_в_текст(const ДатаВремя& дата);       // "09:07:30"
std::string дата_по_русски(const ДатаВремя& дата);      // "5 марта 2024, 09:07"
std::string текущее_время_текст();                      // now, UTC, date-time form

// --- parsing ------------------------------------------------------------------
// The decimal value of count ASCII digits from byte from, or −1.
int64_t время_цифры(const std::string& текст, int64_t с, int64_t сколько);
// The byte (0..255) at the index, or −1 past the end.
int64_t время_знак(const std::string& текст, int64_t индекс);
// "ГГГГ-ММ-ДД", or with " ЧЧ:ММ:СС" / "TЧЧ:ММ:СС" and an optional "Z";
// the first failing check names the fault. No offset is ever applied.
РазборДаты разобрать_дату_время(const std::string& текст);

}  // namespace время
