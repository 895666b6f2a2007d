// The login screen drawn on the dummy driver and read back: the card and its
// texts, the focus frame, masking and cutting of the shown values, the caret
// by frame and its place after the shown text, the red line fitted to the fields' width, and
// the button lighting up over exactly the rectangle the login clicks test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/login_screen.h"
#include "app/main_loop.h"
#include "tests/dummy_canvas.h"
#include "tests/jobs_home.h"
#include "tests/screen_text.h"
#include "toolkit/draw.h"

namespace {

std::string точки(size_t n) {
    std::string т;
    for (size_t i = 0; i < n; ++i) т += "\xE2\x80\xA2";  // "•"
    return т;
}

TEST(ПоказПоля, точки_по_байтам_не_больше_30_и_обрезка_до_38) {
    const std::string буквы50(50, 'a');
    const struct {
        std::string значение;
        int64_t скрыть;
        std::string показ;
    } случаи[] = {
        {"", 1, ""},
        {"abc", 1, точки(3)},
        {std::string(45, 'x'), 1, точки(30)},
        {std::string(30, 'x'), 1, точки(30)},
        {"ёж", 1, точки(4)},  // two characters, four bytes
        {"", 0, ""},
        {std::string(38, 'a'), 0, std::string(38, 'a')},
        {буквы50, 0, std::string(38, 'a') + "…"},
        {"сервер.пример.рф:8443/очень/длинный/путь/к/api", 0,
         "сервер.пример.рф:8443/очень/длинный/пу…"},
    };
    for (const auto& с : случаи) EXPECT_EQ(показ_поля(с.значение, с.скрыть), с.показ) << с.значение;
}

TEST(ПоказПоля, каретка_15_кадров_видна_15_нет) {
    for (const auto& [кадр, видна] : std::vector<std::pair<int64_t, bool>>{
             {0, true}, {14, true}, {15, false}, {29, false}, {30, true}, {45, false}, {150, true}})
        EXPECT_EQ(каретка_видна(кадр), видна) << кадр;
}

class Вход : public НаХолсте {
protected:
    Состояние с;

    void SetUp() override {
        НаХолсте::SetUp();
        с.мышь_x = 10;  // outside the card
        с.мышь_y = 10;
    }
    int64_t п(int64_t x, int64_t y) { return пиксель(холст.рендерер, int(x), int(y)); }
    // The caret's left column for a field showing this text.
    int64_t x_каретки(const std::string& показ) {
        return 134 + ширина_строки(холст, холст.шрифт, показ);
    }
};

TEST_F(Вход, карточка_заголовки_подписи_и_подсказки) {
    нарисовать_вход(холст, с);
    EXPECT_EQ(п(5, 5), Ц_ФОН);
    EXPECT_EQ(п(599, 599), Ц_ФОН);
    EXPECT_EQ(п(95, 300), Ц_ПАНЕЛЬ);
    EXPECT_EQ(п(90, 300), Ц_ЛИНИЯ);
    EXPECT_EQ(п(509, 300), Ц_ЛИНИЯ);
    EXPECT_EQ(п(510, 300), Ц_ФОН);
    // The outline is square over the rounded fill: its corner pixel is drawn,
    // the fill's corner just inside it is not.
    EXPECT_EQ(п(90, 70), Ц_ЛИНИЯ);
    EXPECT_EQ(п(91, 71), Ц_ФОН);
    EXPECT_EQ(п(300, 509), Ц_ЛИНИЯ);
    TTF_Font* к = холст.шрифт_крупный;
    TTF_Font* м = холст.шрифт_мелкий;
    const std::string заголовок = "Проводник Ундры";
    const std::string подзаголовок = "файлы и сведения о твоём сервере";
    проверить_тексты(
        холст,
        {{к, заголовок, левее_центра(холст, к, заголовок, 300), 98, Ц_ТЕКСТ, Ц_ПАНЕЛЬ},
         {м, подзаголовок, левее_центра(холст, м, подзаголовок, 300), 130, Ц_ТИХИЙ, Ц_ПАНЕЛЬ},
         {м, "Адрес сервера", 120, 170, Ц_ТИХИЙ, Ц_ПАНЕЛЬ},
         {м, "Токен администратора", 120, 246, Ц_ТИХИЙ, Ц_ПАНЕЛЬ},
         {холст.шрифт, "Подключиться", левее_центра(холст, холст.шрифт, "Подключиться", 300), 357,
          Ц_ТЕКСТ, Ц_СИНИЙ},
         {м, "Токен лежит на сервере в файле admin-token.txt.", 120, 410, Ц_ТИХИЙ, Ц_ПАНЕЛЬ},
         {м, "После входа он запоминается, повторно не спросим.", 120, 428, Ц_ТИХИЙ, Ц_ПАНЕЛЬ},
         {м, "Хранится в ~/.undra-проводник, доступ только тебе.", 120, 446, Ц_ТИХИЙ,
          Ц_ПАНЕЛЬ}});
}

TEST_F(Вход, рамка_фокуса_двойная_синяя) {
    for (const int64_t поле : {0, 1}) {
        SCOPED_TRACE("focus on field " + std::to_string(поле));
        с.поле_входа = Поле_входа{поле};
        нарисовать_вход(холст, с);
        const Область фокус = поле == 0 ? ОБЛ_ПОЛЕ_АДРЕСА : ОБЛ_ПОЛЕ_ТОКЕНА;
        const Область другое = поле == 0 ? ОБЛ_ПОЛЕ_ТОКЕНА : ОБЛ_ПОЛЕ_АДРЕСА;
        const int64_t середина = фокус.y + 18;
        EXPECT_EQ(п(120, середина), Ц_СИНИЙ);
        EXPECT_EQ(п(121, середина), Ц_СИНИЙ);
        EXPECT_EQ(п(122, середина), Ц_ФОН);
        EXPECT_EQ(п(478, середина), Ц_СИНИЙ);
        EXPECT_EQ(п(479, середина), Ц_СИНИЙ);
        EXPECT_EQ(п(300, фокус.y), Ц_СИНИЙ);
        EXPECT_EQ(п(300, фокус.y + 1), Ц_СИНИЙ);
        EXPECT_EQ(п(300, фокус.y + 34), Ц_СИНИЙ);
        EXPECT_EQ(п(300, фокус.y + 35), Ц_СИНИЙ);
        EXPECT_EQ(п(120, другое.y + 18), Ц_ЛИНИЯ);
        EXPECT_EQ(п(121, другое.y + 18), Ц_ФОН);
        EXPECT_EQ(п(300, другое.y + 1), Ц_ФОН);
        EXPECT_EQ(п(480, середина), Ц_ПАНЕЛЬ);
    }
}

// Caret columns are x and x + 1, rows y + 8 … y + 27.
TEST_F(Вход, каретка_мигает_по_кадрам_только_в_поле_с_фокусом) {
    с.поле_входа = Поле_входа::адрес;
    for (const auto& [кадр, видна] : std::vector<std::pair<int64_t, bool>>{
             {0, true}, {14, true}, {15, false}, {29, false}, {30, true}}) {
        SCOPED_TRACE("frame " + std::to_string(кадр));
        с.кадр = кадр;
        нарисовать_вход(холст, с);
        EXPECT_EQ(сплошь(холст, 134, 198, 2, 20, Ц_ТЕКСТ), видна);
        EXPECT_EQ(п(134, 197), Ц_ФОН);
        EXPECT_EQ(п(134, 218), Ц_ФОН);
        EXPECT_EQ(п(136, 205), Ц_ФОН);
        if (!видна) {
            EXPECT_TRUE(сплошь(холст, 130, 198, 10, 20, Ц_ФОН));
        }
        EXPECT_TRUE(сплошь(холст, 130, 274, 10, 20, Ц_ФОН)) << "no caret in the other field";
    }
}

TEST_F(Вход, токен_точками_каретка_после_показанного) {
    struct Случай {
        std::string что, адрес, токен;
        int64_t поле;
        std::string показ;
        int64_t y;
    };
    const Случай случаи[] = {
        {"45 ASCII bytes show 30 dots", "", std::string(45, 'k'), 1, точки(30), 266},
        {"Cyrillic token: a dot per byte", "", "ключ", 1, точки(8), 266},
        {"50 characters show 38 and …", std::string(50, 'r'), "", 0,
         std::string(38, 'r') + "…", 190},
        {"short address whole", "127.0.0.1:8080", "", 0, "127.0.0.1:8080", 190},
    };
    for (const Случай& случай : случаи) {
        SCOPED_TRACE(случай.что);
        с.адрес = случай.адрес;
        с.токен = случай.токен;
        с.поле_входа = Поле_входа{случай.поле};
        с.кадр = 0;
        нарисовать_вход(холст, с);
        const int64_t x = x_каретки(случай.показ);
        EXPECT_TRUE(сплошь(холст, x, случай.y + 8, 2, 20, Ц_ТЕКСТ)) << "caret at " << x;
        EXPECT_EQ(п(x + 2, случай.y + 17), Ц_ФОН);
        // The plain value must not be on screen: only its shown form.
        проверить_тексты(холст, {{холст.шрифт, случай.показ, 132, случай.y + 8, Ц_ТЕКСТ, Ц_ФОН}});
    }
    // An empty focused token: no dots, the caret right at 134.
    с.адрес = "";
    с.токен = "";
    с.поле_входа = Поле_входа::токен;
    нарисовать_вход(холст, с);
    EXPECT_TRUE(сплошь(холст, 134, 274, 2, 20, Ц_ТЕКСТ));
    EXPECT_TRUE(сплошь(холст, 122, 274, 12, 20, Ц_ФОН));
    EXPECT_TRUE(сплошь(холст, 136, 274, 300, 20, Ц_ФОН));
}

// The caret stands at the cursor, measured in what the field shows; a field
// selected whole lies on blue.
TEST_F(Вход, каретка_у_курсора_и_выделение) {
    struct Случай {
        std::string что, значение;
        int64_t поле, после;
        std::string до_каретки;
    };
    const Случай случаи[] = {
        {"inside the address", "сервер:8080", 0, 5, "сервер"},
        {"at the address's start", "сервер", 0, 6, ""},
        {"past the 38 shown, after the …", std::string(50, 'r'), 0, 3, std::string(38, 'r') + "…"},
        {"within the 38 shown of a long one", std::string(50, 'r'), 0, 40, std::string(10, 'r')},
        {"token: the dots of the bytes before it", "ключ", 1, 1, точки(6)},
    };
    for (const Случай& к : случаи) {
        SCOPED_TRACE(к.что);
        с.поле_входа = Поле_входа{к.поле};
        (к.поле == 0 ? с.адрес : с.токен) = к.значение;
        с.знаков_после_курсора = к.после;
        с.кадр = 0;
        нарисовать_вход(холст, с);
        const int64_t y = к.поле == 0 ? 198 : 274;
        const int64_t x = x_каретки(к.до_каретки);
        EXPECT_TRUE(сплошь(холст, x, y, 2, 20, Ц_ТЕКСТ)) << "caret at " << x;
        // Nothing but the caret is that solid, so none stands at the end.
        const int64_t конец = x_каретки(показ_поля(к.значение, к.поле));
        if (конец != x) {
            EXPECT_FALSE(сплошь(холст, конец, y, 2, 20, Ц_ТЕКСТ));
        }
    }
    с.адрес = "сервер";
    с.поле_входа = Поле_входа::адрес;
    с.знаков_после_курсора = 0;
    с.поле_выделено = true;
    нарисовать_вход(холст, с);
    EXPECT_EQ(п(133, 199), Ц_СИНИЙ);
    EXPECT_EQ(п(131, 199), Ц_ФОН);
    EXPECT_EQ(п(132 + ширина_строки(холст, холст.шрифт, "сервер"), 199), Ц_ФОН);
}

TEST_F(Вход, красная_строка_по_ширине_полей_в_одну_или_две_строки) {
    нарисовать_вход(холст, с);
    EXPECT_TRUE(сплошь(холст, 120, 306, 360, 32, Ц_ПАНЕЛЬ)) << "no red line without an error";
    TTF_Font* м = холст.шрифт_мелкий;

    // What fits the fields' width stands whole on one line, however many
    // characters it has.
    for (const std::string& ошибка : {std::string("Введи адрес сервера"),
                                     std::string("Нет связи: это HTTP, а не HTTPS — начни адрес с http://")}) {
        ASSERT_LE(ширина_строки(холст, м, ошибка), 360) << ошибка;
        с.ошибка_входа = ошибка;
        нарисовать_вход(холст, с);
        EXPECT_TRUE(сплошь(холст, 120, 306, 360, 10, Ц_ПАНЕЛЬ)) << ошибка;
        EXPECT_TRUE(сплошь(холст, 480, 306, 28, 32, Ц_ПАНЕЛЬ)) << ошибка;
        проверить_тексты(холст, {{м, ошибка, 120, 316, Ц_КРАСНЫЙ, Ц_ПАНЕЛЬ}});
    }

    // A longer one breaks at a space into two lines, both inside the width
    // and clear of the token field above and the button below.
    const std::string первая = "Нет связи: сервер закрыл соединение без ответа —";
    const std::string вторая = "может, нужен https://";
    с.ошибка_входа = первая + " " + вторая;
    ASSERT_GT(ширина_строки(холст, м, с.ошибка_входа), 360);
    нарисовать_вход(холст, с);
    EXPECT_TRUE(сплошь(холст, 480, 303, 28, 42, Ц_ПАНЕЛЬ));
    EXPECT_TRUE(сплошь(холст, 100, 303, 400, 3, Ц_ПАНЕЛЬ));
    EXPECT_EQ(п(300, 346), Ц_СИНИЙ);
    проверить_тексты(холст, {{м, первая, 120, 306, Ц_КРАСНЫЙ, Ц_ПАНЕЛЬ},
                             {м, вторая, 120, 322, Ц_КРАСНЫЙ, Ц_ПАНЕЛЬ}});

    // More than two lines' worth ends in "…" inside the width.
    std::string остаток = "соединение";
    for (int i = 0; i < 8; ++i) остаток += " соединение";
    с.ошибка_входа = первая + " " + остаток;
    ASSERT_GT(ширина_строки(холст, м, первая + " соединение"), 360);
    нарисовать_вход(холст, с);
    EXPECT_TRUE(сплошь(холст, 480, 303, 28, 42, Ц_ПАНЕЛЬ));
    const std::string хвост = обрезать_по_ширине(холст, м, остаток, 360);
    EXPECT_LE(ширина_строки(холст, м, хвост), 360);
    EXPECT_EQ(хвост.substr(хвост.size() - 3), "…");
    EXPECT_EQ(остаток.rfind(хвост.substr(0, хвост.size() - 3), 0), 0u);
    проверить_тексты(холст, {{м, первая, 120, 306, Ц_КРАСНЫЙ, Ц_ПАНЕЛЬ},
                             {м, хвост, 120, 322, Ц_КРАСНЫЙ, Ц_ПАНЕЛЬ}});
}

TEST_F(Вход, кнопка_и_поля_на_своих_областях) {
    // The button lights up over exactly its rectangle.
    const Область о = ОБЛ_ПОДКЛЮЧИТЬСЯ;
    struct Мышь {
        int64_t x, y;
        bool внутри;
    };
    for (const Мышь& м : {Мышь{о.x, о.y, true}, Мышь{о.x + о.w - 1, о.y + о.h - 1, true},
                          Мышь{о.x + о.w, о.y + 20, false}, Мышь{о.x + 20, о.y + о.h, false},
                          Мышь{о.x + 20, о.y - 1, false}}) {
        с.мышь_x = м.x;
        с.мышь_y = м.y;
        нарисовать_вход(холст, с);
        EXPECT_EQ(п(о.x + 2, о.y + 21), м.внутри ? 0x6BA0FF : Ц_СИНИЙ) << м.x << "," << м.y;
        EXPECT_EQ(п(о.x - 1, о.y + 21), Ц_ПАНЕЛЬ);
    }
    // The boxes: the rounded input fill inside the drawn frames.
    for (const Область& поле : {ОБЛ_ПОЛЕ_АДРЕСА, ОБЛ_ПОЛЕ_ТОКЕНА}) {
        с.поле_входа = Поле_входа{2};  // neither focused
        нарисовать_вход(холст, с);
        EXPECT_TRUE(сплошь(холст, поле.x, поле.y + 8, 1, 20, Ц_ЛИНИЯ));
        EXPECT_TRUE(сплошь(холст, поле.x + поле.w - 1, поле.y + 8, 1, 20, Ц_ЛИНИЯ));
        EXPECT_TRUE(сплошь(холст, поле.x + 10, поле.y, 340, 1, Ц_ЛИНИЯ));
        EXPECT_TRUE(сплошь(холст, поле.x + 10, поле.y + поле.h - 1, 340, 1, Ц_ЛИНИЯ));
        EXPECT_EQ(п(поле.x - 1, поле.y + 18), Ц_ПАНЕЛЬ);
        EXPECT_EQ(п(поле.x, поле.y + поле.h), Ц_ПАНЕЛЬ);
    }
}

// Through the frame loop: it draws the login screen on the first frame, then
// every 15th, so the caret goes off at frame 15 and on again at frame 30.
TEST_F(Вход, цикл_кадров_мигает_кареткой) {
    Временный_дом дом;
    Тексты строки_правки;
    Записи записи;
    std::optional<Сведения> сведения;
    с.поле_входа = Поле_входа::адрес;
    auto каретка = [&] { return сплошь(холст, 134, 198, 2, 20, Ц_ТЕКСТ); };
    auto кадр = [&] {
        шаг_кадра(холст, с, записи, строки_правки, сведения);
    };
    кадр();
    EXPECT_EQ(с.кадр, 1);
    EXPECT_EQ(п(95, 300), Ц_ПАНЕЛЬ) << "the card is drawn";
    EXPECT_TRUE(каретка());
    while (с.кадр < 15) кадр();
    EXPECT_FALSE(каретка());
    while (с.кадр < 29) кадр();
    EXPECT_FALSE(каретка()) << "no redraw between the 15th frames";
    кадр();
    EXPECT_TRUE(каретка());
}

}  // namespace
