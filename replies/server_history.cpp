// The facts history; see server_history.h.
//
// The reply may hold 720 samples: reading every field by its path from the
// reply's start would scan it some three thousand times, so the array is
// walked once and each sample is read on its own small text.
#include "replies/server_history.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <ctime>

#include "jobs/slots.h"
#include "replies/json_path.h"
#include "replies/listing.h"

using namespace зоу;

namespace {

const char* const НЕ_РАЗОБРАН = "ответ не разобран";

// The sample of one element of "образцы"; false when a figure is missing,
// mistyped or negative.
bool прочитать_образец(const std::string& элемент, Образец_истории& о) {
    const Результат<int64_t> время = зоу_целое(элемент, "время");
    const Результат<double> нагрузка = зоу_дробное(элемент, "нагрузка");
    const Результат<int64_t> память = зоу_целое(элемент, "память");
    const Результат<int64_t> диск = зоу_целое(элемент, "диск");
    if (!время.успех || !нагрузка.успех || !память.успех || !диск.успех) return false;
    о = {время.значение, нагрузка.значение, память.значение, диск.значение};
    return о.время >= 0 && std::isfinite(о.нагрузка) && о.нагрузка >= 0 && о.память >= 0 &&
           о.диск >= 0;
}

void сказать_об_истории(Состояние& состояние, const std::string& причина) {
    сказать(состояние, "История сервера: " + причина);
}

}  // namespace

// --- the acceptor -------------------------------------------------------------

std::optional<Итог_приёма> принять_историю(Состояние& состояние) {
    const std::optional<Итог_задания> конец =
        закончилось(состояние, состояние.ждём_истории, Слот::история);
    if (!конец) return std::nullopt;
    const Итог_задания& итог = *конец;
    if (const auto общий = принять_общий_итог(состояние, Вид_задания::история, итог.слово))
        return общий;
    // No reply, or a server error: the facts polls go on filling the line.
    if (итог.слово != Слово_итога::готово) return Итог_приёма{};
    const Ответ_слота ответ = прочитать_ответ(Слот::история, ПРЕДЕЛ_ИСТОРИИ);
    if (ответ.слишком_большой) {
        сказать_об_истории(состояние, СЛИШКОМ_БОЛЬШОЙ);
        return Итог_приёма{};
    }
    Разбор_истории разбор = разобрать_историю(ответ.текст);
    if (!разбор.ошибка.empty()) {
        сказать_об_истории(состояние, разбор.ошибка);
        return Итог_приёма{};
    }
    if (разбор.образцы.empty()) return Итог_приёма{};
    // The history is asked for right after the first facts, so the few own
    // samples held are moments it covers too, on a clock that may differ:
    // they go. Own samples from here on are stamped on the server's clock,
    // so that they follow its history whatever the two clocks say.
    состояние.сдвиг_истории = разбор.образцы.back().время - std::time(nullptr);
    состояние.история.clear();
    for (const Образец_истории& о : разбор.образцы) добавить_образец(состояние.история, о);
    return Итог_приёма{};
}

Разбор_истории разобрать_историю(const std::string& ответ) {
    Разбор_истории р;
    const int64_t начало = зоу_найти_позицию(ответ, "образцы");
    if (!зоу_верен(ответ) || зоу_байт(ответ, начало) != '[' || !зоу_целое(ответ, "с").успех ||
        зоу_целое(ответ, "шаг").значение <= 0) {
        р.ошибка = НЕ_РАЗОБРАН;
        return р;
    }
    int64_t п = зоу_пропустить_пробелы(ответ, начало + 1);
    while (зоу_байт(ответ, п) != ']') {
        if (static_cast<int64_t>(р.образцы.size()) == ОБРАЗЦОВ_ИСТОРИИ) {
            р = {{}, "больше " + std::to_string(ОБРАЗЦОВ_ИСТОРИИ) + " образцов"};
            return р;
        }
        // The whole reply is well-formed, so every element ends and is
        // followed by "," or "]".
        const int64_t конец = зоу_конец_значения(ответ, п);
        Образец_истории о;
        if (!прочитать_образец(зоу_кусок(ответ, п, конец - п), о)) {
            р = {{}, НЕ_РАЗОБРАН};
            return р;
        }
        if (!р.образцы.empty() && о.время <= р.образцы.back().время) {
            р = {{}, "образцы не по порядку"};
            return р;
        }
        р.образцы.push_back(о);
        п = зоу_пропустить_пробелы(ответ, конец);
        if (зоу_байт(ответ, п) == ',') п = зоу_пропустить_пробелы(ответ, п + 1);
    }
    return р;
}

void добавить_образец(std::vector<Образец_истории>& история, const Образец_истории& образец) {
    if (!история.empty() && образец.время <= история.back().время) return;
    история.push_back(образец);
    const auto устаревшие = std::find_if(история.begin(), история.end(), [&](const auto& о) {
        return о.время > образец.время - ЧАС_ИСТОРИИ;
    });
    история.erase(история.begin(), устаревшие);
    if (static_cast<int64_t>(история.size()) > ОБРАЗЦОВ_ИСТОРИИ)
        история.erase(история.begin(), история.end() - ОБРАЗЦОВ_ИСТОРИИ);
    assert(std::is_sorted(история.begin(), история.end(),
                          [](const auto& a, const auto& b) { return a.время < b.время; }));
}

Образец_истории образец_сведений(const std::string& ответ, const Сведения& сведения,
                                 int64_t время) {
    // The load comes as the server wrote it, "0.52 · 0.48 · 0.40": its first
    // number is the last minute's.
    const std::string нагрузка = текст_поля(ответ, "нагрузка");
    double минута = 0;
    std::from_chars(нагрузка.data(), нагрузка.data() + нагрузка.size(), минута);
    if (!std::isfinite(минута) || минута < 0) минута = 0;
    return {время, минута, сведения.байт_памяти_занято, сведения.байт_диска_занято};
}
