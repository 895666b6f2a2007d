// The cost of one busy frame on the software renderer: about 80 short
// texts (80 here), fills and rounded rectangles, the way the browser screen draws ten
// rows with names and details, the header, the toolbar, the selection and
// the server panels, and the status bar. Run with and without the cache of
// rendered texts:
//   SDL_VIDEODRIVER=dummy build-win/bench_frame
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/main_loop.h"
#include "toolkit/draw.h"

namespace {

void нарисовать_занятый_экран(Холст& х, const Состояние& с) {
    залить(х, Ц_ФОН, 0, 0, 600, 600);
    залить(х, Ц_ПАНЕЛЬ2, 0, 0, 600, 40);
    писать(х, х.шрифт_крупный, "Проводник Ундры", 14, 9, Ц_ТЕКСТ);
    писать_справа(х, х.шрифт_мелкий, "files.example.org", 586, 14, Ц_ТИХИЙ);
    писать(х, х.шрифт_мелкий, "Сортировка: по имени", 200, 14, Ц_ТИХИЙ);
    писать_справа(х, х.шрифт_мелкий, "1 204 записи", 372, 48, Ц_ТИХИЙ);
    залить(х, Ц_ПАНЕЛЬ, 0, 40, 380, 56);
    писать(х, х.шрифт, "/проекты/отчёты/2024", 14, 48, Ц_ТЕКСТ);
    const char* кнопки[] = {"Назад", "Вперёд", "Вверх", "Папка", "Поиск"};
    for (int i = 0; i < 5; i++) кнопка(х, с, кнопки[i], 14 + i * 72, 70, 66, 22, i == 4);
    for (int ряд = 0; ряд < 10; ряд++) {
        const int64_t y = 96 + ряд * 38;
        if (ряд == 3) залить(х, Ц_ПАНЕЛЬ, 0, y, 380, 38);
        залить(х, Ц_ПАНЕЛЬ, 0, y + 37, 380, 1);
        залить_скругл(х, ряд % 3 == 0 ? Ц_ПАПКА : Ц_ТИХИЙ, 12, y + 9, 20, 20, 3);
        писать(х, х.шрифт, "документ_" + std::to_string(ряд) + ".pdf", 42, y + 3, Ц_ТЕКСТ);
        писать(х, х.шрифт_мелкий, "12,5 КБ · 03.05.2024 14:0" + std::to_string(ряд), 42, y + 21,
               Ц_ТИХИЙ);
        писать_справа(х, х.шрифт_мелкий, std::to_string(ряд * 17) + " МБ", 372, y + 3, Ц_ТИХИЙ);
        писать_справа(х, х.шрифт_мелкий, "rw-r--r--", 372, y + 21, Ц_ТИХИЙ);
    }
    залить(х, Ц_ПАНЕЛЬ, 380, 40, 220, 460);
    рамка(х, Ц_ЛИНИЯ, 380, 40, 220, 460);
    const char* сведения[] = {"Узел",   "Система", "Ядро",   "Память", "Диск",   "Процессор",
                              "Нагрузка", "Работает", "Подкачка", "Ядер", "Файлов", "Свободно"};
    for (int i = 0; i < 12; i++) {
        const int64_t y = 50 + i * 30;
        писать(х, х.шрифт_мелкий, сведения[i], 392, y, Ц_ТИХИЙ);
        писать_справа(х, х.шрифт_мелкий, std::to_string(i * 113) + " ГБ", 588, y, Ц_ТЕКСТ);
        залить_скругл(х, Ц_ФОН, 392, y + 16, 196, 8, 4);
        залить_скругл(х, i % 4 == 3 ? Ц_ЖЁЛТЫЙ : Ц_ЗЕЛЁНЫЙ, 392, y + 16, 40 + i * 12, 8, 4);
    }
    for (int i = 0; i < 4; i++) кнопка(х, с, "Скачать", 392 + (i % 2) * 100, 420 + (i / 2) * 30, 94, 26, 0);
    залить(х, Ц_ПАНЕЛЬ2, 0, 570, 600, 30);
    писать(х, х.шрифт_мелкий, "250 из 1 204 записей · страница 1 из 5", 14, 578, Ц_ТИХИЙ);
    писать_по_центру(х, х.шрифт_мелкий, "Загружаю…", 300, 520, Ц_ТИХИЙ);
}

void кадр(benchmark::State& замер, bool с_кэшем) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    Холст холст;
    if (!открыть_холст(холст)) {
        замер.SkipWithError("no window");
        return;
    }
    if (!с_кэшем) освободить_кэш_текстов(холст);
    Состояние с;
    с.мышь_x = 100;
    с.мышь_y = 80;
    for (auto _ : замер) {
        нарисовать_занятый_экран(холст, с);
        SDL_RenderPresent(холст.рендерер);
    }
    замер.counters["texts_cached"] = double(текстов_в_кэше(холст));
    закрыть_холст(холст);
}

void BM_busy_frame_fresh_texts(benchmark::State& замер) { кадр(замер, false); }
void BM_busy_frame_cached_texts(benchmark::State& замер) { кадр(замер, true); }
BENCHMARK(BM_busy_frame_fresh_texts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_busy_frame_cached_texts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
