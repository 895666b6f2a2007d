// A busy browser screen for the frame benchmarks, drawn by the browser's own
// routines in the frame loop's order (app/main_loop.cpp, no question and no
// dialog).
//
// Included by bench/frame.cpp and bench/editor.cpp; nothing here runs alone.
// The screen: page 2 of 5 of a folder two levels down, rows 120 to 129
// shown, row 124 selected and row 126 under the mouse, a download running
// (so the stripe moves), the server panel filled. The one thing not to miss:
// `нарисовать` draws but does not present, so the caller decides what a
// frame is — with SDL_RenderPresent, as the program does, or without it.
#pragma once

#include <string>

#include "app/main_loop.h"
#include "app/state.h"
#include "browser/info_panel.h"
#include "browser/list_view.h"
#include "replies/listing.h"
#include "replies/server_info.h"

struct Экран_обзора {
    Состояние с;
    Записи записи;
    std::optional<Сведения> сведения;

    Экран_обзора() {
        с.экран = Экран::обзор;
        с.вид_списка = true;
        с.папка = "проекты/отчёты";
        с.заголовок_папки = "/проекты/отчёты";
        с.имя_сервера = "files.example.org";
        с.история_назад = "проекты\n";
        с.страница = 1;
        с.всего_записей = 1204;
        с.прокрутка = 120;
        с.выбрано = 124;
        с.мышь_x = 200;
        с.мышь_y = область_строки(6).y + 10;
        с.идёт_скачивание = true;
        с.сообщение = "Скачиваю годовой_отчёт_2024.pdf…";
        for (int64_t i = 0; i < ЗАПИСЕЙ_НА_СТРАНИЦЕ; ++i) {
            const int64_t папка = i < 20 ? 1 : 0;
            добавить_запись(записи,
                            (папка == 1 ? "раздел_" : "документ_квартальный_") +
                                std::to_string(250 + i) + (папка == 1 ? "" : ".pdf"),
                            папка, 4096 + i * 104729, 1714730000 + i * 3600);
        }
        сведения = Сведения{"files.example.org", "Debian GNU/Linux 12 (bookworm)",
                    "ядро 6.1.0-18-cloud-amd64", "75%", "занято 5,7 ГБ",
                    "свободно 1,9 ГБ из 7,6 ГБ", "80%", "занято 372,6 ГБ",
                    "свободно 93,1 ГБ из 465,7 ГБ", "Intel(R) Xeon(R) CPU E5-268…",
                    "4 ядра", "нагрузка 0.52 · 0.48 · 0.40", "1 д 1 ч",
                    "подкачка 512,0 МБ из 1,0 ГБ", 6144000000, 8192000000, 400107862016,
                    500107862016};
    }

    // One frame's drawing, the frame counter stepped first as шаг_кадра does.
    void нарисовать(Холст& холст) {
        с.кадр += 1;
        нарисовать_список(холст, с, записи);
        нарисовать_выбранное(холст, с, записи);
        нарисовать_инфо(холст, с, сведения);
        нарисовать_шапку(холст, с);
        нарисовать_статус(холст, с);
    }
};
