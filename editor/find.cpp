// The editor's find line; see find.h.
//
// Folding keeps byte offsets: the capitals of ASCII, Latin-1 and Cyrillic
// lower to letters of the same length, and ё (D1 91) becomes е (D0 B5),
// also two bytes. An "е" written with a combining diaeresis is left as it
// is: dropping the mark would move every offset after it.
#include "editor/find.h"

#include "editor/buffer.h"
#include "editor/edits.h"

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
    std::string итог = текст;
    for (size_t i = 0; i < итог.size(); ++i) {
        auto& первый = reinterpret_cast<unsigned char&>(итог[i]);
        if (первый >= 'A' && первый <= 'Z') {
            первый += 32;
            continue;
        }
        if (i + 1 >= итог.size()) break;
        auto& второй = reinterpret_cast<unsigned char&>(итог[i + 1]);
        if (первый == 0xC3 && второй >= 0x80 && второй <= 0x9E && второй != 0x97) {
            второй += 0x20;  // À..Þ, not ×
        } else if (первый == 0xD0 && второй >= 0x90 && второй <= 0x9F) {
            второй += 0x20;  // А..П
        } else if (первый == 0xD0 && второй >= 0xA0 && второй <= 0xAF) {
            первый = 0xD1;  // Р..Я
            второй -= 0x20;
        } else if (первый == 0xD0 && второй >= 0x80 && второй <= 0x8F) {
            первый = 0xD1;  // Ѐ..Џ: Ё, Є, І, Ї, Ў and the rest
            второй += 0x10;
        }
        if (первый == 0xD1 && второй == 0x91) {  // ё
            первый = 0xD0;
            второй = 0xB5;
        }
        if (первый >= 0xC0) ++i;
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
