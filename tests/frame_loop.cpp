// Start-up and the frame loop: the scale rule and the fonts it picks, the
// saved connection, and the cadences counted in frames (redraws, message
// expiry, the idle refresh of the server facts, the quit that still finishes
// its frame).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/fonts.h"
#include "jobs/data_folder.h"
#include "tests/dummy_canvas.h"
#include "tests/jobs_home.h"
#include "toolkit/draw.h"

namespace {

// --- the scale rule ---------------------------------------------------------

TEST(Масштаб, ширина_вывода_делится_на_600_не_меньше_1) {
    const std::pair<int64_t, int64_t> случаи[] = {{600, 1}, {1199, 1}, {1200, 2}, {1799, 2},
                                                   {1800, 3}, {599, 1},  {0, 1}};
    for (const auto& [ширина, масштаб] : случаи) EXPECT_EQ(масштаб_вывода(ширина), масштаб) << ширина;
}

// A font opened at `размер` points from `путь` measures like the Холст's.
void как_шрифт(TTF_Font* шрифт, const std::string& путь, int размер) {
    ASSERT_NE(шрифт, nullptr);
    TTF_Font* образец = TTF_OpenFont(путь.c_str(), размер);
    ASSERT_NE(образец, nullptr);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const char* текст = "Проводник Ундры MMMM";
    TTF_SizeUTF8(шрифт, текст, &w1, &h1);
    TTF_SizeUTF8(образец, текст, &w2, &h2);
    EXPECT_EQ(w1, w2) << размер << " pt";
    EXPECT_EQ(TTF_FontHeight(шрифт), TTF_FontHeight(образец)) << размер << " pt";
    TTF_CloseFont(образец);
}

struct Вывод {
    int ширина;
    int64_t масштаб;
    int логическая;  // logical size set, 0 when none
};

class МасштабВывода : public ::testing::TestWithParam<Вывод> {};

TEST_P(МасштабВывода, шрифты_и_логический_размер) {
    const Вывод вывод = GetParam();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_EQ(TTF_Init(), 0);
    SDL_Window* окно = SDL_CreateWindow("t", 0, 0, вывод.ширина, вывод.ширина, 0);
    ASSERT_NE(окно, nullptr);
    Холст холст;
    подготовить_холст(холст, SDL_CreateRenderer(окно, -1, 0));
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(холст.рендерер, &w, &h);
    ASSERT_EQ(w, вывод.ширина);
    EXPECT_EQ(холст.масштаб, вывод.масштаб);
    int лw = -1, лh = -1;
    SDL_RenderGetLogicalSize(холст.рендерер, &лw, &лh);
    EXPECT_EQ(лw, вывод.логическая);
    EXPECT_EQ(лh, вывод.логическая);
    SDL_BlendMode смешение = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(холст.рендерер, &смешение);
    EXPECT_EQ(смешение, SDL_BLENDMODE_BLEND);

    const int м = int(вывод.масштаб);
    как_шрифт(холст.шрифт, путь_шрифта(), 15 * м);
    как_шрифт(холст.шрифт_мелкий, путь_шрифта(), 12 * м);
    как_шрифт(холст.шрифт_крупный, путь_шрифта(), 19 * м);
    как_шрифт(холст.шрифт_моно, путь_моно(), 13 * м);

    // шаг_моно: 40 capital M at 13 × масштаб points, × 1000 / 40 / масштаб.
    TTF_Font* моно = TTF_OpenFont(путь_моно().c_str(), 13 * м);
    int ширина_40 = 0;
    TTF_SizeUTF8(моно, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", &ширина_40, &h);
    TTF_CloseFont(моно);
    EXPECT_EQ(холст.шаг_моно, int64_t(ширина_40) * 1000 / 40 / вывод.масштаб);
    EXPECT_GT(холст.шаг_моно, 5000);  // about 8 logical pixels a character at 13 pt
    EXPECT_LT(холст.шаг_моно, 11000);
    закрыть_холст(холст);
}

INSTANTIATE_TEST_SUITE_P(Выводы, МасштабВывода,
                         ::testing::Values(Вывод{600, 1, 0}, Вывод{1199, 1, 0},
                                           Вывод{1200, 2, 600}));

// --- fonts ------------------------------------------------------------------

TEST(Шрифты, первый_открывающийся_из_списка) {
    const std::string есть = std::string(UNDRA_SOURCE_DIR) + "/CMakeLists.txt";
    EXPECT_EQ(первый_доступный("/нет/такого|" + есть + "|/etc/hostname"), есть);
    EXPECT_EQ(первый_доступный("/нет/такого||/и/этого"), "");
    EXPECT_EQ(первый_доступный(""), "");
    EXPECT_EQ(первый_доступный(есть), есть);
}

TEST(Шрифты, fontconfig_находит_кириллицу) {
    for (const char* семейство : {"sans-serif", "monospace"}) {
        const std::string путь = шрифт_от_fontconfig(семейство);
        ASSERT_FALSE(путь.empty()) << семейство;
        ASSERT_EQ(TTF_Init(), 0);
        TTF_Font* шрифт = TTF_OpenFont(путь.c_str(), 15);
        ASSERT_NE(шрифт, nullptr) << путь;
        EXPECT_TRUE(TTF_GlyphIsProvided32(шрифт, 0x0416));  // Ж
        EXPECT_TRUE(TTF_GlyphIsProvided32(шрифт, 0x0451));  // ё
        TTF_CloseFont(шрифт);
        TTF_Quit();
    }
    const std::string моно = шрифт_от_fontconfig("monospace");
    EXPECT_NE(моно, шрифт_от_fontconfig("sans-serif"));
}

TEST(Шрифты, пути_открываются) {
    for (const std::string& путь : {путь_шрифта(), путь_моно()}) {
        std::FILE* файл = std::fopen(путь.c_str(), "rb");
        EXPECT_NE(файл, nullptr) << путь;
        if (файл != nullptr) std::fclose(файл);
    }
    EXPECT_NE(путь_шрифта(), путь_моно());
}

// --- the saved connection ---------------------------------------------------

// Each test has its own HOME, so no test touches the user's files or another
// test's.
class СНастройками : public ::testing::Test {
protected:
    Временный_дом дом;
    void SetUp() override { ASSERT_FALSE(дом.корень.empty()); }
    void записать_настройки(const std::string& текст) {
        mkdir(папка_данных().c_str(), 0700);
        записать(путь_настроек(), текст);
    }
};

TEST_F(СНастройками, без_файла_вход_с_фокусом_на_адресе) {
    Состояние с;
    восстановить_вход(с);
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.поле_входа, Поле_входа::адрес);
    EXPECT_EQ(с.адрес, "");
    EXPECT_EQ(с.токен, "");
}

TEST_F(СНастройками, адрес_без_токена_фокус_на_токене) {
    записать_настройки("адрес=files.example.org\nтокен=\n");
    Состояние с;
    восстановить_вход(с);
    EXPECT_EQ(с.экран, Экран::вход);
    EXPECT_EQ(с.поле_входа, Поле_входа::токен);
    EXPECT_EQ(с.адрес, "files.example.org");
    EXPECT_EQ(с.токен, "");
}

TEST_F(СНастройками, адрес_и_токен_открывают_браузер_и_ничего_не_пишут) {
    // Nothing listens on port 1 of the loopback: the jobs this start-up
    // sends are refused at once and never leave the machine.
    const std::string текст = "адрес=http://127.0.0.1:1/сайт\nтокен=abc123\n";
    записать_настройки(текст);
    Состояние с;
    восстановить_вход(с);
    EXPECT_EQ(с.экран, Экран::обзор);
    EXPECT_FALSE(с.подключение);
    EXPECT_EQ(с.адрес, "http://127.0.0.1:1/сайт");
    EXPECT_EQ(с.токен, "abc123");
    EXPECT_EQ(содержимое(путь_настроек()), текст);
    EXPECT_EQ(права(папка_кэша()), 0700);  // the data folders are made
    // The root listing and the server facts are requested at once; their
    // jobs must end before this home is removed.
    EXPECT_TRUE(с.ждём_список);
    EXPECT_TRUE(с.ждём_инфо);
    EXPECT_NE(дождаться_итога(Слот::список, 10), "");
    EXPECT_NE(дождаться_итога(Слот::сведения, 10), "");
}

// --- redraw cadence ---------------------------------------------------------

TEST(Перерисовка, когда_кадр_рисуется) {
    struct Случай {
        int64_t экран, кадр;
        bool перерисовать, скачивание, загрузка;
        bool рисовать;
    };
    const Случай случаи[] = {
        {1, 7, true, false, false, true},     // asked for
        {2, 7, true, false, false, true},     // asked for, in the editor too
        {0, 15, false, false, false, true},   // every 15th frame: the login caret
        {1, 30, false, false, false, true},
        {1, 14, false, false, false, false},
        {1, 16, false, false, false, false},
        {2, 15, false, false, false, false},  // not in the editor
        {1, 3, false, true, false, true},     // the transfer bar: every 3rd frame
        {2, 6, false, false, true, true},     // an editor save is an upload
        {1, 4, false, true, true, false},
        {1, 3, false, false, false, false},
    };
    for (const Случай& с : случаи) {
        Состояние состояние;
        состояние.экран = Экран{с.экран};
        состояние.кадр = с.кадр;
        состояние.перерисовать = с.перерисовать;
        состояние.идёт_скачивание = с.скачивание;
        состояние.идёт_загрузка = с.загрузка;
        EXPECT_EQ(пора_рисовать(состояние), с.рисовать)
            << "screen " << с.экран << " frame " << с.кадр;
    }
}

// Counting over real frames: with nothing asked for, an idle browser draws on
// frames 15, 30, 45 and nowhere else; during a download on every 3rd too.
TEST(Перерисовка, счёт_по_кадрам) {
    for (const bool скачивание : {false, true}) {
        Состояние с;
        с.экран = Экран::обзор;
        с.перерисовать = false;
        с.идёт_скачивание = скачивание;
        int64_t нарисовано = 0;
        for (int i = 0; i < 45; i++) {
            с.кадр += 1;
            if (пора_рисовать(с)) нарисовано++;
        }
        EXPECT_EQ(нарисовано, скачивание == 1 ? 15 : 3);
    }
}

// --- frames on the dummy driver --------------------------------------------

// Frames on the browser screen may start background jobs (the idle refresh
// of the server facts); they would go to a loopback port where nothing
// listens and write only into this test's own HOME.
class Кадры : public НаХолсте {
protected:
    Временный_дом дом;
    Состояние с;
    Тексты строки_правки;
    Записи записи;
    std::optional<Сведения> сведения;

    // The browser screen with a server-facts reply pending: the idle refresh
    // never starts a job, and the pending reply's file never appears.
    static Состояние браузер() {
        Состояние с;
        с.экран = Экран::обзор;
        с.ждём_инфо = true;
        return с;
    }
    int64_t шаг() {
        return шаг_кадра(холст, с, записи, строки_правки, сведения);
    }
    static void толкнуть(Uint32 тип) {
        SDL_Event e{};
        e.type = тип;
        if (тип == SDL_MOUSEMOTION) {
            e.motion.x = 10;
            e.motion.y = 20;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static int в_очереди() {
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

TEST_F(Кадры, без_событий_выхода_нет) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    с.перерисовать = true;
    EXPECT_EQ(шаг(), 0);
    EXPECT_EQ(с.кадр, 1);
    EXPECT_FALSE(с.перерисовать);  // the first frame is drawn
    EXPECT_EQ(шаг(), 0);
    EXPECT_EQ(с.кадр, 2);
}

TEST_F(Кадры, выход_первым_в_очереди_кадр_доходит_до_конца) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    с.перерисовать = false;
    с.кадр = 40;  // frame 41: no cadence would draw it
    толкнуть(SDL_QUIT);
    толкнуть(SDL_MOUSEMOTION);
    толкнуть(SDL_KEYDOWN);
    EXPECT_EQ(шаг(), 1);
    EXPECT_EQ(в_очереди(), 0);  // the later events were still handled…
    EXPECT_EQ(с.мышь_x, 10);    // …the motion behind the quit included
    EXPECT_EQ(с.мышь_y, 20);
    EXPECT_EQ(с.кадр, 41);
    EXPECT_FALSE(с.перерисовать);
    // and the frame was drawn: the login screen covers the black target
    EXPECT_EQ(пиксель(холст.рендерер, 5, 5), Ц_ФОН);
}

// Counted on the screen itself: with nothing asked for, the login screen is
// drawn on frame 15 and not before; a transfer draws every 3rd frame.
TEST_F(Кадры, кадры_рисуются_по_счёту) {
    struct Случай {
        const char* имя;
        int64_t экран;
        bool скачивание;
        int64_t первый_рисуемый;
    };
    const Случай случаи[] = {{"login caret", 0, false, 15}, {"download bar", 1, true, 3}};
    for (const Случай& случай : случаи) {
        SCOPED_TRACE(случай.имя);
        с = браузер();
        с.экран = Экран{случай.экран};
        с.идёт_скачивание = случай.скачивание;
        с.перерисовать = false;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        залить_всё(холст.рендерер, 0);
        for (int64_t кадр = 1; кадр < случай.первый_рисуемый; кадр++) {
            шаг();
            ASSERT_EQ(пиксель(холст.рендерер, 5, 5), 0) << "drawn on frame " << кадр;
        }
        шаг();
        EXPECT_NE(пиксель(холст.рендерер, 5, 5), 0) << "not drawn on frame " << с.кадр;
    }
}

TEST_F(Кадры, сообщение_живёт_180_кадров) {
    с = браузер();
    с.кадр = 10;
    сказать(с, "Готово");
    while (с.кадр < 190) {
        шаг();
        ASSERT_EQ(с.сообщение, "Готово") << "frame " << с.кадр;
    }
    шаг();  // frame 191: 181 frames old
    EXPECT_EQ(с.сообщение, "");
    EXPECT_FALSE(с.перерисовать);  // asked for and drawn in the same frame
}

TEST_F(Кадры, сообщение_не_уходит_пока_идёт_передача) {
    for (const bool скачивание : {true, false}) {
        SCOPED_TRACE(скачивание ? "download" : "upload");
        с = браузер();
        сказать(с, "Скачиваю отчёт.pdf…");
        (скачивание ? с.идёт_скачивание : с.идёт_загрузка) = true;
        for (int i = 0; i < 500; i++) шаг();
        EXPECT_EQ(с.сообщение, "Скачиваю отчёт.pdf…");
        (скачивание ? с.идёт_скачивание : с.идёт_загрузка) = false;
        шаг();
        EXPECT_EQ(с.сообщение, "");
    }
}

TEST_F(Кадры, длинное_сообщение_обрезается_до_80) {
    с.кадр = 7;
    сказать(с, std::string(100, 'x'));
    EXPECT_EQ(с.сообщение, std::string(80, 'x') + "…");
    EXPECT_EQ(с.кадр_сообщения, 7);
    EXPECT_TRUE(с.перерисовать);
}

// Without any font (none of the candidates opened) every screen still draws
// its frames: no text, but the fills, and no crash or hang.
TEST_F(Кадры, без_шрифтов_кадры_рисуются) {
    освободить_кэш_текстов(холст);
    for (TTF_Font** шрифт : {&холст.шрифт, &холст.шрифт_мелкий, &холст.шрифт_крупный,
                              &холст.шрифт_моно}) {
        TTF_CloseFont(*шрифт);
        *шрифт = nullptr;
    }
    записи = {Запись{"отчёт.pdf", "отчёт.pdf", "12 КБ", "03.05.2024", "файл", 0, 12000, 0, Вид_записи::файл}};
    for (const int64_t экран : {0, 1, 2}) {
        SCOPED_TRACE("screen " + std::to_string(экран));
        с = браузер();
        с.экран = Экран{экран};
        сказать(с, "Готово");
        залить_всё(холст.рендерер, 0);
        for (int i = 0; i < 30; i++) шаг();
        EXPECT_FALSE(с.перерисовать);
        EXPECT_NE(пиксель(холст.рендерер, 300, 590), 0);  // the status bar or the login background
    }
}

TEST_F(Кадры, вход_опустошает_панель_сервера) {
    сведения.emplace();
    сведения->хост = "host";
    сведения->ос = "Linux";
    с = браузер();
    шаг();
    ASSERT_TRUE(сведения.has_value());  // the browser keeps its panel
    EXPECT_EQ(сведения->хост, "host");
    с.экран = Экран::вход;
    шаг();
    EXPECT_FALSE(сведения.has_value());
}

TEST(ОбновлениеИнфо, через_151_кадр_только_в_простаивающем_браузере) {
    struct Случай {
        int64_t экран, кадр;
        bool ждём_инфо, подключение;
        bool пора;
    };
    // the last request went out at frame 100
    const Случай случаи[] = {
        {1, 250, false, false, false}, {1, 251, false, false, true}, {1, 900, false, false, true},
        {1, 251, true, false, false}, {1, 251, false, true, false}, {2, 251, false, false, false},
        {0, 251, false, false, false},
    };
    for (const Случай& с : случаи) {
        Состояние состояние;
        состояние.экран = Экран{с.экран};
        состояние.кадр = с.кадр;
        состояние.кадр_инфо = 100;
        состояние.ждём_инфо = с.ждём_инфо;
        состояние.подключение = с.подключение;
        EXPECT_EQ(пора_обновить_инфо(состояние), с.пора)
            << "screen " << с.экран << " frame " << с.кадр;
    }
}

}  // namespace
