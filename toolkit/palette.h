// The palette every screen draws with: 24-bit colours 0xRRGGBB, always
// opaque (the toolkit sets alpha 255 itself).
//
// Program-wide constants, fixed before anything is drawn; a screen that
// needs a shade outside the palette writes it as a literal where it draws.
#pragma once

#include <cstdint>

constexpr int64_t Ц_ФОН = 0x0A1226;
constexpr int64_t Ц_ПАНЕЛЬ = 0x111D38;
constexpr int64_t Ц_ПАНЕЛЬ2 = 0x16264A;
constexpr int64_t Ц_ЛИНИЯ = 0x2B4070;
constexpr int64_t Ц_ТЕКСТ = 0xDDE6FF;
constexpr int64_t Ц_ТИХИЙ = 0x8DA0C8;
constexpr int64_t Ц_СИНИЙ = 0x4F8CFF;
constexpr int64_t Ц_ЗЕЛЁНЫЙ = 0x3ECF8E;
constexpr int64_t Ц_ЖЁЛТЫЙ = 0xF5B94A;
constexpr int64_t Ц_КРАСНЫЙ = 0xFF6B6B;
constexpr int64_t Ц_ПАПКА = 0xF0B84A;
