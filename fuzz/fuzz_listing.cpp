// libFuzzer target for the two listing readers. The input's first byte picks
// the reader: 0 compact in listing form, 1 compact in search form (the rest
// follows the "СПИСОК1" marker, so every input reaches the records), any
// other the JSON reader on the rest as it is. Beyond "no fault, no hang":
// one record per entry, as many as the reader says, its kind matching its
// folder flag; a compact reply never yields more records than its length
// has room for; and the single-pass JSON reader gives exactly what looking
// every field up by its own path gives (compared while the reply is small
// enough for the slow way to stay quick).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/state.h"
#include "replies/json_path.h"
#include "replies/listing.h"

namespace {

void проверить(bool условие, const char* что) {
    if (условие) return;
    std::fprintf(stderr, "нарушено: %s\n", что);
    std::abort();
}

void по_путям(const std::string& ответ, Записи& з) {
    const auto размер = зоу::зоу_размер(ответ, "записи");
    if (!размер.успех) return;
    for (int64_t i = 0; i < размер.значение && i < 1000; ++i) {
        const std::string п = "записи." + std::to_string(i) + ".";
        const auto папка = зоу::зоу_логическое(ответ, п + "папка");
        добавить_запись(з, текст_поля(ответ, п + "имя"), папка.успех && папка.значение ? 1 : 0,
                        число_поля(ответ, п + "размер"), число_поля(ответ, п + "изменён"));
    }
}

void проверить_записи(const Записи& з, int64_t прочитано) {
    проверить(з.size() == static_cast<size_t>(прочитано), "one record an entry");
    for (const Запись& е : з) {
        проверить(е.вид >= Вид_записи::файл && е.вид <= Вид_записи::архив, "kind 0..3");
        проверить((е.вид == Вид_записи::папка) == (е.папка == 1), "kind 1 only for flag 1");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* данные, size_t размер) {
    if (размер == 0) return 0;
    const std::string остаток(reinterpret_cast<const char*>(данные) + 1, размер - 1);
    Записи з{Запись{}};
    if (данные[0] < 2) {
        const std::string ответ = "СПИСОК1" + остаток;
        const int64_t прочитано = разобрать_компактный(ответ, з, данные[0]);
        проверить_записи(з, прочитано);
        const int64_t места = (static_cast<int64_t>(ответ.size()) - 33) / 28;  // marker + 20 ≥ 33
        проверить(прочитано <= места, "no more records than 28-byte headers fit");
        (void)число_из_части(ответ, 13, 10);
        return 0;
    }
    const int64_t прочитано = разобрать_список(остаток, з);
    проверить_записи(з, прочитано);
    проверить(прочитано <= 1000, "at most 1000 JSON entries");
    if (остаток.size() <= 1024) {
        Записи з_путей;
        по_путям(остаток, з_путей);
        проверить(з == з_путей, "same entries as the path lookups");
    }
    // The formatters over every number the reply could carry.
    if (остаток.size() >= 8) {
        uint64_t биты = 0;
        for (int i = 0; i < 8; ++i) биты = (биты << 8) | static_cast<uint8_t>(остаток[i]);
        const int64_t число = static_cast<int64_t>(биты);
        (void)размер_в_текст(число);
        (void)десятичное(число);
        (void)дата_файла(число);
    }
    return 0;
}
