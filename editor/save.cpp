// Saving edits; see save.h.
//
// The save file is копия_правки + ".save". It is rewritten whole for every
// save: the text goes into ".save.tmp", which is flushed to the disk and then
// renamed over ".save"; any failure on the way removes the ".tmp" file and
// stops the save before anything is sent.
#include "editor/save.h"

#include "editor/buffer.h"
#include "jobs/address.h"
#include "jobs/data_folder.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "jobs/upload.h"
#include "toolkit/text.h"

std::string текст_правки(const Тексты& строки, int64_t crlf) {
    const std::string конец = crlf == 1 ? "\r\n" : "\n";
    std::string текст;
    for (size_t i = 0; i < строки.size(); ++i) {
        if (i > 0) текст += конец;
        текст += строки[i];
    }
    return текст;
}

std::string скрипт_сохранения(const Состояние& состояние, const std::string& файл) {
    // As an upload's: the reply is not read, and a cut save is no save.
    return строка_curl("-m 600 -H @'" + для_оболочки(путь_заголовка()) + "' -X PUT -T '" +
                           для_оболочки(файл) + "' ",
                       основа_адреса(состояние) + "/api/загрузить?перезаписать=1&путь=" +
                           кодировать_параметр(состояние.путь_правки),
                       "/dev/null", "/dev/null", 0) +
           строка_итога(Слот::выгрузка);
}

bool сохранить_правку(Состояние& с, const Тексты& строки) {
    if (с.идёт_загрузка) {
        сказать(с, "Идёт другая загрузка — подожди");
        return false;
    }
    const std::string файл = с.копия_правки + ".save";
    if (!записать_файл_целиком(файл, текст_правки(строки, с.возврат_каретки), true)) {
        сказать(с, "Не сохранилось: файл правки не записался на этом компьютере");
        return false;
    }
    if (!начать_задание(с, Слот::выгрузка, скрипт_сохранения(с, файл),
                        "Не удалось начать сохранение"))
        return false;
    с.идёт_загрузка = true;
    с.идёт_сохранение = true;
    с.загружаемое = с.имя_правки;
    с.правка_сохранения = с.счёт_правок;
    с.открытие_сохранения = с.открытий_правки;
    сказать(с, "Сохраняю «" + обрезать(с.имя_правки, 30) + "»…");
    return true;
}

int64_t довести_сохранение(Состояние& с, Тексты& строки) {
    if (с.после_сохранения == После_сохранения::ничего || с.идёт_сохранение) return 0;
    const После_сохранения после = с.после_сохранения;
    с.после_сохранения = После_сохранения::ничего;
    // Only a confirmed save of the latest text lets the edits go: after any
    // other word, or an edit made while the save ran, the editor stays with
    // them, and the acceptor has said why.
    if (с.экран != Экран::правка || с.изменено || с.открытие_сохранения != с.открытий_правки) return 0;
    if (после == После_сохранения::выйти) return 1;
    закрыть_редактор(с, строки);
    return 0;
}
