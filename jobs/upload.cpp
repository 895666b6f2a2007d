// Uploads of dropped files; see upload.h.
//
// The job script has three lines: a path that is no longer a regular file
// (a dropped folder, a file gone since the drop) ends the job at once with
// the word "dir"; otherwise curl PUTs the file's bytes to the remote path,
// which travels percent-encoded in the query; last the status word goes into
// the slot's status file. The reply body is not read, the status says it
// all, so it is not kept either: a server that answers without end fills no
// disk. An upload cut short ends in "000", the word of a lost connection.
#include "jobs/upload.h"

#include "jobs/address.h"
#include "jobs/data_folder.h"
#include "jobs/outcome.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "toolkit/text.h"

namespace {

bool как_есть(unsigned char байт) {
    return (байт >= '0' && байт <= '9') || (байт >= 'A' && байт <= 'Z') ||
           (байт >= 'a' && байт <= 'z') || байт == '-' || байт == '.' || байт == '_' ||
           байт == '/';
}

// The end of a save of an edit. Only 201 is a success, and it clears the
// unsaved mark only when the text was not changed again while it ran, nor
// another file opened in the editor.
Итог_приёма принять_сохранение(Состояние& с, const Итог_задания& итог) {
    с.идёт_сохранение = false;
    if (const auto общий = принять_общий_итог(с, Вид_задания::сохранение, итог.слово))
        return *общий;
    if (итог.слово != Слово_итога::создано) {
        сказать(с, "Не сохранилось (код " + итог.код + ")");
        return {};
    }
    if (с.открытие_сохранения == с.открытий_правки && с.счёт_правок == с.правка_сохранения)
        с.изменено = false;
    сказать(с, "Сохранено: " + обрезать(с.загружаемое, 40));
    if (с.экран == Экран::обзор) return {Шаг_итога::обновить_папку, ""};
    return {};
}

}  // namespace

std::string кодировать_параметр(const std::string& текст) {
    static const char ЦИФРЫ[] = "0123456789ABCDEF";
    std::string итог;
    итог.reserve(текст.size());
    for (const char знак : текст) {
        const auto байт = static_cast<unsigned char>(знак);
        if (как_есть(байт)) {
            итог += знак;
        } else {
            итог += '%';
            итог += ЦИФРЫ[байт >> 4];
            итог += ЦИФРЫ[байт & 0x0F];
        }
    }
    return итог;
}

std::string скрипт_выгрузки(const Состояние& состояние, const std::string& локальный_путь,
                            const std::string& удалённый_путь) {
    const std::string итог = в_кавычках(путь_слота(Слот::выгрузка, "done"));
    const std::string итог_tmp = в_кавычках(путь_слота(Слот::выгрузка, "done") + ".tmp");
    const std::string адрес =
        основа_адреса(состояние) + "/api/загрузить?путь=" + кодировать_параметр(удалённый_путь);
    return "if [ ! -f " + в_кавычках(локальный_путь) + " ]; then echo dir > " + итог_tmp +
           "; mv " + итог_tmp + " " + итог + "; exit 0; fi\n" +
           строка_curl("-m 7200 -H @" + в_кавычках(путь_заголовка()) + " -X PUT -T " +
                           в_кавычках(локальный_путь) + " ",
                       адрес, "/dev/null", "/dev/null", 0) +
           строка_итога(Слот::выгрузка);
}

void выгрузить(Состояние& с, const std::string& локальный_путь) {
    if (с.идёт_загрузка) {
        сказать(с, "Уже идёт загрузка — дождись конца");
        return;
    }
    const std::string имя = имя_из_пути(локальный_путь);
    if (!начать_задание(с, Слот::выгрузка, скрипт_выгрузки(с, локальный_путь, путь_внутри(с, имя)),
                        "Не удалось начать загрузку"))
        return;
    с.идёт_загрузка = true;
    с.идёт_сохранение = false;
    с.загружаемое = имя;
    сказать(с, "Загружаю «" + обрезать(имя, 30) + "» на сервер…");
}

std::optional<Итог_приёма> принять_выгрузку(Состояние& с) {
    const std::optional<Итог_задания> конец = закончилось(с, с.идёт_загрузка, Слот::выгрузка);
    if (!конец) return std::nullopt;
    const Итог_задания& итог = *конец;
    if (с.идёт_сохранение) return принять_сохранение(с, итог);
    if (const auto общий = принять_общий_итог(с, Вид_задания::выгрузка, итог.слово)) return общий;
    switch (итог.слово) {
        case Слово_итога::создано:
            сказать(с, "Загружено: " + обрезать(с.загружаемое, 40));
            // The same folder again: a search shown is run again, the page kept.
            return Итог_приёма{Шаг_итога::обновить_папку, ""};
        case Слово_итога::уже_есть:
            сказать(с, "Такой файл уже есть на сервере");
            break;
        case Слово_итога::папка:
            сказать(с, "Папки пока не загружаем — перетащи файл");
            break;
        case Слово_итога::больше_предела:
            сказать(с, "Файл больше 2 ГБ — сервер не принимает");
            break;
        case Слово_итога::идёт:
        case Слово_итога::готово:
        case Слово_итога::нет_связи:
        case Слово_итога::токен_не_принят:
        case Слово_итога::слишком_большой:
        case Слово_итога::неверный_запрос:
        case Слово_итога::не_найдено:
        case Слово_итога::не_текст:
        case Слово_итога::нет_открывателя:
        case Слово_итога::иной_код:
            сказать(с, "Не удалось загрузить (код " + итог.код + ")");
            break;
    }
    return Итог_приёма{};
}
