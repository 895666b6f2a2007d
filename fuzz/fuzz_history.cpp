// libFuzzer target for the server's facts history reply. Beyond "no fault,
// no hang": a refused reply gives no samples and a sound one at most 720,
// their times strictly rising and no figure negative, and each sample's
// time is what looking it up by its own path gives (compared while the
// reply is small enough for the slow way to stay quick).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replies/json_path.h"
#include "replies/server_history.h"

namespace {

void проверить(bool условие, const char* что) {
    if (условие) return;
    std::fprintf(stderr, "нарушено: %s\n", что);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* данные, size_t размер) {
    const std::string ответ(reinterpret_cast<const char*>(данные), размер);
    const Разбор_истории р = разобрать_историю(ответ);
    if (!р.ошибка.empty()) {
        проверить(р.образцы.empty(), "a refused reply gives no samples");
        return 0;
    }
    проверить(р.образцы.size() <= 720, "at most 720 samples");
    for (size_t i = 0; i < р.образцы.size(); ++i) {
        const Образец_истории& о = р.образцы[i];
        проверить(о.время >= 0 && о.нагрузка >= 0 && о.память >= 0 && о.диск >= 0,
                  "no figure negative");
        if (i > 0) проверить(о.время > р.образцы[i - 1].время, "times rise");
        if (ответ.size() < 4096) {
            const auto время = зоу::зоу_целое(ответ, "образцы." + std::to_string(i) + ".время");
            проверить(время.успех && время.значение == о.время, "the time at its own path");
        }
    }
    return 0;
}
