// Texts that must fit their boxes, measured with the real fonts at display
// scales 1, 2 and 3: the cut by width, the buttons whose labels are longest
// for their size, and the server panel's operating-system line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "browser/info_panel.h"
#include "browser/list_view.h"
#include "browser/run_question.h"
#include "editor/view.h"
#include "replies/server_info.h"
#include "tests/dummy_canvas.h"
#include "toolkit/area.h"
#include "toolkit/draw.h"
#include "toolkit/text.h"

namespace {

// A canvas whose output is 600 × масштаб pixels square, so the fonts are
// opened at their sizes times масштаб, as on a high-density display.
class НаМасштабе : public ::testing::TestWithParam<int> {
protected:
    Холст холст;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_EQ(TTF_Init(), 0);
        SDL_Window* окно = SDL_CreateWindow("t", 0, 0, 600 * GetParam(), 600 * GetParam(), 0);
        ASSERT_NE(окно, nullptr);
        подготовить_холст(холст, SDL_CreateRenderer(окно, -1, 0));
        ASSERT_EQ(холст.масштаб, GetParam());
        ASSERT_NE(холст.шрифт, nullptr);
        залить_всё(холст.рендерер, 0x000000);
    }
    void TearDown() override { закрыть_холст(холст); }

    // Output columns of the logical rectangle holding a pixel that is none of
    // the given colours: the text's ink. {-1, -1} when there is none.
    std::pair<int, int> чернила(int64_t x, int64_t y, int64_t w, int64_t h,
                                const std::vector<int64_t>& не_чернила) {
        const int м = int(холст.масштаб);
        int лево = -1, право = -1;
        for (int py = int(y) * м; py < int(y + h) * м; ++py)
            for (int px = int(x) * м; px < int(x + w) * м; ++px) {
                const int64_t п = пиксель(холст.рендерер, px, py);
                bool фон = false;
                for (int64_t ц : не_чернила) фон = фон || п == ц;
                if (фон) continue;
                if (лево < 0 || px < лево) лево = px;
                if (px > право) право = px;
            }
        return {лево, право};
    }
};

TEST_P(НаМасштабе, обрезка_по_ширине) {
    TTF_Font* const шрифт = холст.шрифт;
    const std::string длинный = "Сбросить поиск по всей папке";
    const int64_t вся = ширина_строки(холст, шрифт, длинный);
    // Whole when it fits, to the pixel.
    EXPECT_EQ(обрезать_по_ширине(холст, шрифт, длинный, вся), длинный);
    for (const int64_t предел : {вся - 1, вся / 2, int64_t(40), ширина_строки(холст, шрифт, "…")}) {
        SCOPED_TRACE(предел);
        const std::string итог = обрезать_по_ширине(холст, шрифт, длинный, предел);
        ASSERT_TRUE(оканчивается(итог, "…")) << итог;
        EXPECT_LE(ширина_строки(холст, шрифт, итог), предел);
        // The longest start that fits: one character more would not.
        const std::string начало = итог.substr(0, итог.size() - std::string("…").size());
        ASSERT_TRUE(начинается(длинный, начало)) << итог;  // cut between characters
        const std::string ещё =
            часть_текста(длинный, 0, смещение_символа(длинный, длина_символов(начало) + 1));
        EXPECT_GT(ширина_строки(холст, шрифт, ещё + "…"), предел) << итог;
    }
    // At the space the space goes too.
    const std::string до_пробела = "Сбросить …";
    EXPECT_EQ(обрезать_по_ширине(холст, шрифт, длинный, ширина_строки(холст, шрифт, до_пробела)),
              "Сбросить…");
    EXPECT_EQ(обрезать_по_ширине(холст, шрифт, длинный, ширина_строки(холст, шрифт, "…") - 1), "");
    EXPECT_EQ(обрезать_по_ширине(холст, шрифт, "", 0), "");
}

struct Надпись {
    const char* текст;
    Область где;
    int64_t активна;
};

// The labels of the issue, each on the button that carries it, plain and
// active: the ink stays inside the outline with a pixel to spare, and some
// ink is drawn.
TEST_P(НаМасштабе, надписи_кнопок_внутри_кнопок) {
    const Надпись надписи[] = {
        {"Сбросить поиск", ОБЛ_СБРОСИТЬ_ПОИСК, 1}, {"Закрыть", ОБЛ_ЗАКРЫТЬ, 0},
        {"Удалить", ОБЛ_УДАЛИТЬ, 0},               {"Правка", ОБЛ_ПРАВКА, 0},
        {"Сохранить", ОБЛ_СОХРАНИТЬ, 0},           {"Сохранить", ОБЛ_СОХРАНИТЬ, 1},
        {"Только скачать", ОБЛ_ВОПРОС_СКАЧАТЬ, 0},
    };
    // The mouse at (0, 0), over none of them.
    const int м = int(холст.масштаб);
    for (const Надпись& н : надписи) {
        SCOPED_TRACE(н.текст);
        const Область& о = н.где;
        залить_всё(холст.рендерер, 0x000000);
        кнопка_в(холст, 0, 0, н.текст, о, н.активна);
        const int64_t заливка = н.активна != 0 ? Ц_СИНИЙ : Ц_ПАНЕЛЬ2;
        const auto [лево, право] =
            чернила(о.x - 20, о.y, о.w + 40, о.h, {0x000000, заливка, Ц_ЛИНИЯ});
        ASSERT_GE(лево, 0) << "no label drawn";
        EXPECT_GE(лево, int(о.x + 2) * м);
        EXPECT_LT(право, int(о.x + о.w - 2) * м);
    }
}

// A long operating-system name ends inside its card, before the right edge
// the card's figures keep.
TEST_P(НаМасштабе, строка_ос_внутри_карточки) {
    const std::optional<Сведения> сведения = собрать_инфо(
        "{\"ос\":\"Альт Сервер 10.1 (Мандарин) для x86_64, редакция «Рабочая станция»\"}");
    Состояние с;
    нарисовать_инфо(холст, с, сведения);
    // The card's outline is at x 373 and 587; the line's rows are 102 to 117.
    const auto [лево, право] = чернила(374, 102, 212, 15, {Ц_ПАНЕЛЬ});
    ASSERT_GE(лево, 0) << "no operating-system line drawn";
    EXPECT_LE(право, 576 * int(холст.масштаб));
}

INSTANTIATE_TEST_SUITE_P(Масштабы, НаМасштабе, ::testing::Values(1, 2, 3));

}  // namespace
