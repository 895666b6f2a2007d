// libFuzzer target for the transfer conditions the server reads from a
// request's head: the fuzzed bytes are a Range value over a file of a
// fuzzed size, and an If-Range and an If-Match value over a fuzzed file.
//
// A part must lie inside the file and be non-empty; "the whole file" is
// exactly the file; a file's own ETag, given alone, in a list or as the
// If-Range, always matches, and its weak form never does; no value
// matches a missing file; the HTTP date is the C library's.
#include "server/conditions.h"

#include "fuzz/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* данные, size_t размер) {
    Чтец ч{данные, размер};
    int64_t длина_файла = ч.полное() & 0x7fffffffffffffff;
    struct stat о {};
    о.st_ino = static_cast<ino_t>(ч.полное());
    о.st_size = static_cast<off_t>(длина_файла);
    о.st_mtim.tv_sec = static_cast<time_t>(ч.полное() & 0xffffffffff);
    о.st_mtim.tv_nsec = static_cast<long>(static_cast<uint64_t>(ч.полное()) % 1000000000);
    // The date against the C library's, for every second of years 1000..9999
    // (strftime does not pad a shorter year to four digits).
    const uint64_t С_1000_ГОДА = 30610224000, ДО_10000_ГОДА = 253402300800;
    time_t когда = static_cast<time_t>(static_cast<uint64_t>(ч.полное()) %
                                       (С_1000_ГОДА + ДО_10000_ГОДА)) -
                   static_cast<time_t>(С_1000_ГОДА);
    std::string_view текст(reinterpret_cast<const char*>(ч.данные), ч.размер);

    сервер::Кусок к = сервер::разобрать_диапазон(текст, длина_файла);
    switch (к.вид) {
        case сервер::Вид_куска::весь:
            требовать(к.начало == 0 && к.длина == длина_файла);
            break;
        case сервер::Вид_куска::кусок:
            требовать(к.начало >= 0 && к.длина >= 1 && к.начало <= длина_файла - к.длина);
            break;
        case сервер::Вид_куска::вне_файла:
            break;
    }

    const std::string метка = сервер::метка_файла(о);
    сервер::тот_же_файл(текст, о, 0);
    сервер::совпадает_метка(текст, &о);
    требовать(!сервер::совпадает_метка(текст, nullptr));
    требовать(сервер::совпадает_метка(метка, &о));
    требовать(сервер::совпадает_метка("\"x\", W/" + метка + " ," + метка, &о));
    требовать(!сервер::совпадает_метка("W/" + метка, &о));
    требовать(сервер::тот_же_файл(метка, о, 0));

    struct tm т;
    char образец[64];
    gmtime_r(&когда, &т);
    std::strftime(образец, sizeof образец, "%a, %d %b %Y %H:%M:%S GMT", &т);
    требовать(сервер::дата_http(когда) == образец);
    return 0;
}
