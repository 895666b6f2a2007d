// Server actions: new folder, rename or move, delete. Each is a POST job in
// slot 5, confirmed through a dialog (browser/dialogs.h).
//
// `запустить_действие` is called by the dialogs' confirmation; the frame loop
// polls `принять_действие` every frame on the browser and editor screens.
// Only one action runs at a time. The path and the parameter travel as
// query values through curl's --data-urlencode, each quoted for the shell,
// so no name can change what the job does.
#pragma once

#include <optional>
#include <string>

#include "app/state.h"
#include "jobs/outcome.h"

// The two-line job script of a POST to "/api/" + действие with путь and, when
// the name is not empty, the parameter имя=значение.
std::string скрипт_действия(const Состояние& состояние, const std::string& действие,
                            const std::string& путь, const std::string& имя_параметра,
                            const std::string& значение);
// Starts the action in slot 5 with the message to say when it succeeds, or
// refuses while one runs or when the job cannot start.
void запустить_действие(Состояние& состояние, const std::string& действие,
                        const std::string& путь, const std::string& имя_параметра,
                        const std::string& значение, const std::string& сообщение);
// Why the finished action failed, for "не получилось: …": the reply's
// "ошибка" field, else "код " and the status; no connection and a reply too
// big in their own words.
std::string причина_неудачи(const Итог_задания& итог);
// Every frame: none while slot 5's job runs; once its word is there, the
// outcome. A success reloads the folder and the server facts itself; a
// refused token is the step to log out, left to the frame loop.
std::optional<Итог_приёма> принять_действие(Состояние& состояние);
