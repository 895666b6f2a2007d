// Numbered background job slots: starting a job script and reading the three
// files it leaves behind (reply, error text, status word).
//
// Every request of the client goes through here (listing, server facts,
// downloads, uploads, actions, saves). Starting a job never waits for it;
// the status file задачаN.done is the only sign that a job has ended, and it
// appears whole or not at all. Starting a job in a slot first stops the job
// still running there, so a late reply can never pass for the newer job's.
#pragma once

#include <cstdint>
#include <string>

// Stops the slot's running job, removes its status file, writes the script
// to задачаN.sh and runs it with sh in the background. True when started.
bool запустить_слот(int64_t слот, const std::string& скрипт);
// The last line of every job script: the shell variable c, curl's status
// code or a word of the script's own, into задачаN.done through ".tmp" and
// one rename.
std::string строка_итога(int64_t слот);
// The status word, trimmed; "" while the job runs; "000" for a job that ended
// without a word (curl never ran).
std::string итог_слота(int64_t слот);
// The whole reply file; "" when it cannot be opened.
std::string прочитать_ответ(int64_t слот);
// The first line of the error file without curl's "curl: " prefix; "" if none.
std::string причина_сбоя(int64_t слот);
// curl's reason for a failed connection in a short Russian sentence for the
// common cases (name not found, refused, timed out, TLS, certificate, plain
// HTTP spoken to over HTTPS); any other reason as it is.
std::string понятная_причина(const std::string& причина);
// True when a runnable curl stands on the PATH that the jobs' shell searches.
bool найден_curl();
