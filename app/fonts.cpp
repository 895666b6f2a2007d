// Font discovery. See fonts.h; the one rule not to miss is the order: fixed
// paths, then fontconfig, then the untested last resort. A build without
// fontconfig (macOS, where the fixed system paths serve) skips the middle step.
#include "app/fonts.h"

#if defined(UNDRA_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include <cstdio>

#include "toolkit/text.h"

namespace {

// One string holds the whole list, in order of preference. The pieces are joined by the compiler,
// so each path after the first must bring its own "|"; without it two paths would merge into one
// that never opens.
const char* const КАНДИДАТЫ_ШРИФТА =
    "/System/Library/Fonts/Supplemental/Arial Unicode.ttf"
    "|/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    "|/usr/share/fonts/TTF/DejaVuSans.ttf";
const char* const ПОСЛЕДНИЙ_ШРИФТ =
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char* const КАНДИДАТЫ_МОНО =
    "/System/Library/Fonts/Menlo.ttc"
    "|/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
    "|/usr/share/fonts/TTF/DejaVuSansMono.ttf"
    "|/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";

// Proves only that the file opens for reading, not that it holds a usable font.
bool открывается(const std::string& путь) {
    if (путь.empty()) return false;
    std::FILE* файл = std::fopen(путь.c_str(), "rb");
    if (файл == nullptr) return false;
    std::fclose(файл);
    return true;
}

#if defined(UNDRA_FONTCONFIG)
// Letters the login and browser screens cannot do without.
bool есть_кириллица(FcPattern* шрифт) {
    // The character set still belongs to the pattern, so it is not destroyed here.
    FcCharSet* знаки = nullptr;
    if (FcPatternGetCharSet(шрифт, FC_CHARSET, 0, &знаки) != FcResultMatch) return false;
    // The ends of the А–Я and а–я ranges stand for the letters between them; Ё and ё lie outside
    // those ranges and are tested by themselves.
    for (const FcChar32 знак : {0x0410u, 0x042Fu, 0x0430u, 0x044Fu, 0x0401u, 0x0451u}) {
        if (!FcCharSetHasChar(знаки, знак)) return false;
    }
    return true;
}
#endif

}  // namespace

std::string первый_доступный(const std::string& кандидаты) {
    size_t начало = 0;
    // For "a|b" the pieces start at 0 and 2, then the start becomes 4, past the size 3, and the
    // loop ends. An empty list or a trailing "|" yields an empty piece, which открывается refuses.
    while (начало <= кандидаты.size()) {
        size_t конец = кандидаты.find('|', начало);
        if (конец == std::string::npos) конец = кандидаты.size();
        const std::string путь = часть_текста(кандидаты, int64_t(начало), int64_t(конец - начало));
        if (открывается(путь)) return путь;
        начало = конец + 1;
    }
    return "";
}

std::string шрифт_от_fontconfig(const std::string& семейство) {
#if !defined(UNDRA_FONTCONFIG)
    (void)семейство;
    return "";
#else
    if (!FcInit()) return "";
    std::string найдено;
    FcPattern* образец = FcPatternCreate();
    FcPatternAddString(образец, FC_FAMILY, reinterpret_cast<const FcChar8*>(семейство.c_str()));
    FcPatternAddBool(образец, FC_SCALABLE, FcTrue);
    FcLangSet* языки = FcLangSetCreate();
    FcLangSetAdd(языки, reinterpret_cast<const FcChar8*>("ru"));
    FcPatternAddLangSet(образец, FC_LANG, языки);
    // The pattern keeps its own copy of the language set.
    FcLangSetDestroy(языки);
    // Both substitutions must run before the sort, which expects a completed pattern.
    FcConfigSubstitute(nullptr, образец, FcMatchPattern);
    FcDefaultSubstitute(образец);
    FcResult итог = FcResultNoMatch;
    // Sorted best first; the first that really covers Cyrillic and opens wins.
    FcFontSet* набор = FcFontSort(nullptr, образец, FcTrue, nullptr, &итог);
    // Scalability and language in the pattern only influence the ranking, so each font is checked
    // again here.
    for (int i = 0; набор != nullptr && i < набор->nfont && найдено.empty(); i++) {
        FcPattern* шрифт = набор->fonts[i];
        FcBool масштабируемый = FcFalse;
        FcChar8* файл = nullptr;
        if (FcPatternGetBool(шрифт, FC_SCALABLE, 0, &масштабируемый) != FcResultMatch ||
            !масштабируемый)
            continue;
        if (FcPatternGetString(шрифт, FC_FILE, 0, &файл) != FcResultMatch) continue;
        if (!есть_кириллица(шрифт)) continue;
        // Copied because the file name belongs to the font set, destroyed below.
        const std::string путь = reinterpret_cast<const char*>(файл);
        if (открывается(путь)) найдено = путь;
    }
    if (набор != nullptr) FcFontSetDestroy(набор);
    FcPatternDestroy(образец);
    return найдено;
#endif
}

std::string путь_шрифта() {
    std::string путь = первый_доступный(КАНДИДАТЫ_ШРИФТА);
    if (путь.empty()) путь = шрифт_от_fontconfig("sans-serif");
    if (путь.empty()) путь = ПОСЛЕДНИЙ_ШРИФТ;
    return путь;
}

std::string путь_моно() {
    std::string путь = первый_доступный(КАНДИДАТЫ_МОНО);
    if (путь.empty()) путь = шрифт_от_fontconfig("monospace");
    // The result may then be proportional.
    if (путь.empty()) путь = путь_шрифта();
    return путь;
}
