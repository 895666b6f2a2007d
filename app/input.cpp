// Input routing and the login screen's input; see input.h.
//
// The loop frees a dropped path after routing; a branch that keeps it copies it.
#include "app/input.h"

#include <string>

#include "app/connection.h"
#include "app/login_screen.h"
#include "browser/dialogs.h"
#include "browser/input.h"
#include "browser/run_question.h"
#include "editor/kept.h"
#include "editor/view.h"
#include "jobs/upload.h"
#include "toolkit/area.h"
#include "toolkit/clipboard.h"

namespace {

// The clipboard text into the focused field. A failed read comes back as an
// empty text, which still clears the red line through вставить_в_поле.
void вставить_из_буфера(Состояние& с) { вставить_в_поле(с, текст_из_буфера()); }

// Keypad Enter is not Return here; auto-repeats count as fresh presses.
void клавиша_входа(Состояние& с, const SDL_Keysym& ключ) {
    switch (ключ.sym) {
        case SDLK_TAB:  // Shift makes no difference
            фокус_входа(с, с.поле_входа == Поле_входа::адрес ? Поле_входа::токен : Поле_входа::адрес);
            break;
        case SDLK_RETURN:
            if (с.поле_входа == Поле_входа::адрес) фокус_входа(с, Поле_входа::токен);
            else подключиться(с);
            break;
        case SDLK_v:  // plain V arrives as typed text instead
            if (нажата_вставка(ключ.mod)) вставить_из_буфера(с);
            break;
        default:  // editing at the caret; Backspace and Delete leave the red line
            задать_поле_входа(с, после_клавиши(поле_в_фокусе(с), ключ.sym, нажата_вставка(ключ.mod)));
            break;
    }
}

// Any button clicks; the field labels and the rest of the card do nothing.
void щелчок_входа(Состояние& с, int64_t x, int64_t y) {
    if (в_области(x, y, ОБЛ_ПОЛЕ_АДРЕСА)) фокус_входа(с, Поле_входа::адрес);
    else if (в_области(x, y, ОБЛ_ПОЛЕ_ТОКЕНА)) фокус_входа(с, Поле_входа::токен);
    else if (в_области(x, y, ОБЛ_ПОДКЛЮЧИТЬСЯ)) подключиться(с);
}

// The login screen's branch: keys, typed text and clicks.
void событие_входа(Состояние& с, const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            клавиша_входа(с, e.key.keysym);
            break;
        case SDL_TEXTINPUT:
            вставить_в_поле(с, e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
            щелчок_входа(с, e.button.x, e.button.y);
            break;
        default:  // the wheel and dropped files do nothing here
            break;
    }
}

}  // namespace

int64_t событие(Холст& холст, Состояние& с, const SDL_Event& e, Записи& записи, Тексты& строки_правки) {
    // 1. Quit, on every screen and under any dialog; only unsaved edits in
    //    the editor are asked about first. A signal to stop never comes
    //    here (the frame loop takes it), so this is the user closing the
    //    window.
    if (e.type == SDL_QUIT) return закрыть_окно_с_вопросом(с);
    // 2. The only place the mouse position is recorded.
    if (e.type == SDL_MOUSEMOTION) {
        с.мышь_x = e.motion.x;
        с.мышь_y = e.motion.y;
        // A drag in the editor's text selects.
        if (с.экран == Экран::правка && с.диалог == Диалог::нет && с.вопрос.empty() &&
            (e.motion.state & SDL_BUTTON_LMASK) != 0)
            return событие_правки(холст, с, e, строки_правки);
        return 0;
    }
    // 3. The login screen.
    if (с.экран == Экран::вход) {
        событие_входа(с, e);
        return 0;
    }
    // 4. A dropped file, before the dialog rule so that a drop on a dialog or
    //    question is ignored rather than passed to it; in the editor too.
    if (e.type == SDL_DROPFILE) {
        if (с.вопрос.empty() && с.диалог == Диалог::нет && с.экран == Экран::обзор && e.drop.file != nullptr)
            выгрузить(с, e.drop.file);
        return 0;
    }
    // 5. An open dialog takes every event; kinds 7, the unsaved edits, and 8,
    //    edits kept from an earlier run, are the editor's own questions.
    if (с.диалог == Диалог::правки) return событие_вопроса_правки(с, e, строки_правки);
    if (с.диалог == Диалог::возврат) {
        событие_вопроса_возврата(с, e, строки_правки);
        return 0;
    }
    if (с.диалог != Диалог::нет) {
        событие_диалога(с, e, записи);
        return 0;
    }
    // 6. The run question takes every event.
    if (!с.вопрос.empty()) {
        событие_вопроса(с, e);
        return 0;
    }
    // 7. The editor; its result is returned.
    if (с.экран == Экран::правка) return событие_правки(холст, с, e, строки_правки);
    // 8. The browser; "Выйти" logs out without a message.
    if (событие_браузера(холст, с, e, записи) == Намерение_браузера::выйти) выйти_из_сервера(с, "");
    return 0;
}
