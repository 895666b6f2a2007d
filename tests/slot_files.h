// Job slot files for tests of the code above the jobs layer: a finished job
// written by hand, a bounded wait for a real job to end, an address on which
// nothing listens, and an acceptor's step taken as the frame loop takes it.
//
// A test that lets the client start real jobs points them at an address
// that refuses at once and waits for them before its HOME goes away, so no
// job of a finished test still runs. Use with Временный_дом (jobs_home.h).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "app/main_loop.h"
#include "jobs/data_folder.h"
#include "tests/jobs_home.h"
#include "tests/loopback.h"

// "127.0.0.1:" and a port that was free a moment ago: a connection there is
// refused at once, so curl ends with "000" in milliseconds.
inline std::string закрытый_адрес() {
    const Петля петля = привязать_петлю();
    if (петля.гнездо >= 0) close(петля.гнездо);
    return "127.0.0.1:" + std::to_string(петля.порт);
}

// Waits, at most `секунд`, until the slot's status file exists.
inline bool дождаться_итога(Слот слот, int секунд = 15) {
    for (int i = 0; i < секунд * 50; ++i) {
        if (есть_файл(путь_слота(слот, "done"))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A finished job as the script leaves it: reply, error text, status word.
inline void положить_итог(Слот слот, const std::string& статус, const std::string& ответ,
                          const std::string& ошибка = "") {
    подготовить_папки();
    записать(путь_слота(слот, "out"), ответ);
    записать(путь_слота(слот, "err"), ошибка);
    записать(путь_слота(слот, "done"), статус + "\n");
}

// Takes the step an acceptor gave, as the frame loop does right after it,
// for the acceptors whose step never opens the editor.
inline void исполнить(Состояние& состояние, const std::optional<Итог_приёма>& итог) {
    Тексты строки_правки;
    исполнить_итог(состояние, строки_правки, итог);
}
