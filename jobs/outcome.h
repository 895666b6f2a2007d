// The end of a background job as a word of a closed set, the outcomes every
// kind of job shares, and the step a job's end leaves to the screens.
//
// A job leaves a status word: curl's HTTP code, "000" when curl did not
// finish, or a word its script wrote itself ("big", "dir", "bin", "noopen").
// A token the server refused, a connection that failed and a reply over its
// bound end most jobs the same way, each kind saying it with its own words;
// `принять_общий_итог` does that once, and each acceptor's switch handles
// only what is its own. The acceptors change the state record and nothing
// above it: a logout, the login screen, the editor or a new listing is a
// `Итог_приёма` they give back, and the frame loop takes that step at once,
// before the next acceptor runs, so the order within a frame is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/state.h"
#include "jobs/slots.h"

// The word a download's script leaves when no program opens files here.
constexpr const char* НЕТ_ОТКРЫВАТЕЛЯ = "noopen";

enum class Слово_итога {
    идёт,             // "": no status file yet
    готово,           // "200"
    создано,          // "201"
    нет_связи,        // "000"
    токен_не_принят,  // "401"
    слишком_большой,  // "big": the reply went past its bound
    неверный_запрос,  // "400"
    не_найдено,       // "404"
    уже_есть,         // "409"
    больше_предела,   // "413"
    папка,            // "dir": an upload of something not a regular file
    не_текст,         // "bin": a file for editing that is not text
    нет_открывателя,  // "noopen"
    иной_код,         // any other word, shown as "код NNN"
};

// A job's end: the word, and the word as written for the messages that show
// the code itself.
struct Итог_задания {
    Слово_итога слово = Слово_итога::идёт;
    std::string код;
};

// The kinds of job, for the words each says on the shared outcomes.
enum class Вид_задания { список, сведения, скачивание, выгрузка, сохранение, действие, история };

// The step a job's end leaves to the code that owns the screens.
enum class Шаг_итога {
    нет,
    выйти,           // log out with `текст`: the server refused the token
    на_вход,         // back to the login screen with `текст`, the token kept
    в_редактор,      // open the downloaded copy at the path `текст` in the editor
    обновить_папку,  // list the folder shown again, its page and search kept
};

// What an acceptor gives back once its job has ended: the step and the text
// it needs.
struct Итог_приёма {
    Шаг_итога шаг = Шаг_итога::нет;
    std::string текст;
};

Слово_итога слово_итога(const std::string& слово);
// The slot's status word (see `итог_слота`) as a job's end.
Итог_задания итог_задания(Слот слот);
// The opening every acceptor shares: none while `ждём` is false or the job
// still runs; once its word is there, clears `ждём`, asks for a redraw and
// gives the outcome.
std::optional<Итог_задания> закончилось(Состояние& состояние, bool& ждём, Слот слот);
// Applies what the kinds share: "401" is the step to log out, except for the
// server facts while a connection is tried, which is the listing's to judge;
// "000" and a reply too big are told with the kind's prefix where the kind
// has nothing more to do about them. The outcome when it handled the word;
// none when the acceptor handles it itself.
std::optional<Итог_приёма> принять_общий_итог(Состояние& состояние, Вид_задания вид,
                                             Слово_итога слово);
