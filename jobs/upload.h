// Uploads of dropped files into the folder shown: the job of slot 4, its
// acceptor, and the percent-encoding of query values.
//
// The input routing hands a dropped path to `выгрузить` only on the browser
// screen with no dialog and no run question open; `принять_выгрузку` is
// polled by the frame loop every frame and also ends the editor's saves
// (editor/save.h), which share the slot. The server never overwrites through an upload: a
// name that exists is refused with 409 and its file stays as it was.
#pragma once

#include <optional>
#include <string>

#include "app/state.h"
#include "jobs/outcome.h"

// The text percent-encoded for a URL query value: 0-9 A-Z a-z - . _ / kept,
// every other byte "%" and two upper-case hex digits.
std::string кодировать_параметр(const std::string& текст);
// The three-line job script of slot 4: a path that is not a regular file ends
// at once with "dir"; otherwise curl PUTs the file to `удалённый_путь`.
std::string скрипт_выгрузки(const Состояние& состояние, const std::string& локальный_путь,
                            const std::string& удалённый_путь);
// Starts the upload of the dropped file into `папка`, or refuses while slot 4
// is busy or when the job cannot start.
void выгрузить(Состояние& состояние, const std::string& локальный_путь);
// Every frame: none while slot 4's job runs; once its word is there, the
// outcome of the upload, or of the save of an edit while идёт_сохранение is
// set. A good upload, and a good save seen from the browser, have the folder
// listed (or the search run) again.
std::optional<Итог_приёма> принять_выгрузку(Состояние& состояние);
