// Edits kept for later; see kept.h.
//
// The note is written after the text, both flushed to the disk, so a note on
// disk always points at a whole ".save" file. A value holding a line feed
// cannot stand on its line of the note (it would shift the lines and send a
// later save elsewhere): such edits are still written to their ".save" file,
// but nothing offers them back.
#include "editor/kept.h"

#include <cstdio>

#include "browser/dialogs.h"
#include "browser/folder.h"
#include "editor/buffer.h"
#include "editor/save.h"
#include "jobs/data_folder.h"
#include "toolkit/area.h"
#include "toolkit/text.h"

namespace {

// Kept edits are offered only to the server they were made on.
bool тот_же_адрес(const std::string& а, const std::string& б) {
    return обрезать_края(а) == обрезать_края(б);
}

void забыть_отложенные() { std::remove(путь_отложенных().c_str()); }

void вернуть_правки(Состояние& с, Тексты& строки) {
    Отложенные_правки правки;
    std::string текст;
    const bool есть = прочитать_отложенные(правки) && прочитать_файл(правки.копия + ".save", текст);
    забыть_отложенные();
    if (!есть) {
        сказать(с, "Не удалось открыть сохранённые правки");
        return;
    }
    с.путь_правки = правки.путь;
    с.имя_правки = правки.имя;
    показать_текст(с, строки, текст, правки.crlf, правки.копия);
    // Still not on the server: the editor shows them as unsaved edits.
    с.изменено = true;
    с.счёт_правок = 1;
}

}  // namespace

std::string путь_отложенных() { return папка_данных() + "/несохранённое.txt"; }

bool прочитать_отложенные(Отложенные_правки& правки) {
    std::string текст;
    if (!прочитать_файл(путь_отложенных(), текст)) return false;
    std::string* поля[] = {&правки.адрес, &правки.путь, &правки.имя, &правки.копия};
    size_t начало = 0;
    for (std::string* поле : поля) {
        const size_t конец = текст.find('\n', начало);
        if (конец == std::string::npos) return false;
        *поле = текст.substr(начало, конец - начало);
        начало = конец + 1;
    }
    const std::string флаг = текст.substr(начало);
    if (флаг != "0\n" && флаг != "1\n") return false;
    правки.crlf = флаг == "1\n" ? 1 : 0;
    return !правки.копия.empty();
}

std::string показ_сохранения(const std::string& копия) {
    return "~/.undra-проводник/кэш/" + имя_из_пути(копия) + ".save";
}

bool отложить_правки(Состояние& с, const Тексты& строки) {
    подготовить_папки();
    if (!записать_файл_целиком(с.копия_правки + ".save", текст_правки(строки, с.возврат_каретки),
                               true))
        return false;
    с.заметка_входа = показ_сохранения(с.копия_правки);
    for (const std::string* поле : {&с.адрес, &с.путь_правки, &с.имя_правки, &с.копия_правки})
        if (поле->find('\n') != std::string::npos) return false;
    return записать_файл_целиком(путь_отложенных(),
                                 с.адрес + "\n" + с.путь_правки + "\n" + с.имя_правки + "\n" +
                                     с.копия_правки + "\n" + std::to_string(с.возврат_каретки) +
                                     "\n",
                                 true);
}

void уберечь_правки_при_выходе(Состояние& с, Тексты& строки) {
    if (с.экран != Экран::вход || строки.empty()) return;
    if (с.изменено) отложить_правки(с, строки);
    очистить_тексты(строки);
    с.изменено = false;
    с.после_сохранения = После_сохранения::ничего;
    с.вопрос_выхода = false;
}

void предложить_правки(Состояние& с) {
    Отложенные_правки правки;
    if (с.диалог != Диалог::нет || !с.вопрос.empty() || !прочитать_отложенные(правки)) return;
    if (!тот_же_адрес(правки.адрес, с.адрес)) return;
    const std::string где = показ_сохранения(правки.копия);
    открыть_диалог(с, Диалог::возврат, правки.путь, где);
    сказать(с, "Несохранённые правки лежат в " + где);
}

void событие_вопроса_возврата(Состояние& с, const SDL_Event& e, Тексты& строки) {
    const bool нажатие = e.type == SDL_MOUSEBUTTONDOWN;
    const int64_t x = нажатие ? e.button.x : -1;
    const int64_t y = нажатие ? e.button.y : -1;
    const SDL_Keycode код = e.type == SDL_KEYDOWN ? e.key.keysym.sym : SDLK_UNKNOWN;
    // The login screen's note goes only with an answer: a logout before it
    // (the token refused again) still shows where the edits lie.
    if (код == SDLK_RETURN || в_области(x, y, ОБЛ_ДИАЛОГ_ДА)) {
        закрыть_диалог(с);
        с.заметка_входа = "";
        вернуть_правки(с, строки);
    } else if (код == SDLK_ESCAPE || в_области(x, y, ОБЛ_ДИАЛОГ_ОТМЕНА)) {
        const std::string где = с.текст_диалога;
        закрыть_диалог(с);
        с.заметка_входа = "";
        забыть_отложенные();
        сказать(с, "Правки остались в " + где);
    }
}
