// Font discovery: which font files the client opens at start-up.
//
// Called once by the start-up in app/main_loop.cpp. A candidate is taken when
// it can be opened for reading; the fixed paths come first, in their order,
// and only when none of them opens is fontconfig asked for a scalable font
// that covers Cyrillic, so a machine without DejaVu or Liberation still gets
// readable Russian text. The last resort is returned untested.
#pragma once

#include <string>

// Proportional font: the fixed candidates, then fontconfig's "sans-serif",
// then the Liberation Sans path untested.
std::string путь_шрифта();
// Monospaced font: the fixed candidates, then fontconfig's "monospace", then
// whatever путь_шрифта gives.
std::string путь_моно();
// The first of the "|"-separated paths that opens for reading, or "".
std::string первый_доступный(const std::string& кандидаты);
// The file of the font fontconfig matches best to the family that is
// scalable, readable and has glyphs for Russian Cyrillic; "" when none.
std::string шрифт_от_fontconfig(const std::string& семейство);
