// Saving edits back over the server's copy: the save file beside the local
// copy and the overwriting upload in slot 4.
//
// Started by the editor's "Сохранить" button, Ctrl/Cmd+S and the "Сохранить и
// закрыть" answer. The job's word is taken by `принять_выгрузку`
// (jobs/upload.h), whose save branch runs while `идёт_сохранение` is 1. The
// save file is written under a ".tmp" name and renamed into place only when
// every byte reached the disk; a file that could not be written whole is
// never uploaded, so a full disk cannot truncate the server's copy.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.h"

// The lines joined by "\r\n" (CR LF flag 1) or "\n", none after the last.
std::string текст_правки(const Тексты& строки, int64_t crlf);
// The two-line job script of slot 4 that PUTs the save file over `путь_правки`.
std::string скрипт_сохранения(const Состояние& состояние, const std::string& файл);
// Writes the save file and starts the upload; true when the job started.
// Says why in the status bar when it did not.
bool сохранить_правку(Состояние& состояние, const Тексты& строки);
// After the acceptor has taken the word of a save that was to close the
// editor or end the program: does so when the server confirmed the latest
// text; 1 when the program must end. Called by the frame loop every frame.
int64_t довести_сохранение(Состояние& состояние, Тексты& строки);
