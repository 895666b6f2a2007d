// The current folder and its history; see folder.h.
//
// The stacks are plain texts so the state record stays a flat set of fields.
// Only the back stack is capped: the forward stack only ever receives what a
// step back took from the back stack, so it cannot outgrow it.
#include "browser/folder.h"

#include "app/state.h"
#include "jobs/requests.h"
#include "replies/listing.h"
#include "toolkit/text.h"

namespace {

constexpr size_t ПРЕДЕЛ_СТЕКА = 4000;  // a stack this long is cut …
constexpr size_t ОСТАТОК_СТЕКА = 2000; // … at the first line end from here

}  // namespace

// --- stacks -------------------------------------------------------------------

int64_t начало_верха(const std::string& стек) {
    if (стек.size() < 2) return 0;
    // The last byte is the top entry's own LF, so the scan starts before it.
    int64_t i = static_cast<int64_t>(стек.size()) - 2;
    while (i >= 0 && стек[static_cast<size_t>(i)] != '\n') --i;
    return i + 1;
}

std::string верх_стека(const std::string& стек) {
    if (стек.empty()) return "";
    const size_t начало = static_cast<size_t>(начало_верха(стек));
    size_t конец = стек.size();
    if (стек.back() == '\n') --конец;
    if (конец < начало) return "";
    return стек.substr(начало, конец - начало);
}

std::string без_верха(const std::string& стек) {
    if (стек.empty()) return "";
    return стек.substr(0, static_cast<size_t>(начало_верха(стек)));
}

std::string укоротить_стек(const std::string& стек) {
    if (стек.size() < ПРЕДЕЛ_СТЕКА) return стек;
    const size_t перевод = стек.find('\n', ОСТАТОК_СТЕКА);
    if (перевод == std::string::npos) return "";
    return стек.substr(перевод + 1);
}

// --- navigation ---------------------------------------------------------------

void перейти_без_истории(Состояние& состояние, const std::string& путь) {
    // The same folder is a reload, another page, another sort order or a
    // search: the caller has already set page, total and query for it.
    if (путь != состояние.папка) {
        состояние.папка = путь;
        состояние.страница = 0;
        состояние.всего_записей = 0;
        состояние.поиск = "";
    }
    состояние.выбрано = -1;
    состояние.прокрутка = 0;
    // Whatever this load is for, a row meant for an earlier one is not.
    состояние.выбрать_путь = "";
    состояние.выбрать_строку = -1;
    состояние.вид_списка = false;
    состояние.поиск_обрезан = false;
    состояние.ошибка_списка = "";
    const std::string заголовок =
        состояние.поиск.empty()
            ? "/" + состояние.папка
            : "Поиск «" + состояние.поиск + "» в /" + состояние.папка;
    состояние.заголовок_папки = обрезать(заголовок, 34);
    состояние.строка_статуса = строка_связи(состояние);
    состояние.перерисовать = true;
    запросить_список(состояние);
}

void перейти(Состояние& состояние, const std::string& путь) {
    if (путь != состояние.папка) {
        состояние.история_назад =
            укоротить_стек(состояние.история_назад + состояние.папка + "\n");
        состояние.история_вперёд = "";
    }
    перейти_без_истории(состояние, путь);
}

void шаг_назад(Состояние& состояние) {
    if (состояние.история_назад.empty()) return;
    const std::string цель = верх_стека(состояние.история_назад);
    состояние.история_назад = без_верха(состояние.история_назад);
    состояние.история_вперёд += состояние.папка + "\n";
    перейти_без_истории(состояние, цель);
}

void шаг_вперёд(Состояние& состояние) {
    if (состояние.история_вперёд.empty()) return;
    const std::string цель = верх_стека(состояние.история_вперёд);
    состояние.история_вперёд = без_верха(состояние.история_вперёд);
    состояние.история_назад =
        укоротить_стек(состояние.история_назад + состояние.папка + "\n");
    перейти_без_истории(состояние, цель);
}

void сбросить_историю(Состояние& состояние) {
    состояние.история_назад = "";
    состояние.история_вперёд = "";
}
