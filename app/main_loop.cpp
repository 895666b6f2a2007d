// Start-up, the frame loop and shut-down.
//
// The loop is single-threaded and never waits on anything but its 33 ms
// sleep. Within a frame the order is fixed: all events first, then the
// acceptors of the background jobs, then message expiry, then drawing, so a
// drawn frame always shows the state after all of its events and replies.
#include "app/main_loop.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/connection.h"
#include "app/fonts.h"
#include "app/input.h"
#include "app/login_screen.h"
#include "browser/actions.h"
#include "browser/dialogs.h"
#include "browser/folder.h"
#include "browser/info_panel.h"
#include "browser/input.h"
#include "browser/list_view.h"
#include "browser/run_question.h"
#include "browser/selection.h"
#include "editor/buffer.h"
#include "editor/kept.h"
#include "editor/save.h"
#include "editor/view.h"
#include "jobs/cache.h"
#include "jobs/data_folder.h"
#include "jobs/download.h"
#include "jobs/instance.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "jobs/upload.h"
#include "replies/listing.h"
#include "replies/server_history.h"
#include "replies/server_info.h"
#include "toolkit/draw.h"

// --- start-up and shut-down -------------------------------------------------

int64_t масштаб_вывода(int64_t ширина_вывода) {
    const int64_t масштаб = ширина_вывода / 600;
    return масштаб < 1 ? 1 : масштаб;
}

void подготовить_холст(Холст& холст, SDL_Renderer* рендерер) {
    холст.рендерер = рендерер;
    // The translucent dimming behind dialogs and questions relies on blending.
    SDL_SetRenderDrawBlendMode(рендерер, SDL_BLENDMODE_BLEND);

    int ширина = 0;
    int высота = 0;
    SDL_GetRendererOutputSize(рендерер, &ширина, &высота);
    холст.масштаб = масштаб_вывода(ширина);
    // Only above 1: at a fractional scale the window stays unscaled rather
    // than blurred.
    if (холст.масштаб > 1) SDL_RenderSetLogicalSize(рендерер, 600, 600);

    const int м = int(холст.масштаб);
    const std::string путь = путь_шрифта();
    холст.шрифт_моно = TTF_OpenFont(путь_моно().c_str(), 13 * м);
    int w = 0;
    int h = 0;
    // A font that failed to open measures 0, and the editor has a default for
    // a step below 1.
    if (холст.шрифт_моно == nullptr || TTF_SizeUTF8(холст.шрифт_моно, std::string(40, 'M').c_str(),
                                                     &w, &h) != 0)
        w = 0;
    холст.шаг_моно = int64_t(w) * 1000 / 40 / холст.масштаб;
    холст.шрифт = TTF_OpenFont(путь.c_str(), 15 * м);
    холст.шрифт_мелкий = TTF_OpenFont(путь.c_str(), 12 * м);
    холст.шрифт_крупный = TTF_OpenFont(путь.c_str(), 19 * м);
}

namespace {

volatile std::sig_atomic_t сигнал_выхода = 0;

void при_сигнале(int) { сигнал_выхода = 1; }

}  // namespace

void перехватить_сигналы() {
    struct sigaction действие {};
    действие.sa_handler = при_сигнале;
    sigemptyset(&действие.sa_mask);
    sigaction(SIGTERM, &действие, nullptr);
    sigaction(SIGINT, &действие, nullptr);
}

bool открыть_холст(Холст& холст) {
    // SDL would turn SIGTERM and SIGINT into the SDL_QUIT of a closed window,
    // which asks about unsaved edits; a stop must not wait for an answer.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    перехватить_сигналы();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    // With no display SDL falls back to its offscreen driver, and the
    // window would be seen by nobody until killed: that driver counts only
    // when asked for by name. (The tests' dummy driver never is a fallback.)
    const char* драйвер = SDL_GetCurrentVideoDriver();
    const char* заказан = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (драйвер != nullptr && std::strcmp(драйвер, "offscreen") == 0 &&
        (заказан == nullptr || std::strstr(заказан, "offscreen") == nullptr)) {
        std::fputs("Проводник Ундры: нужен дисплей (X11 или Wayland), а его нет: "
                   "запусти клиент в графическом сеансе или задай DISPLAY\n",
                   stderr);
        return false;
    }
    TTF_Init();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Only matters when SDL ends up with its software renderer: its window
    // surface then goes to the screen directly (MIT-SHM on X11) instead of
    // through a second, OpenGL renderer, which under a software OpenGL costs
    // more than the whole idle loop. An environment setting still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* окно = SDL_CreateWindow("Проводник Ундры", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 600, 600,
                                        SDL_WINDOW_ALLOW_HIGHDPI);
    if (окно == nullptr) return false;
    SDL_Renderer* рендерер = SDL_CreateRenderer(окно, -1, 0);
    if (рендерер == nullptr) {
        SDL_DestroyWindow(окно);
        return false;
    }
    подготовить_холст(холст, рендерер);
    включить_кэш_текстов(холст);
    // The screens paint every pixel of every frame they draw; until the first
    // one has, the window shows the background rather than whatever the
    // backend left in it.
    цвет(холст, Ц_ФОН);
    SDL_RenderClear(рендерер);
    return true;
}

void закрыть_холст(Холст& холст) {
    освободить_кэш_текстов(холст);
    for (TTF_Font** шрифт : {&холст.шрифт, &холст.шрифт_мелкий, &холст.шрифт_крупный,
                              &холст.шрифт_моно}) {
        if (*шрифт != nullptr) TTF_CloseFont(*шрифт);
        *шрифт = nullptr;
    }
    if (холст.рендерер != nullptr) {
        SDL_Window* окно = SDL_RenderGetWindow(холст.рендерер);
        SDL_DestroyRenderer(холст.рендерер);
        if (окно != nullptr) SDL_DestroyWindow(окно);
        холст.рендерер = nullptr;
    }
    TTF_Quit();
    SDL_Quit();
}

void восстановить_вход(Состояние& состояние) {
    std::string настройки;
    // A missing or unreadable settings file is no error: an empty login.
    if (прочитать_файл(путь_настроек(), настройки)) {
        состояние.адрес = значение_ключа(настройки, "адрес");
        состояние.токен = значение_ключа(настройки, "токен");
    }
    if (!состояние.адрес.empty() && !состояние.токен.empty()) {
        состояние.экран = Экран::обзор;
        состояние.подключение = false;
        подготовить_папки();
        // The saved connection resumes on the root, whose listing is
        // requested at once; the settings are not written back.
        подготовить_показ(состояние);
        перейти_без_истории(состояние, "");
        сбросить_историю(состояние);
        запросить_инфо(состояние);
        предложить_правки(состояние);
    } else {
        состояние.поле_входа = состояние.адрес.empty() ? Поле_входа::адрес : Поле_входа::токен;
        Отложенные_правки правки;
        if (прочитать_отложенные(правки)) состояние.заметка_входа = показ_сохранения(правки.копия);
    }
    // What earlier runs left in the cache: unfinished transfers, old files.
    прибрать_кэш(состояние);
}

// --- one frame --------------------------------------------------------------

void исполнить_итог(Состояние& с, Тексты& строки_правки, const std::optional<Итог_приёма>& итог) {
    if (!итог) return;
    switch (итог->шаг) {
        case Шаг_итога::нет:
            return;
        case Шаг_итога::выйти:
            выйти_из_сервера(с, итог->текст);
            return;
        case Шаг_итога::на_вход:
            вернуться_на_вход(с, итог->текст);
            return;
        case Шаг_итога::в_редактор:
            открыть_редактор(с, строки_правки, итог->текст);
            return;
        case Шаг_итога::обновить_папку:
            перейти(с, с.папка);
            return;
    }
}

void довести_скачивание(Состояние& с, Тексты& строки_правки) {
    const std::optional<Итог_приёма> итог = принять_файл(с);
    if (!итог) return;
    исполнить_итог(с, строки_правки, итог);
    // A download is what fills the cache; the file just fetched is kept.
    прибрать_кэш(с);
}

bool пора_рисовать(const Состояние& с) {
    if (с.перерисовать) return true;
    if (с.экран != Экран::правка && с.кадр % 15 == 0) return true;  // keeps the login caret blinking
    return (с.идёт_скачивание || с.идёт_загрузка) && с.кадр % 3 == 0;
}

bool пора_обновить_инфо(const Состояние& с) {
    return !с.ждём_инфо && с.кадр - с.кадр_инфо > 150 && !с.подключение && с.экран == Экран::обзор;
}

bool пора_спросить_историю(const Состояние& с, const std::optional<Сведения>& сведения) {
    return сведения && сведения->есть_история && !с.история_запрошена;
}

namespace {

// Step 2. Every event asks for a redraw and goes through the input routing.
int64_t разобрать_события(Холст& холст, Состояние& с, Записи& записи, Тексты& строки_правки) {
    int64_t выход = 0;
    SDL_Event событие_sdl;
    while (SDL_PollEvent(&событие_sdl) != 0) {
        с.перерисовать = true;
        // A quit is remembered; the rest of the queue is still handled.
        if (событие(холст, с, событие_sdl, записи, строки_правки) == 1)
            выход = 1;
        // The loop owns a dropped path; the routing copies what it keeps.
        if (событие_sdl.type == SDL_DROPFILE || событие_sdl.type == SDL_DROPTEXT)
            SDL_free(событие_sdl.drop.file);
    }
    return выход;
}

// Step 3 on the browser and editor screens. Each acceptor's step is taken
// before the next acceptor runs.
void опросить_задачи(Состояние& с, Записи& записи,
                     Тексты& строки_правки, std::optional<Сведения>& сведения) {
    if (с.ждём_список && с.кадр % 3 == 0)
        исполнить_итог(с, строки_правки, принять_список(с, записи));
    выбрать_ожидаемую(с, записи);
    сверить_отметки(с, записи);
    if (с.ждём_инфо && с.кадр % 3 == 0)
        исполнить_итог(с, строки_правки, принять_инфо(с, сведения));
    // запросить_инфо stamps кадр_инфо, so the next request goes out 151
    // frames after this one started, whatever the reply time.
    if (пора_обновить_инфо(с)) запросить_инфо(с);
    if (с.ждём_истории && с.кадр % 3 == 0) исполнить_итог(с, строки_правки, принять_историю(с));
    if (пора_спросить_историю(с, сведения)) запросить_историю(с);
    // Transfers and actions end every frame; each returns at once while idle.
    довести_скачивание(с, строки_правки);
    исполнить_итог(с, строки_правки, принять_выгрузку(с));
    исполнить_итог(с, строки_правки, принять_серию(с));
    исполнить_итог(с, строки_правки, принять_действие(с));

    // An old message goes, but never while a transfer runs; once both are
    // over, on the first frame that checks.
    if (!с.идёт_скачивание && !с.идёт_загрузка && !с.сообщение.empty() &&
        с.кадр - с.кадр_сообщения > 180) {
        с.сообщение = "";
        с.перерисовать = true;
    }
}

// Step 5. The target is never cleared: each screen's routines together paint
// all of the 600 × 600 square, question and dialog last.
void нарисовать_кадр(Холст& холст, Состояние& с, Записи& записи, Тексты& строки_правки,
                     const std::optional<Сведения>& сведения) {
    с.перерисовать = false;
    if (с.экран == Экран::вход) {
        нарисовать_вход(холст, с);
    } else if (с.экран == Экран::правка) {
        нарисовать_правку(холст, с, строки_правки);
        нарисовать_статус(холст, с);
        if (с.диалог != Диалог::нет) нарисовать_диалог(холст, с);
    } else {
        нарисовать_список(холст, с, записи);
        нарисовать_выбранное(холст, с, записи);
        нарисовать_инфо(холст, с, сведения);
        нарисовать_шапку(холст, с);
        нарисовать_статус(холст, с);
        if (!с.вопрос.empty()) нарисовать_вопрос(холст, с);
        if (с.диалог != Диалог::нет) нарисовать_диалог(холст, с);
    }
    SDL_RenderPresent(холст.рендерер);
}

}  // namespace

int64_t шаг_кадра(Холст& холст, Состояние& с, Записи& записи,
                  Тексты& строки_правки, std::optional<Сведения>& сведения) {
    // A stop (logout, shutdown) ends the program at once; unsaved edits go
    // to their ".save" file first, and the next start offers them back.
    if (сигнал_выхода != 0) {
        сигнал_выхода = 0;
        if (с.экран == Экран::правка && с.изменено) отложить_правки(с, строки_правки);
        return 1;
    }
    с.кадр += 1;
    int64_t выход = разобрать_события(холст, с, записи, строки_правки);
    const bool на_входе = с.экран == Экран::вход;
    if (!на_входе) {
        const bool было_подключение = с.подключение;
        опросить_задачи(с, записи, строки_правки, сведения);
        // The first listing confirmed a login.
        if (было_подключение && !с.подключение && с.экран == Экран::обзор) предложить_правки(с);
        if (довести_сохранение(с, строки_правки) == 1) выход = 1;
    }
    // A logout from the editor leaves its lines behind.
    уберечь_правки_при_выходе(с, строки_правки);
    // The next login starts with an empty server panel.
    if (на_входе) сведения.reset();
    if (пора_рисовать(с))
        нарисовать_кадр(холст, с, записи, строки_правки, сведения);
    return выход;
}

// --- the program ------------------------------------------------------------

int главная() {
    Холст холст;
    if (!открыть_холст(холст)) {
        закрыть_холст(холст);
        return 1;
    }
    Состояние состояние;
    Записи записи;
    Тексты строки_правки;
    std::optional<Сведения> сведения;
    восстановить_вход(состояние);
    SDL_StartTextInput();

    while (шаг_кадра(холст, состояние, записи, строки_правки, сведения) ==
           0)
        SDL_Delay(33);

    SDL_StopTextInput();
    // Jobs still running would outlive the window for up to two hours.
    остановить_все_задания();
    освободить_папку_задач();
    закрыть_холст(холст);
    return 0;
}
