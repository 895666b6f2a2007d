// The connection to the one server: typing into the login fields, starting a
// connection attempt, and ending it for good or back to the login screen.
//
// Called by the login input (typing, paste, Return, the button), by start-up
// with saved credentials, by the browser's "Выйти" button and by the frame
// loop, which takes the logout or login-screen step a job's end gives
// (jobs/outcome.h). A connection is confirmed only by the first folder
// listing: until then `подключение` is 1 and nothing is saved; the listing
// acceptor saves the address and token or sends the user back here with the
// reason.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/text_field.h"

struct Состояние;
enum class Поле_входа : int64_t;

// The focused login field with its caret and selection.
Поле_текста поле_в_фокусе(const Состояние& состояние);
// Puts the edited field back into the focused login field.
void задать_поле_входа(Состояние& состояние, const Поле_текста& поле);
// Moves the focus to a login field, the caret to its end.
void фокус_входа(Состояние& состояние, Поле_входа поле);
// Puts the text in the focused login field at the caret, in place of the
// field when it is all selected, and clears the red line.
void вставить_в_поле(Состояние& состояние, const std::string& текст);
// Refuses blank fields; otherwise opens the browser at the root, connecting,
// and requests the root listing and the server facts.
void подключиться(Состояние& состояние);
// Sets `имя_сервера`: the request base without its scheme, cut to 24.
void подготовить_показ(Состояние& состояние);
// Logs out: forgets the saved token and shows the login screen with the message.
void выйти_из_сервера(Состояние& состояние, const std::string& сообщение);
// Back to the login screen with the message; the token stays, no file touched.
void вернуться_на_вход(Состояние& состояние, const std::string& сообщение);
