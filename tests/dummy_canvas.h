// Test support: a real `Холст` on SDL's dummy video driver and pixel reads.
//
// Each test that includes this opens the client's own window and renderer
// (software renderer, exact pixels) and closes them again, so SDL is
// initialised and shut down per test and no test sees another's drawing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "app/main_loop.h"
#include "app/state.h"

// The colour at (x, y) of the render target, as 0xRRGGBB, in output pixels.
inline int64_t пиксель(SDL_Renderer* рендерер, int x, int y) {
    Uint32 значение = 0;
    const SDL_Rect где{x, y, 1, 1};
    SDL_RenderReadPixels(рендерер, &где, SDL_PIXELFORMAT_RGB888, &значение, 4);
    return int64_t(значение & 0xFFFFFF);
}

inline void залить_всё(SDL_Renderer* рендерер, int64_t цвет_rgb) {
    SDL_SetRenderDrawColor(рендерер, Uint8(цвет_rgb >> 16), Uint8(цвет_rgb >> 8), Uint8(цвет_rgb),
                           255);
    SDL_RenderClear(рендерер);
}

class НаХолсте : public ::testing::Test {
protected:
    Холст холст;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_TRUE(открыть_холст(холст)) << SDL_GetError();
        ASSERT_EQ(холст.масштаб, 1);
        залить_всё(холст.рендерер, 0x000000);
    }
    void TearDown() override { закрыть_холст(холст); }
};
