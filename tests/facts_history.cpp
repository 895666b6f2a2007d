// The server facts' history in the client: the reader of the server's reply
// and what it refuses, the merge of the client's own samples, the acceptor of
// job 6 through the slot's files, the one request a login, and the history
// of a real undra-server taken in through the client's own job and through
// the frame loop, which draws it.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "app/state.h"
#include "jobs/data_folder.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "replies/server_history.h"
#include "replies/server_info.h"
#include "tests/dummy_canvas.h"
#include "tests/jobs_home.h"
#include "tests/server_fixture.h"
#include "tests/slot_files.h"
#include "toolkit/palette.h"

namespace {

// Values are pasted in as raw JSON text, so a caller can also make a malformed sample: "\"0.5\""
// puts a string where the load belongs, and "-1" a negative memory figure.
std::string образец_json(int64_t время, const std::string& нагрузка = "0.25",
                         const std::string& память = "1000", const std::string& диск = "2000") {
    return "{\"время\":" + std::to_string(время) + ",\"нагрузка\":" + нагрузка +
           ",\"память\":" + память + ",\"диск\":" + диск + "}";
}

// Wraps ready samples in a reply whose step is fixed at 5. The start time с is independent of the
// samples' own times, so order and count can be broken without touching the rest of the reply.
std::string история_json(const std::vector<std::string>& образцы, int64_t с = 100) {
    std::string т = "{\"с\":" + std::to_string(с) + ",\"шаг\":5,\"образцы\":[";
    for (size_t i = 0; i < образцы.size(); ++i) т += (i ? "," : "") + образцы[i];
    return т + "]}";
}

// Sound samples 5 s apart: ряд(3) has the times 100, 105 and 110.
std::vector<std::string> ряд(int64_t сколько, int64_t первое = 100) {
    std::vector<std::string> итог;
    for (int64_t i = 0; i < сколько; ++i) итог.push_back(образец_json(первое + 5 * i));
    return итог;
}

// Keeps the times alone, so one comparison checks which samples are held and in what order.
std::vector<int64_t> времена(const std::vector<Образец_истории>& история) {
    std::vector<int64_t> итог;
    for (const Образец_истории& о : история) итог.push_back(о.время);
    return итог;
}

}  // namespace

TEST(Разбор_истории, годный_ответ_даёт_образцы_по_порядку) {
    const Разбор_истории р =
        разобрать_историю(история_json({образец_json(100, "1.5", "10", "20"), образец_json(105)}));
    EXPECT_EQ(р.ошибка, "");
    ASSERT_EQ(р.образцы.size(), 2u);
    EXPECT_EQ(р.образцы[0], (Образец_истории{100, 1.5, 10, 20}));
    EXPECT_EQ(р.образцы[1].время, 105);
    // A ring that holds nothing yet, and one that is full, are sound.
    EXPECT_EQ(разобрать_историю(история_json({})).ошибка, "");
    // 720 samples at a step of 5 s make 3600 s, one hour. This is the largest reply taken; the
    // next test refuses 721.
    EXPECT_EQ(разобрать_историю(история_json(ряд(720))).образцы.size(), 720u);
}

TEST(Разбор_истории, искажённый_длинный_или_не_по_порядку_отвергается) {
    const char* const НЕ_РАЗОБРАН = "ответ не разобран";
    const struct {
        const char* что;
        std::string ответ;
        std::string ошибка;
    } случаи[] = {
        {"не JSON", "<html>", НЕ_РАЗОБРАН},
        {"обрезан", история_json(ряд(3)).substr(0, 60), НЕ_РАЗОБРАН},
        {"нет образцов", "{\"с\":1,\"шаг\":5}", НЕ_РАЗОБРАН},
        {"образцы не массив", "{\"с\":1,\"шаг\":5,\"образцы\":{}}", НЕ_РАЗОБРАН},
        {"нет шага", "{\"с\":1,\"образцы\":[]}", НЕ_РАЗОБРАН},
        {"нет с", "{\"шаг\":5,\"образцы\":[]}", НЕ_РАЗОБРАН},
        {"без поля", история_json({"{\"время\":1,\"нагрузка\":0,\"память\":1}"}), НЕ_РАЗОБРАН},
        {"текст вместо числа", история_json({образец_json(1, "\"0.5\"")}), НЕ_РАЗОБРАН},
        {"отрицательная память", история_json({образец_json(1, "0", "-1")}), НЕ_РАЗОБРАН},
        {"не образец", история_json({"5"}), НЕ_РАЗОБРАН},
        {"721 образец", история_json(ряд(721)), "больше 720 образцов"},
        {"время назад", история_json({образец_json(105), образец_json(100)}),
         "образцы не по порядку"},
        {"время повторено", история_json({образец_json(100), образец_json(100)}),
         "образцы не по порядку"},
    };
    // The cut reply ends at byte 60, inside the first sample, since each Cyrillic letter takes two
    // bytes in UTF-8.
    for (const auto& с : случаи) {
        const Разбор_истории р = разобрать_историю(с.ответ);
        EXPECT_EQ(р.ошибка, с.ошибка) << с.что;
        // A refusal hands over no samples at all, not even the sound ones read before the fault:
        // with times 105 and 100 the first is good, yet the result is empty.
        EXPECT_TRUE(р.образцы.empty()) << с.что;
    }
}

TEST(Своя_история, держит_последний_час_не_больше_720_образцов_по_порядку) {
    std::vector<Образец_истории> и;
    // The second 1000 and the 990 are dropped because a new sample must be later than the last one
    // held; 1005 is taken.
    for (const int64_t время : {1000, 1000, 990, 1005}) добавить_образец(и, {время, 0, 0, 0});
    EXPECT_EQ(времена(и), (std::vector<int64_t>{1000, 1005}));  // none older or equal
    // A sample an hour after the first pushes it out; one second less keeps it.
    добавить_образец(и, {4599, 0, 0, 0});
    EXPECT_EQ(времена(и), (std::vector<int64_t>{1000, 1005, 4599}));
    // 4600 − 1000 is 3600, so 1000 goes, while 1005 is 3595 s old and stays.
    добавить_образец(и, {4600, 0, 0, 0});
    EXPECT_EQ(времена(и), (std::vector<int64_t>{1005, 4599, 4600}));
    // Samples closer than 5 s apart are held at most 720.
    std::vector<Образец_истории> часто;
    for (int64_t i = 0; i < 1000; ++i) добавить_образец(часто, {i, 0, 0, 0});
    ASSERT_EQ(часто.size(), 720u);
    // All 1000 times lie within one hour, so only the count limit acts: the oldest 280 go and 280
    // to 999 remain.
    EXPECT_EQ(часто.front().время, 280);
}

namespace {

// A logged-in client already waiting for the history. The reply is laid into the slot's files by
// hand, so these tests need neither a server nor a running job.
struct Приём_истории : ::testing::Test {
    Временный_дом дом;
    Состояние с;
    // Kept const as the reference copy: a refused reply must leave с.история equal to it, values
    // as well as times.
    const std::vector<Образец_истории> были = {{50, 0.1, 1, 2}, {55, 0.2, 3, 4}};

    void SetUp() override {
        с.адрес = "127.0.0.1:9";
        с.токен = "секрет";
        с.экран = Экран::обзор;
        с.история = были;
        с.ждём_истории = true;
        подготовить_папки();
    }
    // Plays one reply through: the acceptor reads it from the slot, and what it returns is carried
    // out on the same state. Tests look at the state only after both steps.
    void принять(const std::string& статус, const std::string& ответ) {
        положить_итог(Слот::история, статус, ответ);
        исполнить(с, принять_историю(с));
    }
};

}  // namespace

TEST_F(Приём_истории, годная_история_заменяет_свои_образцы_и_ставит_часы_сервера) {
    const int64_t сейчас = std::time(nullptr);
    принять("200", история_json({образец_json(сейчас + 995), образец_json(сейчас + 1000)}));
    EXPECT_FALSE(с.ждём_истории);
    EXPECT_TRUE(с.перерисовать);
    // The old samples at 50 and 55 are gone: the server's history replaces the client's own and is
    // not merged with it.
    EXPECT_EQ(времена(с.история), (std::vector<int64_t>{сейчас + 995, сейчас + 1000}));
    // The shift is the newest sample's time less the local clock, here 1000. The clock may tick
    // between the test's reading and the acceptor's, hence the margin of 2 s.
    EXPECT_NEAR(с.сдвиг_истории, 1000, 2);
    EXPECT_EQ(с.сообщение, "");
}

TEST_F(Приём_истории, негодный_ответ_назван_и_история_прежняя) {
    const struct {
        std::string статус, ответ, сообщение;
    } случаи[] = {
        {"200", история_json({образец_json(105), образец_json(100)}),
         "История сервера: образцы не по порядку"},
        {"200", история_json(ряд(721)), "История сервера: больше 720 образцов"},
        {"200", "{\"с\":", "История сервера: ответ не разобран"},
        {"big", "", "История сервера: ответ сервера слишком большой"},
        // A server that lost the route, or none reached: nothing to say.
        {"404", "{\"ошибка\":\"Нет такого адреса\"}", ""},
        {"000", "", ""},
    };
    for (const auto& к : случаи) {
        // One state serves all the cases, so the waiting flag and the message are set afresh;
        // otherwise a message from one case could pass for the next one's.
        с.ждём_истории = true;
        с.сообщение = "";
        принять(к.статус, к.ответ);
        EXPECT_EQ(с.сообщение, к.сообщение) << к.статус << " " << к.ответ.substr(0, 40);
        EXPECT_EQ(с.история, были) << к.статус;
        EXPECT_EQ(с.экран, Экран::обзор);
    }
    // Kept out of the loop because a refused token, unlike the replies above, sends the user back
    // to the login screen.
    с.ждём_истории = true;
    принять("401", "");
    EXPECT_EQ(с.экран, Экран::вход);
}

TEST_F(Приём_истории, каждые_сведения_добавляют_свой_образец) {
    // Emptied so that the only sample left is the one made from the facts.
    с.история.clear();
    с.ждём_инфо = true;
    с.сдвиг_истории = 500;
    std::optional<Сведения> сведения;
    const std::string ответ =
        "{\"нагрузка\":\"1.75 · 0.48 · 0.40\",\"ядер\":4,\"память_всего_кб\":8000000,"
        "\"память_доступно_кб\":2000000,\"диск_всего\":1000,\"диск_свободно\":400}";
    положить_итог(Слот::сведения, "200", ответ);
    const int64_t до = std::time(nullptr);
    исполнить(с, принять_инфо(с, сведения));
    ASSERT_EQ(с.история.size(), 1u);
    const Образец_истории& о = с.история[0];
    // The sample is stamped with the local clock plus the shift of 500, which puts it on the
    // server's time. Clock readings before and after bound it, as the exact second is unknown.
    EXPECT_GE(о.время, до + 500);
    EXPECT_LE(о.время, std::time(nullptr) + 500);
    // The load is the first of the three figures in the text.
    EXPECT_DOUBLE_EQ(о.нагрузка, 1.75);
    // Used memory is total less available, 8,000,000 − 2,000,000 KB, turned into bytes. The disk
    // figures are subtracted unscaled: 1000 − 400 = 600.
    EXPECT_EQ(о.память, int64_t{6'000'000} * 1024);
    EXPECT_EQ(о.диск, 600);
    // The facts did not name a history, yet the client's own sample was still added.
    EXPECT_FALSE(сведения->есть_история);
}

TEST(Запрос_истории, раз_за_вход_и_только_у_сервера_с_историей) {
    Состояние с;
    Сведения с_историей;
    с_историей.есть_история = true;
    EXPECT_FALSE(пора_спросить_историю(с, std::nullopt));
    EXPECT_FALSE(пора_спросить_историю(с, Сведения{}));
    EXPECT_TRUE(пора_спросить_историю(с, с_историей));
    // From here only the flag differs from the call above that returned true, so the flag alone
    // stops a second request.
    с.история_запрошена = true;
    EXPECT_FALSE(пора_спросить_историю(с, с_историей));
}

// The history of a running server comes in through the job's script, its
// route and its size bound, and the server's clock is this machine's.
TEST(Живая_история, сервер_отдаёт_историю_через_задание_клиента) {
    Временный_дом дом;
    Временная_папка корень;
    // Declared after the two folders, so it is destroyed before them.
    Запущенный_сервер сервер;
    const int порт = сервер.запустить(корень.путь, "токен-истории");
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    Состояние с;
    с.адрес = "127.0.0.1:" + std::to_string(порт);
    с.токен = "токен-истории";
    с.экран = Экран::обзор;
    подготовить_папки();
    запросить_историю(с);
    EXPECT_TRUE(с.история_запрошена);
    ASSERT_TRUE(с.ждём_истории);
    // Waits up to 400 × 30 ms, about 12 s, and stops as soon as the reply is taken in; the
    // assertion after the loop catches a timeout.
    for (int i = 0; i < 400 && с.ждём_истории; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        исполнить(с, принять_историю(с));
    }
    ASSERT_FALSE(с.ждём_истории);
    EXPECT_EQ(с.сообщение, "");
    ASSERT_FALSE(с.история.empty());
    EXPECT_LE(std::abs(с.история.back().время - std::time(nullptr)), 10);
    EXPECT_GT(с.история.back().память, 0);
    EXPECT_LE(std::abs(с.сдвиг_истории), 10);
}

namespace {

// Adds to the canvas everything a frame step takes, plus a real server, so the whole path from
// request to pixels runs.
class История_в_кадре : public НаХолсте {
protected:
    Временный_дом дом;
    Временная_папка корень;
    Запущенный_сервер сервер;
    Состояние с;
    Тексты строки_правки;
    Записи записи;
    std::optional<Сведения> сведения;
};

}  // namespace

// The frame loop asks for the history once the facts name it, takes it in,
// and the panel draws its newest sample: a fresh server holds one, drawn as
// a dot at the line's right end, halfway up, in a gauge colour.
TEST_F(История_в_кадре, кадры_спрашивают_историю_после_сведений_и_рисуют_её) {
    const int порт = сервер.запустить(корень.путь, "токен-кадра");
    ASSERT_GT(порт, 0) << сервер.текст_журнала();
    с.адрес = "127.0.0.1:" + std::to_string(порт);
    с.токен = "токен-кадра";
    с.экран = Экран::обзор;
    подготовить_папки();
    запросить_инфо(с);
    // The middle condition matters: before the facts arrive and the history is asked for,
    // ждём_истории is false too, and the loop could end without any request made.
    for (int i = 0; i < 400 && (с.ждём_инфо || !с.история_запрошена || с.ждём_истории); ++i) {
        шаг_кадра(холст, с, записи, строки_правки, сведения);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(с.история_запрошена);
    ASSERT_FALSE(с.ждём_истории);
    ASSERT_FALSE(с.история.empty());
    EXPECT_EQ(с.сообщение, "");
    // Without this the next frame might fall between the redraw cadences and leave the panel
    // undrawn.
    с.перерисовать = true;
    шаг_кадра(холст, с, записи, строки_правки, сведения);
    const int64_t точка = пиксель(холст.рендерер, 533, 162);
    // Any of the three gauge colours will do, since the test does not control the machine's
    // figures.
    EXPECT_TRUE(точка == Ц_ЗЕЛЁНЫЙ || точка == Ц_ЖЁЛТЫЙ || точка == Ц_КРАСНЫЙ) << std::hex << точка;
    // Asked once: the next facts leave the history alone.
    запросить_инфо(с);
    for (int i = 0; i < 400 && с.ждём_инфо; ++i) {
        шаг_кадра(холст, с, записи, строки_правки, сведения);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The flag история_запрошена is still set from the first round; a second request would have
    // set ждём_истории again.
    EXPECT_FALSE(с.ждём_истории);
}
