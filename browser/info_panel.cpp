// The server panel; see info_panel.h.
//
// The bars take the facts' byte figures as they came, which may be anything
// a 64-bit field holds: their fill is worked out in 128 bits and saturated,
// like the figures themselves (replies/server_info.h).
// The history lines sit in the free middle of the title rows of the memory,
// disk and processor cards, their least and greatest figures right-aligned
// in the row beside the card's short second line, so that nothing the panel
// drew before moves; with no samples the panel is drawn as before.
#include "browser/info_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "replies/server_history.h"
#include "replies/server_info.h"
#include "toolkit/draw.h"
#include "toolkit/text.h"

namespace {

constexpr int64_t КАРТОЧКА_X = 372;
constexpr int64_t КАРТОЧКА_Ш = 216;
constexpr int64_t СТРОКА_X = 384;   // left edge of the cards' lines and bars
constexpr int64_t СПРАВА_X = 576;   // where right-aligned figures end
constexpr int64_t ПОЛОСА_Ш = 192;
constexpr int64_t ПОЛОСА_В = 10;
constexpr int64_t ЩЕПКА = 8;        // the least fill of a bar in use
// A fill this wide already runs far past the window; capping it there keeps
// the width inside what SDL takes without changing a drawn pixel.
constexpr int64_t ЗАЛИВКА_МАКС = 1 << 20;
// The history lines: right of the longest title ("ПРОЦЕССОР" ends at 458),
// left of the widest percentage ("100%" starts at 541), one pixel below the
// title's top.
constexpr int64_t ЛИНИЯ_X = 466;
constexpr int64_t ЛИНИЯ_Ш = 68;
constexpr int64_t ЛИНИЯ_В = 12;
constexpr int64_t ЛИНИЯ_ОТСТУП = 9;  // from the card's top

enum class Величина { нагрузка, память, диск };

double величина(const Образец_истории& о, Величина в) {
    switch (в) {
        case Величина::нагрузка: return о.нагрузка;
        case Величина::память: return static_cast<double>(о.память);
        case Величина::диск: return static_cast<double>(о.диск);
    }
    return 0;
}

// The gauges' colour of a share in percent, the bars' and the lines' alike.
int64_t цвет_доли(int64_t p) { return p >= 90 ? Ц_КРАСНЫЙ : p >= 70 ? Ц_ЖЁЛТЫЙ : Ц_ЗЕЛЁНЫЙ; }

struct Размах {
    double мин = 0;
    double макс = 0;
};

Размах размах(const std::vector<Образец_истории>& история, Величина в) {
    Размах р{величина(история.front(), в), величина(история.front(), в)};
    for (const Образец_истории& о : история) {
        р.мин = std::min(р.мин, величина(о, в));
        р.макс = std::max(р.макс, величина(о, в));
    }
    return р;
}

// The figure over the hour that ends at the newest sample, time to the
// right, its least at the bottom row and its greatest at the top; a figure
// that never changed runs along the middle.
void линия_истории(Холст& холст, int64_t верх, const std::vector<Образец_истории>& история,
                   Величина в, int64_t цвет_линии) {
    const Размах р = размах(история, в);
    const int64_t начало = история.back().время - ЧАС_ИСТОРИИ;
    int64_t прежний_x = 0, прежний_y = 0;
    for (size_t i = 0; i < история.size(); ++i) {
        const int64_t x =
            ЛИНИЯ_X + std::max<int64_t>(история[i].время - начало, 0) * (ЛИНИЯ_Ш - 1) / ЧАС_ИСТОРИИ;
        const int64_t сверху =
            р.макс > р.мин
                ? std::llround((р.макс - величина(история[i], в)) * (ЛИНИЯ_В - 1) / (р.макс - р.мин))
                : (ЛИНИЯ_В - 1) / 2;
        const int64_t y = верх + сверху;
        линия(холст, цвет_линии, i == 0 ? x : прежний_x, i == 0 ? y : прежний_y, x, y);
        прежний_x = x;
        прежний_y = y;
    }
}

// A figure back in 64 bits: byte counts near the top of the range come
// back from double a little above it.
int64_t в_целое(double значение) { return static_cast<int64_t>(std::clamp(значение, -9e18, 9e18)); }

// "↓64% ↑74%": the least and greatest share of the whole over the hour.
std::string подпись_долей(const Размах& р, int64_t целое) {
    return "↓" + процент(в_целое(р.мин), целое) + " ↑" + процент(в_целое(р.макс), целое);
}

std::string два_знака(double значение) {
    char т[32];
    std::snprintf(т, sizeof т, "%.2f", значение);
    return т;
}

// The memory or disk line and its labels, coloured by the newest share.
void история_доли(Холст& холст, int64_t карточка_y, int64_t подпись_y,
                  const std::vector<Образец_истории>& история, Величина в, int64_t целое) {
    const int64_t последнее = в_целое(величина(история.back(), в));
    линия_истории(холст, карточка_y + ЛИНИЯ_ОТСТУП, история, в,
                  цвет_доли(целое > 0 ? доля(последнее, целое) : 0));
    писать_справа(холст, холст.шрифт_мелкий, подпись_долей(размах(история, в), целое), СПРАВА_X,
                  подпись_y, Ц_ТИХИЙ);
}

}  // namespace

void карточка(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t h,
              const std::string& заголовок) {
    залить_скругл(холст, Ц_ПАНЕЛЬ, x, y, w, h, 8);
    рамка(холст, Ц_ЛИНИЯ, x + 1, y + 1, w - 2, h - 2);
    писать(холст, холст.шрифт_мелкий, заголовок, x + 12, y + 8, Ц_ТИХИЙ);
}

void полоса(Холст& холст, int64_t x, int64_t y, int64_t w, int64_t часть, int64_t целое) {
    залить_скругл(холст, Ц_ФОН, x, y, w, ПОЛОСА_В, 4);
    if (целое > 0) {
        const int64_t p = доля(часть, целое);
        int64_t заливка = std::min(насыщенно(__int128{w} * p / 100), ЗАЛИВКА_МАКС);
        if (заливка < ЩЕПКА && часть > 0) заливка = ЩЕПКА;
        const int64_t цвет_заливки = цвет_доли(p);
        // Nothing in use fills nothing: a rounded fill of width 0 would still
        // paint its corner bands, half of them left of the track.
        if (заливка > 0) залить_скругл(холст, цвет_заливки, x, y, заливка, ПОЛОСА_В, 4);
    }
    рамка(холст, Ц_ЛИНИЯ, x, y, w, ПОЛОСА_В);
}

void нарисовать_инфо(Холст& холст, const Состояние& состояние,
                     const std::optional<Сведения>& сведения) {
    залить(холст, Ц_ФОН, 360, 40, 240, 530);
    залить(холст, Ц_ЛИНИЯ, 360, 40, 1, 530);  // the divider from the list column
    TTF_Font* const мелкий = холст.шрифт_мелкий;

    if (!сведения) {
        писать(холст, холст.шрифт, "Сведения о сервере", 380, 56, Ц_ТЕКСТ);
        писать(холст, мелкий, состояние.ждём_инфо ? "Загружаю…" : "Пока нет данных", 380,
               84, Ц_ТИХИЙ);
        return;
    }
    const Сведения& с = *сведения;

    карточка(холст, КАРТОЧКА_X, 52, КАРТОЧКА_Ш, 88, "СЕРВЕР");
    писать(холст, холст.шрифт_крупный, с.хост, СТРОКА_X, 74, Ц_ТЕКСТ);
    писать(холст, мелкий, обрезать_по_ширине(холст, мелкий, с.ос, СПРАВА_X - СТРОКА_X), СТРОКА_X,
           102, Ц_ТЕКСТ);
    писать(холст, мелкий, с.ядро, СТРОКА_X, 119, Ц_ТИХИЙ);

    карточка(холст, КАРТОЧКА_X, 148, КАРТОЧКА_Ш, 92, "ПАМЯТЬ");
    писать_справа(холст, мелкий, с.память_процент, СПРАВА_X, 156, Ц_ТЕКСТ);
    полоса(холст, СТРОКА_X, 178, ПОЛОСА_Ш, с.байт_памяти_занято, с.байт_памяти_всего);
    писать(холст, мелкий, с.память_занято, СТРОКА_X, 196, Ц_ТЕКСТ);
    писать(холст, мелкий, с.память_свободно, СТРОКА_X, 214, Ц_ТИХИЙ);

    карточка(холст, КАРТОЧКА_X, 248, КАРТОЧКА_Ш, 92, "ДИСК");
    писать_справа(холст, мелкий, с.диск_процент, СПРАВА_X, 256, Ц_ТЕКСТ);
    полоса(холст, СТРОКА_X, 278, ПОЛОСА_Ш, с.байт_диска_занято, с.байт_диска_всего);
    писать(холст, мелкий, с.диск_занято, СТРОКА_X, 296, Ц_ТЕКСТ);
    писать(холст, мелкий, с.диск_свободно, СТРОКА_X, 314, Ц_ТИХИЙ);

    карточка(холст, КАРТОЧКА_X, 348, КАРТОЧКА_Ш, 96, "ПРОЦЕССОР");
    писать(холст, мелкий, с.процессор, СТРОКА_X, 372, Ц_ТЕКСТ);
    писать(холст, мелкий, с.ядер, СТРОКА_X, 391, Ц_ТИХИЙ);
    писать(холст, мелкий, с.нагрузка, СТРОКА_X, 409, Ц_ТИХИЙ);
    писать_справа(холст, мелкий, "1 · 5 · 15 мин", СПРАВА_X, 426, Ц_ТИХИЙ);

    if (const std::vector<Образец_истории>& история = состояние.история; !история.empty()) {
        история_доли(холст, 148, 196, история, Величина::память, с.байт_памяти_всего);
        история_доли(холст, 248, 296, история, Величина::диск, с.байт_диска_всего);
        // The load's share is of the cores: a load of 4 on 4 cores is full.
        const double нагрузка = история.back().нагрузка;
        const int64_t доля_ядер =
            с.число_ядер > 0 ? в_целое(нагрузка * 100 / static_cast<double>(с.число_ядер)) : 0;
        линия_истории(холст, 348 + ЛИНИЯ_ОТСТУП, история, Величина::нагрузка,
                      цвет_доли(доля_ядер));
        const Размах р = размах(история, Величина::нагрузка);
        писать_справа(холст, мелкий, "↓" + два_знака(р.мин) + " ↑" + два_знака(р.макс), СПРАВА_X,
                      391, Ц_ТИХИЙ);
    }

    карточка(холст, КАРТОЧКА_X, 452, КАРТОЧКА_Ш, 70, "РАБОТАЕТ");
    писать(холст, холст.шрифт, с.работает, СТРОКА_X, 476, Ц_ТЕКСТ);
    писать_справа(холст, мелкий, с.подкачка, СПРАВА_X, 480, Ц_ТИХИЙ);

    // Failed refreshes keep the last figures; the line under them says how old they are.
    if (состояние.инфо_устарело)
        писать(холст, мелкий, "не обновляется с " + состояние.инфо_на, КАРТОЧКА_X, 538, Ц_ЖЁЛТЫЙ);
    else
        писать(холст, мелкий, "обновляется каждые 5 секунд", КАРТОЧКА_X, 538, Ц_ТИХИЙ);
}
