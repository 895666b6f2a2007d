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

Поле_текста поле_в_фокусе(const Состояние& состояние) {
    return Поле_текста{состояние.поле_входа == Поле_входа::адрес ? состояние.адрес : состояние.токен,
                       состояние.знаков_после_курсора, состояние.поле_выделено};
}

void задать_поле_входа(Состояние& состояние, const Поле_текста& поле) {
    (состояние.поле_входа == Поле_входа::адрес ? состояние.адрес : состояние.токен) = поле.текст;
    состояние.знаков_после_курсора = поле.после;
    состояние.поле_выделено = поле.выделено;
}

void фокус_входа(Состояние& состояние, Поле_входа поле) {
    состояние.поле_входа = поле;
    состояние.знаков_после_курсора = 0;
    состояние.поле_выделено = false;
}

void вставить_в_поле(Состояние& состояние, const std::string& текст) {
    задать_поле_входа(состояние, вставить_в_курсор(поле_в_фокусе(состояние), текст));
    состояние.ошибка_входа = "";
}

void подключиться(Состояние& состояние) {
    if (обрезать_края(состояние.адрес).empty()) {
        состояние.ошибка_входа = "Введи адрес сервера";
        фокус_входа(состояние, Поле_входа::адрес);
        return;
    }
    // curl takes an impossible port for a bad address and says so only in
    // its own words.
    if (const std::string ошибка = ошибка_адреса(состояние.адрес); !ошибка.empty()) {
        состояние.ошибка_входа = ошибка;
        состояние.поле_входа = Поле_входа::адрес;
        return;
    }
    if (обрезать_края(состояние.токен).empty()) {
        состояние.ошибка_входа = "Введи токен администратора";
        фокус_входа(состояние, Поле_входа::токен);
        return;
    }
    // A line break in the token would put header lines of its own into
    // every request.
    if (есть_управляющие(обрезать_края(состояние.токен))) {
        состояние.ошибка_входа = "В токене не должно быть переносов и служебных знаков";
        фокус_входа(состояние, Поле_входа::токен);
        return;
    }
    состояние.ошибка_входа = "";
    состояние.экран = Экран::обзор;
    состояние.подключение = true;
    состояние.нет_связи = false;
    сказать(состояние, "Подключаюсь…");
    состояние.ответ_инфо = "";
    состояние.инфо_на = "";
    состояние.инфо_устарело = false;
    состояние.история.clear();
    состояние.ждём_истории = false;
    состояние.история_запрошена = false;
    состояние.сдвиг_истории = 0;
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
    if (!состояние.ждём_список) {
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
    состояние.экран = Экран::вход;
    фокус_входа(состояние, Поле_входа::токен);
    состояние.ошибка_входа = сообщение;
    состояние.ответ_инфо = "";
    состояние.диалог = Диалог::нет;
    // A question asked before the logout must not greet the next login.
    состояние.вопрос = "";
    состояние.поиск = "";
    // A series over marked entries must not go on after the next login,
    // perhaps on another server, with the paths of this one.
    состояние.серия = Серия_действий{};
    состояние.отметки = Отметки{};
    состояние.ждём_список = false;
    состояние.ждём_инфо = false;
    состояние.ждём_истории = false;
    состояние.подключение = false;
}

void вернуться_на_вход(Состояние& состояние, const std::string& сообщение) {
    состояние.экран = Экран::вход;
    фокус_входа(состояние, Поле_входа::токен);
    состояние.ошибка_входа = сообщение;
    состояние.ждём_список = false;
    состояние.ждём_инфо = false;
    состояние.ждём_истории = false;
    состояние.подключение = false;
}
