// The editor's cost on the software renderer with the real fonts, and a busy
// browser frame beside it for scale:
//
//   build-bench2/bench_editor            (dummy video driver unless
//                                          SDL_VIDEODRIVER says otherwise)
//
// Every case runs РАЗ repetitions of a single iteration each, so its
// "_median" row is the median of single keystrokes, wheel turns or frames
// rather than of averages. Cases:
//   открыть_файл          `открыть_редактор` on a 512 KB file of 10 000
//                         lines in the cache folder of a private HOME
//   знак_в_файле/место    one typed letter through `событие_правки`
//                         (SDL_TEXTINPUT), then the editor frame as the frame
//                         loop draws it: `нарисовать_правку`,
//                         `нарисовать_статус`, present; место 0, 1, 2 is the
//                         start, the middle and the end of that file
//   знак_в_строке/место   the same in a 512 KB file that is a single line
//   отмена_вставки        Ctrl+Z of a paste of that 512 KB text of 10 000
//                         lines at the end of that file, and the frame; the
//                         paste itself, before it, is not measured
//   колесо                one wheel turn down (three lines) and the frame
//   кадр_правки           the editor frame of that file with nothing changed,
//                         as every mouse move over the editor redraws it
//   кадр_обзора           the browser during a download: a full page of 250
//                         entries below the root, scrolled, one selected and
//                         one under the mouse, the server panel filled, the
//                         stripe moving, drawn by the frame loop's routines
// The one thing not to miss: the rendered-text cache is on, as in the
// program, so a frame pays only for the texts it has not drawn before. A
// keystroke makes two (its line and the status line); to keep it at that, no
// line and no status line may come back, so every ПОДРЯД keystrokes the
// cursor steps to the next line (the line above at the end of the file),
// moved and drawn outside the measured time, and it never reaches the right
// edge, where every visible line would shift at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_loop.h"
#include "bench/browser_screen.h"
#include "bench/stand.h"
#include "browser/list_view.h"
#include "editor/buffer.h"
#include "editor/view.h"
#include "jobs/data_folder.h"
#include "replies/listing.h"
#include "replies/server_info.h"
#include "tests/server_fixture.h"
#include "toolkit/text.h"

namespace {

constexpr int64_t СТРОК = 10000;
constexpr int64_t РАЗ = 400;    // repetitions of every case
constexpr int64_t ПОДРЯД = 20;  // keystrokes on one line before the cursor steps
const std::string БУКВЫ = "съешьжеещёэтихмягкихбулок";  // two bytes each

// --- the two files ------------------------------------------------------------

// `фраза` cut to at most `байт` bytes on a character boundary, filled up to
// exactly `байт` with dots.
std::string ровно(const std::string& фраза, size_t байт) {
    size_t конец = фраза.size() < байт ? фраза.size() : байт;
    while (конец > 0 && конец < фраза.size() && (static_cast<unsigned char>(фраза[конец]) & 0xC0) == 0x80)
        --конец;
    return фраза.substr(0, конец) + std::string(байт - конец, '.');
}

// 10 000 lines, the last without a line end, exactly РЕД_МАКС bytes: 4289
// lines of 52 bytes and 5711 of 51 besides the 9 999 line ends, each a
// number, a tab and Cyrillic text, about 30 characters in all.
std::string файл_строк() {
    const std::string слова = "съешь же ещё этих мягких французских булок, да выпей чаю ";
    std::string текст;
    текст.reserve(size_t(РЕД_МАКС));
    for (int64_t n = 0; n < СТРОК; ++n) {
        // Each line starts elsewhere in the words, on a character's lead byte.
        size_t сдвиг = size_t(n * 7) % слова.size();
        while ((static_cast<unsigned char>(слова[сдвиг]) & 0xC0) == 0x80) ++сдвиг;
        const std::string строка =
            std::to_string(100000 + n).substr(1) + "\t" + слова.substr(сдвиг) + слова;
        текст += ровно(строка, n < 4289 ? 52 : 51);
        if (n < СТРОК - 1) текст += '\n';
    }
    return текст;
}

// One line of exactly РЕД_МАКС bytes: words, tabs among them, no line end.
std::string файл_одной_строки() {
    const std::string кусок = "длинная строка без конца\tlong line\tещё немного текста ";
    std::string текст;
    while (текст.size() + кусок.size() <= size_t(РЕД_МАКС)) текст += кусок;
    return ровно(текст + кусок, size_t(РЕД_МАКС));
}

// --- the stand ----------------------------------------------------------------

// One open editor: its state and lines, kept from one repetition to the next.
struct Правка {
    Состояние с;
    Тексты строки;
    int64_t нажатий = 0;
};

// What every case shares: the private HOME with the two files in its cache
// folder, the canvas, an editor for every case and the browser's records.
struct Стенд_правки {
    Временная_папка дом;
    Холст холст;
    std::string ошибка;  // why nothing can be measured; "" when ready
    std::string путь_строк, путь_одной_строки;
    Правка открытие, колесо, покой, вставка, в_файле[3], в_строке[3];
    Экран_обзора обзор;

    Стенд_правки() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("HOME", дом.путь.c_str(), 1);
        подготовить_папки();
        путь_строк = папка_кэша() + "/заметки.txt";
        путь_одной_строки = папка_кэша() + "/одна_строка.txt";
        const std::string строки = файл_строк();
        const std::string одна = файл_одной_строки();
        if (строки.size() != size_t(РЕД_МАКС) || одна.size() != size_t(РЕД_МАКС)) {
            ошибка = "the files are not of 512 KB";
            return;
        }
        if (!записать_файл_целиком(путь_строк, строки, false) ||
            !записать_файл_целиком(путь_одной_строки, одна, false)) {
            ошибка = "cannot write the files into " + папка_кэша();
            return;
        }
        if (!открыть_холст(холст)) {
            ошибка = std::string("no canvas: ") + SDL_GetError();
            return;
        }
        открыть(колесо, путь_строк);
        открыть(покой, путь_строк);
        открыть(вставка, путь_строк);
        if (SDL_SetClipboardText(строки.c_str()) != 0) ошибка = std::string("no clipboard: ") + SDL_GetError();
        for (Правка& п : в_файле) открыть(п, путь_строк);
        for (Правка& п : в_строке) открыть(п, путь_одной_строки);
        if (колесо.строки.size() != size_t(СТРОК) || в_строке[0].строки.size() != 1)
            ошибка = "the files did not open as 10 000 lines and as one line";
    }
    ~Стенд_правки() {
        if (холст.рендерер != nullptr) закрыть_холст(холст);
    }

    void открыть(Правка& п, const std::string& путь) {
        п.с.имя_правки = путь.substr(путь.rfind('/') + 1);
        открыть_редактор(п.с, п.строки, путь);
        показать_курсор(холст, п.с, п.строки);
    }

    // The editor frame as the frame loop draws it.
    void кадр_правки(const Правка& п) {
        нарисовать_правку(холст, п.с, п.строки);
        нарисовать_статус(холст, п.с);
        SDL_RenderPresent(холст.рендерер);
    }

    // The browser frame as the frame loop draws it (no question, no dialog).
    void кадр_обзора() {
        обзор.нарисовать(холст);
        SDL_RenderPresent(холст.рендерер);
    }
};

Стенд_правки* стенд = nullptr;  // made by main, after the options were read

bool готов(benchmark::State& замер) {
    if (стенд->ошибка.empty()) return true;
    замер.SkipWithError(стенд->ошибка.c_str());
    return false;
}

SDL_Event набранная_буква(int64_t номер) {
    SDL_Event событие{};
    событие.type = SDL_TEXTINPUT;
    std::memcpy(событие.text.text, БУКВЫ.data() + size_t(номер) % (БУКВЫ.size() / 2) * 2, 2);
    return событие;
}

// The cursor of case `место` on the line `шаг` lines on from where it starts
// (upwards at the end of the file): column 0, the middle or the end of it.
void поставить_курсор(Правка& п, int64_t место, int64_t шаг) {
    const int64_t последняя = int64_t(п.строки.size()) - 1;
    const int64_t строка = место == 0 ? шаг : место == 1 ? последняя / 2 + шаг : последняя - шаг;
    курсор_в(п.с, п.строки, строка, 0);
    const int64_t длина = длина_символов(п.строки[size_t(п.с.строка_курсора)]);
    курсор_в(п.с, п.строки, строка, место == 0 ? 0 : место == 1 ? длина / 2 : длина);
    п.с.желаемый_знак = п.с.знак_курсора;
    показать_курсор(стенд->холст, п.с, п.строки);
}

// One keystroke; before it, outside the measured time, the cursor goes to
// its line when one is due. A single line has no other line to go to and
// needs none: its text and the column in the status line change with every
// keystroke anyway.
void знак(benchmark::State& замер, Правка& п, bool одна_строка) {
    if (!готов(замер)) return;
    const int64_t место = замер.range(0);
    if (п.нажатий == 0 || (!одна_строка && п.нажатий % ПОДРЯД == 0)) {
        поставить_курсор(п, место, одна_строка ? 0 : п.нажатий / ПОДРЯД);
        стенд->кадр_правки(п);
    }
    const SDL_Event буква = набранная_буква(п.нажатий);
    for (auto _ : замер) {
        событие_правки(стенд->холст, п.с, буква, п.строки);
        стенд->кадр_правки(п);
    }
    п.нажатий += 1;
    if (п.с.счёт_правок != п.нажатий) замер.SkipWithError("the letter was not inserted");
}

// --- the cases ----------------------------------------------------------------

void BM_открыть_файл(benchmark::State& замер) {
    if (!готов(замер)) return;
    Правка& п = стенд->открытие;
    очистить_тексты(п.строки);  // as closing the editor leaves them
    for (auto _ : замер) открыть_редактор(п.с, п.строки, стенд->путь_строк);
}

void BM_знак_в_файле(benchmark::State& замер) {
    знак(замер, стенд->в_файле[замер.range(0)], false);
}

void BM_знак_в_строке(benchmark::State& замер) {
    знак(замер, стенд->в_строке[замер.range(0)], true);
}

void BM_колесо(benchmark::State& замер) {
    if (!готов(замер)) return;
    Правка& п = стенд->колесо;
    SDL_Event колесо{};
    колесо.type = SDL_MOUSEWHEEL;
    колесо.wheel.y = -1;
    const int64_t верх = п.с.верх_правки;
    for (auto _ : замер) {
        событие_правки(стенд->холст, п.с, колесо, п.строки);
        стенд->кадр_правки(п);
    }
    if (п.с.верх_правки != верх + 3) замер.SkipWithError("the wheel did not scroll three lines");
}

SDL_Event с_ctrl(SDL_Keycode код) {
    SDL_Event событие{};
    событие.type = SDL_KEYDOWN;
    событие.key.keysym.sym = код;
    событие.key.keysym.mod = KMOD_LCTRL;
    return событие;
}

void BM_отмена_вставки(benchmark::State& замер) {
    if (!готов(замер)) return;
    Правка& п = стенд->вставка;
    курсор_в(п.с, п.строки, СТРОК, 100000000);
    событие_правки(стенд->холст, п.с, с_ctrl(SDLK_v), п.строки);
    if (п.строки.size() != size_t(2 * СТРОК - 1)) замер.SkipWithError("the paste did not arrive");
    стенд->кадр_правки(п);
    const SDL_Event отмена = с_ctrl(SDLK_z);
    for (auto _ : замер) {
        событие_правки(стенд->холст, п.с, отмена, п.строки);
        стенд->кадр_правки(п);
    }
    if (п.строки.size() != size_t(СТРОК)) замер.SkipWithError("the paste was not undone");
}

void BM_кадр_правки(benchmark::State& замер) {
    if (!готов(замер)) return;
    for (auto _ : замер) стенд->кадр_правки(стенд->покой);
}

void BM_кадр_обзора(benchmark::State& замер) {
    if (!готов(замер)) return;
    for (auto _ : замер) стенд->кадр_обзора();
}

void одиночные(benchmark::internal::Benchmark* б) {
    б->Iterations(1)->Repetitions(РАЗ)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
        benchmark::kMicrosecond);
}

BENCHMARK(BM_открыть_файл)->Apply(одиночные);
BENCHMARK(BM_знак_в_файле)->ArgName("место")->DenseRange(0, 2)->Apply(одиночные);
BENCHMARK(BM_колесо)->Apply(одиночные);
BENCHMARK(BM_знак_в_строке)->ArgName("место")->DenseRange(0, 2)->Apply(одиночные);
BENCHMARK(BM_отмена_вставки)->Apply(одиночные);
BENCHMARK(BM_кадр_правки)->Apply(одиночные);
BENCHMARK(BM_кадр_обзора)->Apply(одиночные);

}  // namespace

// The stand lives in main so that --help opens no window, and so that its
// destructor closes the canvas and removes the HOME when the run is over.
int main(int число_аргументов, char** аргументы) {
    if (!начать_замеры(число_аргументов, аргументы)) return 1;
    Стенд_правки общий;
    стенд = &общий;
    прогнать_замеры();
    return 0;
}
