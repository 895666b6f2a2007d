// The login screen: one card with two fields and a button, drawn whole on
// every frame of screen 0. The red line is fitted by measured width, not by
// a count of characters: curl's reasons come in every length.
//
// The caret blinks by frame count alone ((кадр / 15) mod 2); the loop redraws
// every 15th frame outside the editor, which is all the blinking needs. The
// caret stands at the cursor, measured in the text as shown: at the end of a
// cut value it stands after the "…", and in the token field after the dots
// of the bytes before it. A field selected whole is drawn on blue.
#include "app/login_screen.h"

#include <algorithm>

#include "toolkit/draw.h"
#include "toolkit/text.h"
#include "toolkit/text_field.h"

std::string показ_поля(const std::string& значение, int64_t скрыть) {
    if (скрыть == 0) return обрезать(значение, 38);
    // Per byte, not per character: a non-ASCII token shows more dots than
    // characters, and the count stops at 30 so the length is not told beyond.
    std::string точки;
    const size_t n = std::min<size_t>(значение.size(), 30);
    for (size_t i = 0; i < n; ++i) точки += "•";
    return точки;
}

std::string показ_до_курсора(const std::string& значение, int64_t после, int64_t скрыть) {
    const std::string перед = значение.substr(0, size_t(байт_курсора(Поле_текста{значение, после})));
    if (скрыть != 0) return показ_поля(перед, 1);
    // Past the 38 characters shown the caret stands after the "…".
    return длина_символов(перед) > 38 ? показ_поля(значение, 0) : перед;
}

bool каретка_видна(int64_t кадр) { return (кадр / 15) % 2 == 0; }

void поле_ввода(Холст& холст, const Состояние& с, const std::string& подпись,
                const std::string& значение, int64_t y, int64_t в_фокусе, int64_t скрыть) {
    писать(холст, холст.шрифт_мелкий, подпись, 120, y - 20, Ц_ТИХИЙ);
    залить_скругл(холст, Ц_ФОН, 120, y, 360, 36, 6);
    if (в_фокусе != 0) {
        рамка(холст, Ц_СИНИЙ, 120, y, 360, 36);
        рамка(холст, Ц_СИНИЙ, 121, y + 1, 358, 34);
    } else {
        рамка(холст, Ц_ЛИНИЯ, 120, y, 360, 36);
    }
    const std::string показ = показ_поля(значение, скрыть);
    if (в_фокусе != 0 && с.поле_выделено)
        залить(холст, Ц_СИНИЙ, 132, y + 8, ширина_строки(холст, холст.шрифт, показ), 20);
    писать(холст, холст.шрифт, показ, 132, y + 8, Ц_ТЕКСТ);
    if (в_фокусе != 0 && каретка_видна(с.кадр)) {
        const std::string до = показ_до_курсора(значение, с.знаков_после_курсора, скрыть);
        залить(холст, Ц_ТЕКСТ, 134 + ширина_строки(холст, холст.шрифт, до), y + 8, 2, 20);
    }
}

void нарисовать_ошибку_входа(Холст& холст, const std::string& ошибка) {
    TTF_Font* шрифт = холст.шрифт_мелкий;
    if (ширина_строки(холст, шрифт, ошибка) <= ШИРИНА_ОШИБКИ) {
        писать(холст, шрифт, ошибка, 120, 316, Ц_КРАСНЫЙ);
        return;
    }
    // A reason too long for the field's width breaks at the last space that
    // lets its first line fit; the two lines share the gap above the button.
    for (size_t пробел = ошибка.rfind(' '); пробел != std::string::npos && пробел > 0;
         пробел = ошибка.rfind(' ', пробел - 1)) {
        const std::string первая = ошибка.substr(0, пробел);
        if (ширина_строки(холст, шрифт, первая) > ШИРИНА_ОШИБКИ) continue;
        писать(холст, шрифт, первая, 120, 306, Ц_КРАСНЫЙ);
        писать(холст, шрифт, обрезать_по_ширине(холст, шрифт, ошибка.substr(пробел + 1), ШИРИНА_ОШИБКИ),
               120, 322, Ц_КРАСНЫЙ);
        return;
    }
    писать(холст, шрифт, обрезать_по_ширине(холст, шрифт, ошибка, ШИРИНА_ОШИБКИ), 120, 316, Ц_КРАСНЫЙ);
}

void нарисовать_вход(Холст& холст, const Состояние& с) {
    залить(холст, Ц_ФОН, 0, 0, 600, 600);
    // The outline keeps square corners over the rounded fill.
    залить_скругл(холст, Ц_ПАНЕЛЬ, 90, 70, 420, 440, 12);
    рамка(холст, Ц_ЛИНИЯ, 90, 70, 420, 440);
    писать_по_центру(холст, холст.шрифт_крупный, "Проводник Ундры", 300, 98, Ц_ТЕКСТ);
    писать_по_центру(холст, холст.шрифт_мелкий, "файлы и сведения о твоём сервере", 300, 130,
                     Ц_ТИХИЙ);
    поле_ввода(холст, с, "Адрес сервера", с.адрес, ОБЛ_ПОЛЕ_АДРЕСА.y, с.поле_входа == Поле_входа::адрес ? 1 : 0,
               0);
    поле_ввода(холст, с, "Токен администратора", с.токен, ОБЛ_ПОЛЕ_ТОКЕНА.y,
               с.поле_входа == Поле_входа::токен ? 1 : 0, 1);
    нарисовать_ошибку_входа(холст, с.ошибка_входа);
    кнопка_в(холст, с.мышь_x, с.мышь_y, "Подключиться", ОБЛ_ПОДКЛЮЧИТЬСЯ, 1);
    писать(холст, холст.шрифт_мелкий, "Токен лежит на сервере в файле admin-token.txt.", 120, 410,
           Ц_ТИХИЙ);
    писать(холст, холст.шрифт_мелкий, "После входа он запоминается, повторно не спросим.", 120,
           428, Ц_ТИХИЙ);
    писать(холст, холст.шрифт_мелкий, "Хранится в ~/.undra-проводник, доступ только тебе.", 120,
           446, Ц_ТИХИЙ);
    if (!с.заметка_входа.empty()) {
        писать(холст, холст.шрифт_мелкий, "Несохранённые правки не пропали, они лежат в", 120, 470,
               Ц_ЖЁЛТЫЙ);
        писать(холст, холст.шрифт_мелкий, обрезать(с.заметка_входа, 52), 120, 488, Ц_ЖЁЛТЫЙ);
    }
}
