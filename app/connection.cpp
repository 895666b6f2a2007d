// The connection to the server; see connection.h.
//
// The address and token stay exactly as typed: trimming here is only for the
// blank test, and the request layer trims where it uses them. Logging out
// deletes the saved settings and header files; going back to the login
// screen after a failed attempt touches no file and keeps the token, so the
// user can retry at once.
#include "app/connection.h"

#include "app/state.h"
#include "browser/folder.h"
#include "jobs/address.h"
#include "jobs/data_folder.h"
#include "jobs/requests.h"
#include "toolkit/text.h"

void вставить_в_поле(Состояние& состояние, const std::string& текст) {
    if (состояние.поле_входа == 0)
        состояние.адрес += текст;
    else
        состояние.токен += текст;
    состояние.ошибка_входа = "";
}

void подключиться(Состояние& состояние) {
    if (обрезать_края(состояние.адрес).empty()) {
        состояние.ошибка_входа = "Введи адрес сервера";
        состояние.поле_входа = 0;
        return;
    }
    // curl takes an impossible port for a bad address and says so only in
    // its own words.
    if (const std::string ошибка = ошибка_адреса(состояние.адрес); !ошибка.empty()) {
        состояние.ошибка_входа = ошибка;
        состояние.поле_входа = 0;
        return;
    }
    if (обрезать_края(состояние.токен).empty()) {
        состояние.ошибка_входа = "Введи токен администратора";
        состояние.поле_входа = 1;
        return;
    }
    // A line break in the token would put header lines of its own into
    // every request.
    if (есть_управляющие(обрезать_края(состояние.токен))) {
        состояние.ошибка_входа = "В токене не должно быть переносов и служебных знаков";
        состояние.поле_входа = 1;
        return;
    }
    состояние.ошибка_входа = "";
    состояние.экран = 1;
    состояние.подключение = 1;
    состояние.нет_связи = 0;
    сказать(состояние, "Подключаюсь…");
    состояние.ответ_инфо = "";
    состояние.инфо_на = "";
    состояние.инфо_устарело = 0;
    подготовить_папки();
    подготовить_показ(состояние);
    // A connection always opens on the root's first page, also when the root
    // was the folder shown before a logout (the same-folder rule of
    // перейти_без_истории would keep its page and total).
    состояние.страница = 0;
    состояние.всего_записей = 0;
    перейти_без_истории(состояние, "");
    // No listing job could start (curl missing): no reply will ever judge
    // this attempt, so end it now, on the login screen, with the reason.
    if (состояние.ждём_список == 0) {
        вернуться_на_вход(состояние, состояние.ошибка_списка);
        return;
    }
    сбросить_историю(состояние);
    запросить_инфо(состояние);
}

void подготовить_показ(Состояние& состояние) {
    std::string основа = основа_адреса(состояние);
    const size_t схема = основа.find("://");
    if (схема != std::string::npos) основа = основа.substr(схема + 3);
    состояние.имя_сервера = обрезать(основа, 24);
}

void выйти_из_сервера(Состояние& состояние, const std::string& сообщение) {
    забыть_токен();
    состояние.токен = "";
    состояние.экран = 0;
    состояние.поле_входа = 1;
    состояние.ошибка_входа = сообщение;
    состояние.ответ_инфо = "";
    состояние.диалог = 0;
    // A question asked before the logout must not greet the next login.
    состояние.вопрос = "";
    состояние.поиск = "";
    состояние.ждём_список = 0;
    состояние.ждём_инфо = 0;
    состояние.подключение = 0;
}

void вернуться_на_вход(Состояние& состояние, const std::string& сообщение) {
    состояние.экран = 0;
    состояние.поле_входа = 1;
    состояние.ошибка_входа = сообщение;
    состояние.ждём_список = 0;
    состояние.ждём_инфо = 0;
    состояние.подключение = 0;
}
