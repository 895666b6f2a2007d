// Status messages and emptying a shared list; see state.h.
#include "app/state.h"

#include "toolkit/text.h"

void сказать(Состояние& состояние, const std::string& текст) {
    состояние.сообщение = обрезать(текст, 80);
    состояние.кадр_сообщения = состояние.кадр;
    состояние.перерисовать = true;
}

void очистить_тексты(Тексты& список) { список.clear(); }

