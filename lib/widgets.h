// Retained widget records for SDL2 programs: a table, a button, a panel of
// buttons and a text input field, each with its drawing and hit test.
//
// Knows nothing of the application: it draws through the lower toolkit layer
// (toolkit/graphics.h) in renderer coordinates, with colours as red, green and
// blue bytes and the font it is handed. The user builds and owns the records;
// drawing only reads them, the panel and field operations update them in
// place. Hit tests take the left and top edges as inside, the right and
// bottom edges as outside.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/graphics.h"

struct Таблица {
    int32_t лево = 0;
    int32_t верх = 0;
    std::vector<int64_t> колонки;  // column widths, left to right
    int32_t высота_строки = 0;      // of the header and of every row

    // The sum of the column widths.
    int32_t общая_ширина() const;
    // Grid lines between the columns, from y down one row height.
    void нарисовать_разделители_колонок(SDL_Renderer* рендерер, int32_t y) const;
    // The header row with one title per column.
    void нарисовать_заголовок(SDL_Renderer* рендерер, TTF_Font* шрифт,
                              const std::vector<std::string>& заголовки) const;
    // Data row n (row 0 lies on the header), striped or plain.
    void нарисовать_строку(SDL_Renderer* рендерер, TTF_Font* шрифт, int32_t n,
                           const std::vector<std::string>& тексты, bool полоса) const;
};

struct Кнопка {
    int32_t лево = 0;
    int32_t верх = 0;
    int32_t ширина = 0;
    int32_t высота = 0;
    uint8_t красный = 0;
    uint8_t зелёный = 0;
    uint8_t синий = 0;
    std::string текст;  // may be empty

    // True when the point lies on the button.
    bool содержит_точку(int32_t x, int32_t y) const;
    // Rounded fill in the button's colour and the label centred in white.
    void нарисовать(SDL_Renderer* рендерер, TTF_Font* шрифт) const;
};

struct Панель {
    int32_t лево = 0;
    int32_t верх = 0;
    int32_t ширина = 0;
    int32_t высота = 0;
    uint8_t красный = 0;
    uint8_t зелёный = 0;
    uint8_t синий = 0;
    std::vector<Кнопка> кнопки;

    // The panel's square fill, then its buttons in list order.
    void нарисовать(SDL_Renderer* рендерер, TTF_Font* шрифт) const;
    // Index of the first button holding the point, or -1.
    int32_t кнопка_под_точкой(int32_t x, int32_t y) const;
    // Bottom edge `отступ` above the window's bottom; the buttons move along.
    void закрепить_снизу(графика::Размер_окна окно, int32_t отступ);
    // Top edge at y; the buttons move along.
    void закрепить_сверху(int32_t y);
    // As wide as the window; the buttons stay as they are.
    void растянуть_по_ширине(графика::Размер_окна окно);
};

struct ПолеВвода {
    int32_t лево = 0;
    int32_t верх = 0;
    int32_t ширина = 0;
    int32_t высота = 0;
    uint8_t красный = 0;
    uint8_t зелёный = 0;
    uint8_t синий = 0;
    std::string текст;
    bool в_фокусе = false;

    // True when the point lies in the field.
    bool содержит_точку(int32_t x, int32_t y) const;
    // Appends the text.
    void добавить_текст(const std::string& добавка);
    // Removes the last character (all of its bytes); nothing when empty.
    void удалить_символ();
    // The field and its text; when focused, a caret shown for 15 frames of
    // `кадр` and hidden for 15. The text is not clipped to the field.
    void нарисовать(SDL_Renderer* рендерер, TTF_Font* шрифт, int64_t кадр) const;
};
