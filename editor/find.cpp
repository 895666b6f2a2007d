// The editor's find line; see find.h.
//
// Folding keeps byte offsets: ASCII and Cyrillic capitals lower to letters
// of the same length, and ё (D1 91) becomes е (D0 B5), also two bytes.
#include "editor/find.h"

#include "editor/buffer.h"
#include "editor/edits.h"
#include "toolkit/text.h"

namespace {

void выделить(Состояние& с, const std::string& строка, int64_t индекс, size_t байт, size_t длина) {
    с.строка_метки = индекс;
    с.знак_метки = знак_байта(строка, int64_t(байт));
    с.строка_курсора = индекс;
    с.знак_курсора = знак_байта(строка, int64_t(байт + длина));
    с.желаемый_знак = с.знак_курсора;
}

}  // namespace

std::string свернуть(const std::string& текст) {
    std::string итог = в_нижнем(текст);
    for (size_t i = 0; i + 1 < итог.size(); ++i)
        if (итог[i] == '\xD1' && итог[i + 1] == '\x91') {
            итог[i] = '\xD0';
            итог[i + 1] = '\xB5';
        }
    return итог;
}

int64_t число_совпадений(const Тексты& строки, const std::string& искомое) {
    if (искомое.empty()) return 0;
    const std::string образец = свернуть(искомое);
    int64_t итог = 0;
    for (const std::string& строка : строки) {
        const std::string свёрнутая = свернуть(строка);
        for (size_t где = свёрнутая.find(образец); где != std::string::npos;
             где = свёрнутая.find(образец, где + образец.size()))
            ++итог;
    }
    return итог;
}

bool найти_в_правке(Состояние& с, const Тексты& строки, bool вперёд) {
    if (с.искомое.empty() || строки.empty()) return false;
    const std::string образец = свернуть(с.искомое);
    const int64_t всего = int64_t(строки.size());
    // From the cursor forwards; backwards from the selection's start, which
    // is the current match when there is one. The start line comes last
    // again for the part of it not searched first.
    const Место_правки место = вперёд || !есть_выделение(с)
                                   ? Место_правки{с.строка_курсора, с.знак_курсора}
                                   : границы_выделения(с).first;
    for (int64_t шаг = 0; шаг <= всего; ++шаг) {
        const int64_t индекс = ((место.строка + (вперёд ? шаг : -шаг)) % всего + всего) % всего;
        const std::string& строка = строки[size_t(индекс)];
        const std::string свёрнутая = свернуть(строка);
        const size_t граница = size_t(байт_знака(строка, место.знак));
        size_t где = std::string::npos;
        if (вперёд) {
            где = свёрнутая.find(образец, шаг == 0 ? граница : 0);
            if (шаг == всего && где != std::string::npos && где >= граница) где = std::string::npos;
        } else if (шаг > 0) {
            где = свёрнутая.rfind(образец);
            if (шаг == всего && где != std::string::npos && где < граница) где = std::string::npos;
        } else if (граница > 0) {
            где = свёрнутая.rfind(образец, граница - 1);
        }
        if (где != std::string::npos) {
            выделить(с, строка, индекс, где, образец.size());
            return true;
        }
    }
    return false;
}
