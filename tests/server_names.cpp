// undra-server with file names that are not valid UTF-8: every reply stays
// valid UTF-8, and the name a reply gives leads back to the very file.
//
// The names are made on disk byte for byte; what the server sends is checked
// with iconv (glibc's UTF-8 decoder refuses overlong forms and surrogates),
// read with the client's own JSON reader, and then used as the path of a
// download, a rename and a delete.
#include <gtest/gtest.h>

#include <iconv.h>

#include <map>
#include <set>

#include "replies/listing.h"
#include "server/names.h"
#include "tests/server_http.h"

namespace {

bool годный_utf8(const std::string& т) {
    iconv_t к = iconv_open("UTF-32LE", "UTF-8");
    if (к == reinterpret_cast<iconv_t>(-1)) return false;
    std::string вход = т;
    char* из = вход.data();
    size_t осталось = вход.size();
    bool годен = true;
    while (годен && осталось > 0) {
        char выход[4096];
        char* в = выход;
        size_t место = sizeof выход;
        if (iconv(к, &из, &осталось, &в, &место) == static_cast<size_t>(-1))
            годен = errno == E2BIG;
    }
    iconv_close(к);
    return годен;
}

// U+F7XY, the escape of the byte 0xXY, written out by hand.
std::string замена(unsigned байт) {
    unsigned т = 0xF700 + байт;
    return {static_cast<char>(0xE0 | (т >> 12)), static_cast<char>(0x80 | ((т >> 6) & 0x3F)),
            static_cast<char>(0x80 | (т & 0x3F))};
}

struct Имя {
    const char* что;
    std::string байты;  // on disk
    std::string наружу;  // in a reply
};

// One folder holds them all, so a name and the escape of another meet:
// "\xFF" and the real U+F7FF must stay two different files.
const std::vector<Имя> ИМЕНА = {
    {"кириллица", "nОтчёт.txt", "nОтчёт.txt"},
    {"одинокий 0xFF", "n\xFF", "n" + замена(0xFF)},
    {"обрезанная последовательность", "nя\xD1", "nя" + замена(0xD1)},
    {"обрезанная трёхбайтовая", "n\xE2\x82.txt", "n" + замена(0xE2) + замена(0x82) + ".txt"},
    {"слишком длинная форма", "n\xC0\xAF", "n" + замена(0xC0) + замена(0xAF)},
    {"слишком длинная трёхбайтовая", "n\xE0\x80\xAF", "n" + замена(0xE0) + замена(0x80) + замена(0xAF)},
    {"суррогат", "n\xED\xA0\x80", "n" + замена(0xED) + замена(0xA0) + замена(0x80)},
    {"за U+10FFFF", "n\xF4\x90\x80\x80",
     "n" + замена(0xF4) + замена(0x90) + замена(0x80) + замена(0x80)},
    {"уже с кодом замены", "n\xEF\x9F\xBF", "n" + замена(0xEF) + замена(0x9F) + замена(0xBF)},
    {"соседний с заменами U+F77F", "n\xEF\x9D\xBF", "n\xEF\x9D\xBF"},
};

TEST(Имена_наружу, каждый_негодный_байт_и_код_замены_экранируются_обратимо) {
    for (const Имя& и : ИМЕНА) {
        EXPECT_EQ(сервер::имя_наружу(и.байты), и.наружу) << и.что;
        EXPECT_TRUE(годный_utf8(сервер::имя_наружу(и.байты))) << и.что;
        EXPECT_EQ(сервер::имя_внутрь(и.наружу), и.байты) << и.что;
    }
    // What no reply carries (a raw bad byte a compact-form client sends
    // back as it got it from an older server) reaches the file as it is.
    EXPECT_EQ(сервер::имя_внутрь("a\xFF\xC0"), "a\xFF\xC0");
}

class Имена_в_ответах : public Сервер_над_папкой {
protected:
    Ответ_теста get(const std::string& цель) { return запрос(порт, "GET", цель, ТОКЕН); }
    Ответ_теста post(const std::string& цель) { return запрос(порт, "POST", цель, ТОКЕН); }
    // Names of a JSON listing or search reply, read as the client reads them.
    std::set<std::string> имена_json(const std::string& цель) {
        Ответ_теста о = get(цель);
        EXPECT_EQ(о.статус, 200) << цель;
        EXPECT_TRUE(годный_utf8(о.тело)) << цель;
        Записи записи;
        ::разобрать_список(о.тело, записи);
        std::set<std::string> и;
        for (const Запись& з : записи) и.insert(з.имя);
        return и;
    }
};

TEST_F(Имена_в_ответах, имя_из_списка_годный_utf8_и_ведёт_к_тому_же_файлу) {
    std::map<std::string, std::string> содержимое;
    for (size_t i = 0; i < ИМЕНА.size(); ++i) {
        содержимое[ИМЕНА[i].наружу] = "файл " + std::to_string(i);
        записать_файл(в_корне(ИМЕНА[i].байты), содержимое[ИМЕНА[i].наружу]);
    }
    запустить();
    std::set<std::string> ждём;
    for (const Имя& и : ИМЕНА) ждём.insert(и.наружу);
    EXPECT_EQ(имена_json("/api/файлы?путь=&формат=1"), ждём);
    EXPECT_EQ(имена_json("/api/поиск?путь=&q=n&формат=1"), ждём);
    // The compact form carries the same names, so either reader sends back
    // the same path.
    Ответ_теста компактный = get("/api/файлы?путь=&формат=2");
    EXPECT_TRUE(годный_utf8(компактный.тело));
    Записи записи;
    ::разобрать_компактный(компактный.тело, записи, 0);
    std::set<std::string> компактные;
    for (const Запись& з : записи) компактные.insert(з.имя);
    EXPECT_EQ(компактные, ждём);

    for (const Имя& и : ИМЕНА) {
        Ответ_теста файл = get("/api/скачать?путь=" + закодировать(и.наружу));
        EXPECT_EQ(файл.статус, 200) << и.что;
        EXPECT_EQ(файл.тело, содержимое[и.наружу]) << и.что;
        Ответ_теста р = post("/api/переместить?путь=" + закодировать(и.наружу) +
                             "&в=" + закодировать(и.наружу + "-2"));
        EXPECT_EQ(р.статус, 200) << и.что << " " << р.тело;
        EXPECT_TRUE(есть_путь(в_корне(и.байты + "-2"))) << и.что;
        EXPECT_FALSE(есть_путь(в_корне(и.байты))) << и.что;
        Ответ_теста у = post("/api/удалить?путь=" + закодировать(и.наружу + "-2"));
        EXPECT_EQ(у.статус, 200) << и.что << " " << у.тело;
        EXPECT_FALSE(есть_путь(в_корне(и.байты + "-2"))) << и.что;
    }
}

TEST_F(Имена_в_ответах, отказ_удаления_называет_помеху_годным_utf8) {
    сделать_папку(в_корне("d\xFF"));
    ASSERT_EQ(symlink("/tmp", в_корне("d\xFF/l\xFE").c_str()), 0);
    запустить();
    Ответ_теста о = post("/api/удалить?рекурсивно=1&путь=" + закодировать("d" + замена(0xFF)));
    EXPECT_EQ(о.статус, 403) << о.тело;
    EXPECT_TRUE(годный_utf8(о.тело)) << о.тело;
    EXPECT_NE(::текст_поля(о.тело, "ошибка").find("d" + замена(0xFF) + "/l" + замена(0xFE)),
              std::string::npos)
        << о.тело;
}

}  // namespace
