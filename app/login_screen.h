// The login screen's drawing: the card, the address and token fields, the
// red line and the "Подключиться" button.
//
// The frame loop calls `нарисовать_вход` on screen 0; it paints the whole
// window and changes nothing. The login clicks of the input routing hit-test
// the three `Область` constants below, the very boxes drawn here. The token
// is never drawn: its field shows one "•" per byte, at most 30.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.h"
#include "toolkit/area.h"

// --- controls: drawn here, clicked in the login input --------------------------
constexpr Область ОБЛ_ПОЛЕ_АДРЕСА{120, 190, 360, 36};
constexpr Область ОБЛ_ПОЛЕ_ТОКЕНА{120, 266, 360, 36};
constexpr Область ОБЛ_ПОДКЛЮЧИТЬСЯ{120, 346, 360, 42};

// The red line spans the fields' width.
constexpr int64_t ШИРИНА_ОШИБКИ = 360;

// What a field shows of its value: the dots of a masked one, else the value
// cut to 38 characters.
std::string показ_поля(const std::string& значение, int64_t скрыть);
// What the field shows before its caret, `после` characters from the value's
// end: the caret stands after it. A caret past the shown start of a cut value
// stands after the "…".
std::string показ_до_курсора(const std::string& значение, int64_t после, int64_t скрыть);
// Whether the focused field's caret is drawn on this frame: on for 15 frames,
// off for 15.
bool каретка_видна(int64_t кадр);

// The whole login screen.
void нарисовать_вход(Холст& холст, const Состояние& состояние);
// The red line under the fields: at (120, 316) when it fits the fields'
// width, else broken at a space into two lines at 306 and 322, the second cut
// with "…" when even two are too few.
void нарисовать_ошибку_входа(Холст& холст, const std::string& ошибка);
// One labelled field with its box at top y, the focus frame and the caret.
void поле_ввода(Холст& холст, const Состояние& состояние, const std::string& подпись,
                const std::string& значение, int64_t y, int64_t в_фокусе, int64_t скрыть);
