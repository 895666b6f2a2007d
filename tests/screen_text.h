// Test support: proving that a screen drew a given text at a given place.
//
// A drawn frame is read back around where the text must be, then the target
// is cleared to the text's background and the text alone is drawn there with
// the toolkit; the two pixel blocks must be equal. This checks the text, its
// font, colour and position at once. It clobbers the frame, so every text of
// one frame is read first (`проверить_тексты`) and compared afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/state.h"
#include "toolkit/draw.h"

struct Ожидаемый_текст {
    TTF_Font* шрифт = nullptr;
    std::string текст;
    int64_t x = 0;  // left edge as drawn
    int64_t y = 0;
    int64_t цвет = 0;
    int64_t фон = 0;  // what lies under the text on the screen
};

// The left edge `писать_по_центру` gives the text centred on x.
inline int64_t левее_центра(Холст& холст, TTF_Font* шрифт, const std::string& текст,
                            int64_t x) {
    return x - ширина_строки(холст, шрифт, текст) / 2;
}

// Pixels of (x, y, w, h) of the target as 0xRRGGBB, row by row.
inline std::vector<Uint32> снимок(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t h) {
    std::vector<Uint32> пиксели(size_t(w * h));
    const SDL_Rect где{int(x), int(y), int(w), int(h)};
    SDL_RenderReadPixels(холст.рендерер, &где, SDL_PIXELFORMAT_RGB888, пиксели.data(),
                         int(w * 4));
    for (Uint32& п : пиксели) п &= 0xFFFFFF;
    return пиксели;
}

// The block a text covers: its measured width and the font's line height.
inline SDL_Rect место_текста(Холст& холст, const Ожидаемый_текст& т) {
    return SDL_Rect{int(т.x), int(т.y), int(ширина_строки(холст, т.шрифт, т.текст)),
                    int(TTF_FontHeight(т.шрифт) / холст.масштаб)};
}

// Every text must stand in the current frame as drawn alone; the frame is
// lost afterwards.
inline void проверить_тексты(Холст& холст, const std::vector<Ожидаемый_текст>& тексты) {
    std::vector<std::vector<Uint32>> на_экране;
    for (const Ожидаемый_текст& т : тексты) {
        const SDL_Rect м = место_текста(холст, т);
        на_экране.push_back(снимок(холст, м.x, м.y, м.w, м.h));
    }
    for (size_t i = 0; i < тексты.size(); ++i) {
        const Ожидаемый_текст& т = тексты[i];
        SCOPED_TRACE("«" + т.текст + "» at " + std::to_string(т.x) + "," + std::to_string(т.y));
        const SDL_Rect м = место_текста(холст, т);
        ASSERT_GT(м.w, 0) << "the font measured nothing";
        залить(холст, т.фон, 0, 0, 600, 600);
        писать(холст, т.шрифт, т.текст, т.x, т.y, т.цвет);
        const std::vector<Uint32> один = снимок(холст, м.x, м.y, м.w, м.h);
        // A reference of plain background would prove nothing.
        bool есть_знаки = false;
        for (Uint32 п : один) есть_знаки = есть_знаки || int64_t(п) != т.фон;
        ASSERT_TRUE(есть_знаки) << "the text drew nothing";
        EXPECT_TRUE(на_экране[i] == один) << "the screen differs from the text drawn alone";
    }
}

// True when every pixel of the block has the colour.
inline bool сплошь(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t h, int64_t цвет_rgb) {
    for (Uint32 п : снимок(холст, x, y, w, h))
        if (int64_t(п) != цвет_rgb) return false;
    return true;
}
