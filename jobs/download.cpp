// Downloads into the cache folder; see download.h.
//
// The job script has three lines: curl fetches the file into name + ".part";
// only when curl finished and the server said 200 is the ".part" file moved
// over the name and the purpose's step run (open it, show it, or test it for
// NUL bytes; a missing opener turns the word into "noopen"); otherwise it is
// removed. Last the status word goes into the
// slot's status file. Every path and value stands between single quotes
// through для_оболочки, and the remote path reaches the query through curl's
// --data-urlencode, so no name from the server can change what the job runs.
#include "jobs/download.h"

#include <sys/stat.h>

#include "jobs/address.h"
#include "jobs/data_folder.h"
#include "jobs/outcome.h"
#include "jobs/requests.h"
#include "jobs/slots.h"
#include "toolkit/text.h"

namespace {

// The desktop's program that opens a file with its usual application.
#ifdef __APPLE__
constexpr const char* ОТКРЫВАТЕЛЬ = "open";
#else
constexpr const char* ОТКРЫВАТЕЛЬ = "xdg-open";
#endif
constexpr int64_t ПРЕДЕЛ = 7200;

// On macOS a file handed to `open` first gets the mark of a file from the
// network, so the system's own check of downloaded programs runs on it.
std::string отметка_карантина(const std::string& путь) {
    return "xattr -w com.apple.quarantine \"0081;$(printf %x $(date +%s));Проводник Ундры;\" " +
           в_кавычках(путь) + "; ";
}

// What the job does with a complete file, ending in a space.
std::string шаг_цели(Цель_скачивания цель, const std::string& итоговый) {
    const std::string файл = в_кавычках(итоговый);
    switch (цель) {
        case Цель_скачивания::правка:
            return "if ! tr -d '\\000' < " + файл + " | cmp -s - " + файл + "; then c=bin; fi; ";
        // The opener's own failures are not seen, but its absence is: without
        // it nothing would open while the client said "Открываю".
        case Цель_скачивания::открыть:
            return "if [ \"$(uname)\" = Darwin ]; then o=open; else o=xdg-open; fi; "
                   "if ! command -v $o >/dev/null 2>&1; then c=" + std::string(НЕТ_ОТКРЫВАТЕЛЯ) +
                   "; elif [ $o = open ]; then " + отметка_карантина(итоговый) + "open " + файл +
                   "; else xdg-open " + файл + " >/dev/null 2>&1; fi; ";
        case Цель_скачивания::сохранить:
            break;
    }
    return "if [ \"$(uname)\" = Darwin ]; then " + отметка_карантина(итоговый) + "open -R " +
           файл + "; else xdg-open " + в_кавычках(папка_кэша()) + " >/dev/null 2>&1; fi; ";
}

// Size of the file in bytes; -1 when there is none.
int64_t размер_файла(const std::string& путь) {
    struct stat сведения {};
    if (stat(путь.c_str(), &сведения) != 0) return -1;
    return сведения.st_size;
}

}  // namespace

bool годное_имя(const std::string& имя) {
    return !имя.empty() && имя != "." && имя != ".." &&
           имя.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::string скрипт_скачивания(const Состояние& состояние, const std::string& путь,
                              const std::string& имя, Цель_скачивания цель, int64_t предел) {
    const std::string итоговый = папка_кэша() + "/" + имя;
    const std::string частичный = итоговый + ".part";
    // curl's own failure (cut connection, time limit hit after the headers,
    // a write error) leaves the server's 200 printed over half a file: it
    // counts as no reply, and the half file goes. A file for the editor is
    // read whole into memory, so it may not be larger than the editor takes,
    // whatever size the listing gave.
    return строка_curl("-m " + std::to_string(предел) + " -H @" + в_кавычках(путь_заголовка()) +
                           " -G --data-urlencode 'путь=" + для_оболочки(путь) + "' ",
                       основа_адреса(состояние) + "/api/скачать", частичный, "/dev/null",
                       цель == Цель_скачивания::правка ? РЕД_МАКС : 0) +
           "if [ \"$c\" = 200 ]; then mv -f " + в_кавычках(частичный) + " " +
           в_кавычках(итоговый) + "; " + шаг_цели(цель, итоговый) + "else rm -f " +
           в_кавычках(частичный) + "; fi\n" + строка_итога(Слот::скачивание);
}

void скачать(Состояние& с, const std::string& путь, const std::string& имя, int64_t размер,
             Цель_скачивания цель) {
    if (с.идёт_скачивание) {
        сказать(с, "Уже идёт скачивание — дождись конца");
        return;
    }
    // The name comes from the server: one that is no plain file name would
    // make the cache path point elsewhere.
    if (!годное_имя(имя)) {
        сказать(с, "Нельзя сохранить файл с именем «" + обрезать(имя, 28) + "»");
        return;
    }
    if (!начать_задание(с, Слот::скачивание, скрипт_скачивания(с, путь, имя, цель, ПРЕДЕЛ),
                        "Не удалось начать скачивание"))
        return;
    с.идёт_скачивание = true;
    с.скачиваемое = имя;
    с.размер_скачиваемого = размер;
    с.скачано = 0;
    с.цель_скачивания = цель;
    if (цель == Цель_скачивания::правка) {
        с.путь_правки = путь;
        с.имя_правки = имя;
    }
    сказать(с, "Скачиваю «" + обрезать(имя, 28) + "»…");
}

std::optional<Итог_приёма> принять_файл(Состояние& с) {
    if (!с.идёт_скачивание) return std::nullopt;
    const Итог_задания итог = итог_задания(Слот::скачивание);
    if (итог.слово == Слово_итога::идёт) {
        // The progress has its own place in the status bar: posted as a
        // message it would replace every other one within 10 frames.
        if (с.кадр % 10 != 0) return std::nullopt;
        const int64_t есть = размер_файла(папка_кэша() + "/" + с.скачиваемое + ".part");
        if (есть >= 0 && есть != с.скачано) {
            с.скачано = есть;
            с.перерисовать = true;
        }
        return std::nullopt;
    }
    с.идёт_скачивание = false;
    с.перерисовать = true;
    // A file for the editor cut at РЕД_МАКС grew after it was listed: it is
    // as much too big to edit as one the listing showed so.
    if (итог.слово == Слово_итога::слишком_большой && с.цель_скачивания == Цель_скачивания::правка) {
        сказать(с, ФАЙЛ_НЕ_ДЛЯ_ПРАВКИ);
        return Итог_приёма{};
    }
    if (const auto общий = принять_общий_итог(с, Вид_задания::скачивание, итог.слово)) return общий;
    switch (итог.слово) {
        case Слово_итога::не_текст:
            сказать(с, "Это не текстовый файл — править его нельзя");
            break;
        case Слово_итога::нет_открывателя:
            сказать(с, std::string("Не нашёл программу для открытия файлов (") + ОТКРЫВАТЕЛЬ + ")");
            break;
        case Слово_итога::готово:
            if (с.цель_скачивания == Цель_скачивания::правка)
                return Итог_приёма{Шаг_итога::в_редактор, папка_кэша() + "/" + с.скачиваемое};
            if (с.цель_скачивания == Цель_скачивания::сохранить)
                сказать(с, "Скачан в ~/.undra-проводник/кэш: " + обрезать(с.скачиваемое, 28));
            else
                сказать(с, "Открываю «" + обрезать(с.скачиваемое, 40) + "»");
            break;
        case Слово_итога::идёт:
        case Слово_итога::создано:
        case Слово_итога::нет_связи:
        case Слово_итога::токен_не_принят:
        case Слово_итога::слишком_большой:
        case Слово_итога::неверный_запрос:
        case Слово_итога::не_найдено:
        case Слово_итога::уже_есть:
        case Слово_итога::больше_предела:
        case Слово_итога::папка:
        case Слово_итога::иной_код:
            сказать(с, "Не удалось скачать (код " + итог.код + ")");
            break;
    }
    return Итог_приёма{};
}
