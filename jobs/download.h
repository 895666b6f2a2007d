// Downloads into the cache folder: the job of slot 3, its acceptor, and the
// check that keeps a name from the server from becoming a path of its own.
//
// Started by the browser (opening a file row, the download button, the edit
// command, the run question); `принять_файл` is polled by the frame loop
// every frame. The one rule not to miss: the transfer lands in name + ".part"
// and is moved over the name only when curl itself finished and the server
// said 200, so a cut, refused or failed transfer never replaces a cached copy
// and never reaches the opener.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/state.h"
#include "jobs/outcome.h"

// True when a name from the server may stand for a file in the cache folder:
// not empty, not "." or "..", without "/" and without a NUL byte.
// Why a file is not opened in the editor: larger than РЕД_МАКС, as listed
// or as it arrived.
constexpr const char* ФАЙЛ_НЕ_ДЛЯ_ПРАВКИ =
    "Файл больше 512 КБ — править можно только небольшие, остальные скачай";

bool годное_имя(const std::string& имя);
// The three-line job script of slot 3: fetch `путь` into the cache as `имя`
// with curl's whole-transfer limit `предел` seconds, then the purpose's step.
std::string скрипт_скачивания(const Состояние& состояние, const std::string& путь,
                              const std::string& имя, Цель_скачивания цель, int64_t предел);
// Starts the download (7200 s), or refuses: one already running, a name that
// is no file name, a job that cannot start. Says which in the status bar.
void скачать(Состояние& состояние, const std::string& путь, const std::string& имя,
             int64_t размер, Цель_скачивания цель);
// Every frame: `скачано` from the ".part" size every 10 frames while the job
// runs (the status bar shows it; no message is posted), and none; once its
// status word is there, the outcome: a file for editing is the step into the
// editor. The caller tidies the cache after acting on it (jobs/cache.h).
std::optional<Итог_приёма> принять_файл(Состояние& состояние);
