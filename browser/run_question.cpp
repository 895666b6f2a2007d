// The run question; see run_question.h.
//
// `вопрос` holds the remote path of the program and `размер_вопроса` its
// listed size, both set when its row was opened; the question may come up
// while another download runs, whose total must stay its own. Either download button
// empties `вопрос` whether or not the download could start, so the question
// never outlives its answer.
#include "browser/run_question.h"

#include "browser/folder.h"
#include "jobs/download.h"
#include "toolkit/draw.h"
#include "toolkit/text.h"

namespace {

void ответить(Состояние& с, Цель_скачивания цель) {
    скачать(с, с.вопрос, имя_из_пути(с.вопрос), с.размер_вопроса, цель);
    с.вопрос = "";
}

}  // namespace

void событие_вопроса(Состояние& с, const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) {
        if (e.key.keysym.sym == SDLK_ESCAPE) с.вопрос = "";
        return;
    }
    if (e.type != SDL_MOUSEBUTTONDOWN) return;
    const int64_t x = e.button.x;
    const int64_t y = e.button.y;
    if (в_области(x, y, ОБЛ_ВОПРОС_ЗАПУСТИТЬ)) ответить(с, Цель_скачивания::открыть);
    else if (в_области(x, y, ОБЛ_ВОПРОС_СКАЧАТЬ)) ответить(с, Цель_скачивания::сохранить);
    else if (в_области(x, y, ОБЛ_ВОПРОС_ОТМЕНА)) с.вопрос = "";
    // Anywhere else the question stays.
}

void нарисовать_вопрос(Холст& холст, const Состояние& с) {
    затемнить(холст);
    залить_скругл(холст, Ц_ПАНЕЛЬ, 70, 190, 460, 210, 12);
    рамка(холст, Ц_ЖЁЛТЫЙ, 70, 190, 460, 210);
    писать(холст, холст.шрифт_крупный, "Запустить программу?", 94, 208, Ц_ТЕКСТ);
    писать(холст, холст.шрифт, обрезать(имя_из_пути(с.вопрос), 40), 94, 244, Ц_ЖЁЛТЫЙ);
    писать(холст, холст.шрифт_мелкий, "Файл придёт с сервера и откроется на этом компьютере.", 94,
           276, Ц_ТИХИЙ);
    писать(холст, холст.шрифт_мелкий, "Запускай только то, чему доверяешь.", 94, 294, Ц_ТИХИЙ);
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Скачать и запустить", ОБЛ_ВОПРОС_ЗАПУСТИТЬ, 1);
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Только скачать", ОБЛ_ВОПРОС_СКАЧАТЬ, 0);
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Отмена", ОБЛ_ВОПРОС_ОТМЕНА, 0);
}
