// The GET requests of the client: folder page, search, server facts and
// their history. Each writes the header file, builds a two-line job script
// and starts it in its slot (1 for listings and searches, 2 for the server
// facts, 6 for their history).
//
// Called by the navigation code (listings), the connection, the refresh and
// the main loop's timer (server facts). Every value in a script stands
// between single quotes through для_оболочки; the token is never in a
// script, curl reads it from the header file.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/slots.h"

struct Состояние;

// Shown where listing failures go when no curl can be found.
inline constexpr const char* НЕТ_CURL = "Не найден curl — установи его";

// The GET job script for "/api/файлы", "/api/поиск", "/api/сервер" or
// "/api/сервер/история".
std::string скрипт_запроса(const Состояние& состояние, const std::string& конечная,
                           const std::string& путь, Слот слот, int64_t предел);
// Writes the header file and starts the script in the slot (3, 4 or 5);
// true when started. Otherwise says why in the status bar: the header's
// reason, or `не_начато` when the job itself could not start.
bool начать_задание(Состояние& состояние, Слот слот, const std::string& скрипт,
                    const std::string& не_начато);
// Starts the folder page (10 s) or, while поиск is set, the search (40 s).
void запросить_список(Состояние& состояние);
// Starts the server-facts job (8 s); кадр_инфо becomes кадр either way.
void запросить_инфо(Состояние& состояние);
// Starts the facts history job (8 s); история_запрошена becomes true either way.
void запросить_историю(Состояние& состояние);
