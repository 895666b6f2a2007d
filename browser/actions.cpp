// Server actions; see actions.h.
//
// The job script: curl POSTs to "/api/" + action with an empty body, the
// path and the optional parameter as query values, the reply (at most
// ПРЕДЕЛ_ДЕЙСТВИЯ bytes) into задача5.out and its errors into задача5.err;
// then the status word goes into the slot's status file. A 200 is a success whatever the body says; any
// other code is explained by the reply's "ошибка" field when it has one.
#include "browser/actions.h"

#include "browser/folder.h"
#include "jobs/address.h"
#include "jobs/data_folder.h"
#include "jobs/outcome.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "replies/listing.h"

std::string скрипт_действия(const Состояние& состояние, const std::string& действие,
                            const std::string& путь, const std::string& имя_параметра,
                            const std::string& значение) {
    std::string параметры = "-m 120 -H @'" + для_оболочки(путь_заголовка()) +
                            "' -X POST -G --data-urlencode 'путь=" + для_оболочки(путь) + "' ";
    if (!имя_параметра.empty())
        параметры += "--data-urlencode '" + для_оболочки(имя_параметра) + "=" + для_оболочки(значение) +
                     "' ";
    return строка_curl(параметры, основа_адреса(состояние) + "/api/" + действие,
                       путь_слота(Слот::действие, "out"), путь_слота(Слот::действие, "err"),
                       ПРЕДЕЛ_ДЕЙСТВИЯ) +
           строка_итога(Слот::действие);
}

void запустить_действие(Состояние& с, const std::string& действие, const std::string& путь,
                        const std::string& имя_параметра, const std::string& значение,
                        const std::string& сообщение) {
    if (с.идёт_действие) {
        сказать(с, "Подожди: предыдущее действие ещё выполняется");
        return;
    }
    if (!начать_задание(с, Слот::действие,
                        скрипт_действия(с, действие, путь, имя_параметра, значение),
                        "Не удалось отправить запрос"))
        return;
    с.идёт_действие = true;
    с.итог_действия = сообщение;
    сказать(с, "Выполняю…");
}

std::string причина_неудачи(const Итог_задания& итог) {
    if (итог.слово == Слово_итога::нет_связи) return "нет связи с сервером";
    if (итог.слово == Слово_итога::слишком_большой) return СЛИШКОМ_БОЛЬШОЙ;
    const std::string причина = текст_поля(прочитать_ответ(Слот::действие, ПРЕДЕЛ_ДЕЙСТВИЯ).текст, "ошибка");
    return причина.empty() ? "код " + итог.код : причина;
}

std::optional<Итог_приёма> принять_действие(Состояние& с) {
    // A series over marked entries takes its own replies (browser/selection.h).
    if (!с.серия.действие.empty()) return std::nullopt;
    const std::optional<Итог_задания> конец = закончилось(с, с.идёт_действие, Слот::действие);
    if (!конец) return std::nullopt;
    const Итог_задания& итог = *конец;
    const std::string новый_путь = с.путь_после_действия;
    с.путь_после_действия = "";
    if (const auto общий = принять_общий_итог(с, Вид_задания::действие, итог.слово)) return общий;
    // Only a 200 is a success; any other word shows the server's reason.
    if (итог.слово == Слово_итога::готово) {
        сказать(с, с.итог_действия);
        // The same folder: a reload that leaves the history alone; the new
        // or renamed entry is selected once it is listed.
        перейти(с, с.папка);
        с.выбрать_путь = новый_путь;
        запросить_инфо(с);
        return Итог_приёма{};
    }
    сказать(с, "Не получилось: " + причина_неудачи(итог));
    return Итог_приёма{};
}
