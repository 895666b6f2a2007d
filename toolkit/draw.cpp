// The upper drawing layer and its bounded cache of rendered texts.
//
// Logical coordinates are handed to SDL unchanged: at a scale above 1 the
// renderer's logical size does the mapping. Only text needs the scale, since
// it is rendered at its size times `масштаб` and copied at its size divided by
// it; measuring divides the same way, so a measured width is exactly the width
// drawn. The cache changes nothing that is drawn: a hit copies the very
// texture a miss would have made.
#include "toolkit/draw.h"

#include <list>
#include <string_view>
#include <unordered_map>

#include "toolkit/graphics.h"
#include "toolkit/text.h"

// --- the cache --------------------------------------------------------------

namespace {

struct Ключ_текста {
    TTF_Font* шрифт;
    int64_t цвет;
    std::string_view текст;
    bool operator==(const Ключ_текста&) const = default;
};

struct Хэш_текста {
    size_t operator()(const Ключ_текста& ключ) const {
        size_t h = std::hash<std::string_view>{}(ключ.текст);
        h ^= std::hash<const void*>{}(ключ.шрифт) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<int64_t>{}(ключ.цвет) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

struct Готовый_текст {
    TTF_Font* шрифт;
    int64_t цвет;
    std::string текст;  // the map's key views point into this owned copy
    SDL_Texture* текстура;
    int w;
    int h;
};

}  // namespace

// Most recently drawn first. List nodes never move, so the keys may view the
// texts they own.
struct Кэш_текстов {
    std::list<Готовый_текст> порядок;
    std::unordered_map<Ключ_текста, std::list<Готовый_текст>::iterator, Хэш_текста> по_ключу;
};

void включить_кэш_текстов(Холст& холст) {
    if (холст.кэш_текстов == nullptr) холст.кэш_текстов = new Кэш_текстов;
}

void освободить_кэш_текстов(Холст& холст) {
    if (холст.кэш_текстов == nullptr) return;
    for (Готовый_текст& готовый : холст.кэш_текстов->порядок) SDL_DestroyTexture(готовый.текстура);
    delete холст.кэш_текстов;
    холст.кэш_текстов = nullptr;
}

int64_t текстов_в_кэше(const Холст& холст) {
    return холст.кэш_текстов == nullptr ? 0 : int64_t(холст.кэш_текстов->порядок.size());
}

namespace {

SDL_Color в_sdl(int64_t цвет_rgb) {
    return SDL_Color{Uint8(цвет_rgb / 65536 % 256), Uint8(цвет_rgb / 256 % 256),
                     Uint8(цвет_rgb % 256), 255};
}

// The cached texture of the text, made on a miss; its size in output pixels
// goes to холст.размер_текста. Null when the text cannot be rendered; such a
// failure is not kept, so a later frame tries again.
SDL_Texture* текстура_из_кэша(Холст& холст, TTF_Font* шрифт, const std::string& текст,
                              int64_t цвет_rgb) {
    Кэш_текстов& кэш = *холст.кэш_текстов;
    const auto найдено = кэш.по_ключу.find(Ключ_текста{шрифт, цвет_rgb, текст});
    if (найдено != кэш.по_ключу.end()) {
        кэш.порядок.splice(кэш.порядок.begin(), кэш.порядок, найдено->second);
        холст.размер_текста = Размер{найдено->second->w, найдено->second->h};
        return найдено->second->текстура;
    }
    int w = 0;
    int h = 0;
    SDL_Texture* текстура =
        графика::текстура_текста(холст.рендерер, шрифт, текст, в_sdl(цвет_rgb), w, h);
    холст.размер_текста = Размер{w, h};
    if (текстура == nullptr) return nullptr;
    кэш.порядок.push_front(Готовый_текст{шрифт, цвет_rgb, текст, текстура, w, h});
    const Готовый_текст& новый = кэш.порядок.front();
    кэш.по_ключу.emplace(Ключ_текста{новый.шрифт, новый.цвет, новый.текст}, кэш.порядок.begin());
    if (int64_t(кэш.порядок.size()) > ТЕКСТОВ_В_КЭШЕ) {
        const Готовый_текст& старый = кэш.порядок.back();
        кэш.по_ключу.erase(Ключ_текста{старый.шрифт, старый.цвет, старый.текст});
        SDL_DestroyTexture(старый.текстура);
        кэш.порядок.pop_back();
    }
    return текстура;
}

}  // namespace

// --- fills and outlines -----------------------------------------------------

void цвет(Холст& холст, int64_t цвет_rgb) {
    const SDL_Color c = в_sdl(цвет_rgb);
    SDL_SetRenderDrawColor(холст.рендерер, c.r, c.g, c.b, 255);
}

// Our colours are opaque, and blending an opaque colour gives that colour
// exactly; but the software renderer blends a fill pixel by pixel, several
// times slower than a plain fill, and a screen is mostly fills. So opaque
// fills and outlines go without blending, and the blend mode is back to
// blending afterwards, for the translucent dimming that relies on it.
namespace {
void без_смешения(Холст& холст) { SDL_SetRenderDrawBlendMode(холст.рендерер, SDL_BLENDMODE_NONE); }
void со_смешением(Холст& холст) { SDL_SetRenderDrawBlendMode(холст.рендерер, SDL_BLENDMODE_BLEND); }
}  // namespace

void залить(Холст& холст, int64_t цвет_rgb, int64_t x, int64_t y, int64_t w, int64_t h) {
    цвет(холст, цвет_rgb);
    без_смешения(холст);
    графика::нарисовать_прямоугольник(холст.рендерер, int(x), int(y), int(w), int(h));
    со_смешением(холст);
}

void залить_скругл(Холст& холст, int64_t цвет_rgb, int64_t x, int64_t y, int64_t w, int64_t h,
                   int64_t радиус) {
    цвет(холст, цвет_rgb);
    без_смешения(холст);
    графика::нарисовать_скруглённый_прямоугольник(холст.рендерер, int(x), int(y), int(w), int(h),
                                                   int(радиус));
    со_смешением(холст);
}

void затемнить(Холст& холст) {
    SDL_SetRenderDrawColor(холст.рендерер, 0, 0, 0, 170);
    графика::нарисовать_прямоугольник(холст.рендерер, 0, 0, 600, 600);
}

void рамка(Холст& холст, int64_t цвет_rgb, int64_t x, int64_t y, int64_t w, int64_t h) {
    цвет(холст, цвет_rgb);
    без_смешения(холст);
    графика::обвести_прямоугольник(холст.рендерер, int(x), int(y), int(w), int(h));
    со_смешением(холст);
}

void линия(Холст& холст, int64_t цвет_rgb, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    цвет(холст, цвет_rgb);
    без_смешения(холст);
    SDL_RenderDrawLine(холст.рендерер, int(x1), int(y1), int(x2), int(y2));
    со_смешением(холст);
}

// --- text -------------------------------------------------------------------

int64_t ширина_строки(Холст& холст, TTF_Font* шрифт, const std::string& текст) {
    графика::размер_текста(шрифт, текст, холст.размер_текста.ширина, холст.размер_текста.высота);
    return холст.размер_текста.ширина / холст.масштаб;
}

void писать(Холст& холст, TTF_Font* шрифт, const std::string& текст, int64_t x, int64_t y,
            int64_t цвет_rgb) {
    if (текст.empty() || шрифт == nullptr) return;
    SDL_Texture* текстура = nullptr;
    if (холст.кэш_текстов != nullptr) {
        текстура = текстура_из_кэша(холст, шрифт, текст, цвет_rgb);
    } else {
        текстура = графика::текстура_текста(холст.рендерер, шрифт, текст, в_sdl(цвет_rgb),
                                            холст.размер_текста.ширина,
                                            холст.размер_текста.высота);
    }
    if (текстура == nullptr) return;
    холст.прямоугольник = SDL_Rect{int(x), int(y), int(холст.размер_текста.ширина / холст.масштаб),
                                   int(холст.размер_текста.высота / холст.масштаб)};
    SDL_RenderCopy(холст.рендерер, текстура, nullptr, &холст.прямоугольник);
    if (холст.кэш_текстов == nullptr) SDL_DestroyTexture(текстура);
}

void писать_справа(Холст& холст, TTF_Font* шрифт, const std::string& текст, int64_t x, int64_t y,
                   int64_t цвет_rgb) {
    писать(холст, шрифт, текст, x - ширина_строки(холст, шрифт, текст), y, цвет_rgb);
}

void писать_по_центру(Холст& холст, TTF_Font* шрифт, const std::string& текст, int64_t x,
                      int64_t y, int64_t цвет_rgb) {
    писать(холст, шрифт, текст, x - ширина_строки(холст, шрифт, текст) / 2, y, цвет_rgb);
}

std::string обрезать_по_ширине(Холст& холст, TTF_Font* шрифт, const std::string& текст,
                               int64_t ширина) {
    if (ширина_строки(холст, шрифт, текст) <= ширина) return текст;
    // A longer start is never narrower, so the longest start that fits is
    // found by halving the number of characters kept.
    std::string лучшее;
    int64_t низ = 0;
    int64_t верх = длина_символов(текст) - 1;
    while (низ <= верх) {
        const int64_t знаков = (низ + верх) / 2;
        std::string начало = часть_текста(текст, 0, смещение_символа(текст, знаков));
        // "Сбросить…", not "Сбросить …".
        while (!начало.empty() && пробельный(static_cast<unsigned char>(начало.back())))
            начало.pop_back();
        const std::string кандидат = начало + "…";
        if (ширина_строки(холст, шрифт, кандидат) <= ширина) {
            лучшее = кандидат;
            низ = знаков + 1;
        } else {
            верх = знаков - 1;
        }
    }
    return лучшее;
}

// --- hit test and the button ------------------------------------------------

bool внутри(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h) {
    return x <= px && px < x + w && y <= py && py < y + h;
}

bool кнопка(Холст& холст, int64_t мышь_x, int64_t мышь_y, const std::string& надпись, int64_t x,
            int64_t y, int64_t w, int64_t h, int64_t активна) {
    const bool над = внутри(мышь_x, мышь_y, x, y, w, h);
    int64_t заливка = над ? Ц_ЛИНИЯ : Ц_ПАНЕЛЬ2;
    if (активна != 0) заливка = над ? 0x6BA0FF : Ц_СИНИЙ;
    залить_скругл(холст, заливка, x, y, w, h, 6);
    if (активна == 0) рамка(холст, Ц_ЛИНИЯ, x, y, w, h);
    // The label keeps clear of the outline and the rounded corners.
    constexpr int64_t ПОЛЕ = 2;
    const int64_t место = w - 2 * ПОЛЕ;
    if (ширина_строки(холст, холст.шрифт, надпись) <= место) {
        писать_по_центру(холст, холст.шрифт, надпись, x + w / 2, y + (h - 20) / 2, Ц_ТЕКСТ);
    } else {
        // The small font's line is 16 high where the normal one is 20.
        писать_по_центру(холст, холст.шрифт_мелкий,
                         обрезать_по_ширине(холст, холст.шрифт_мелкий, надпись, место),
                         x + w / 2, y + (h - 16) / 2, Ц_ТЕКСТ);
    }
    return над;
}
