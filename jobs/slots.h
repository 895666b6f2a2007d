// Numbered background job slots: starting a job script and reading the three
// files it leaves behind (reply, error text, status word).
//
// Every request of the client goes through here (listing, server facts,
// downloads, uploads, actions, saves). Starting a job never waits for it;
// the status file задачаN.done is the only sign that a job has ended, and it
// appears whole or not at all. Starting a job in a slot first stops the job
// still running there, so a late reply can never pass for the newer job's.
// A reply that is read into memory has a bound fitting its kind: the job
// stops curl past it and leaves the word "big" and no reply file, and the
// reader checks the bound once more.
#pragma once

#include <cstdint>
#include <string>

// The job slots, by the number their files задачаN.* carry: the listing or
// search, the server facts, the download, the upload or save of an edit,
// the server action, and the server's facts history. One job at a time runs
// in each.
enum class Слот : int64_t {
    список = 1,
    сведения = 2,
    скачивание = 3,
    выгрузка = 4,
    действие = 5,
    история = 6,
};
// Every slot, in the order of their numbers.
inline constexpr Слот ВСЕ_СЛОТЫ[] = {Слот::список,   Слот::сведения, Слот::скачивание,
                                     Слот::выгрузка, Слот::действие, Слот::история};

// Bounds of the replies read into memory, in bytes. A page is 250 entries;
// in the JSON form an entry is at most a 4096-byte search path with every
// byte escaped as \u00XX (24 576 bytes) and some 150 bytes of keys, numbers
// and punctuation: 6.2 MB a page, and the compact form holds less. The
// server facts are thirteen short fields, an action's reply one message.
constexpr int64_t ПРЕДЕЛ_СПИСКА = int64_t{8} << 20;
constexpr int64_t ПРЕДЕЛ_СВЕДЕНИЙ = int64_t{64} << 10;
constexpr int64_t ПРЕДЕЛ_ДЕЙСТВИЯ = int64_t{64} << 10;
// The history is at most 720 samples of four figures, some 150 bytes each
// at the longest.
constexpr int64_t ПРЕДЕЛ_ИСТОРИИ = int64_t{256} << 10;
// The status word of a job whose reply went past its bound.
constexpr const char* СЛОВО_БОЛЬШОЙ = "big";
constexpr const char* СЛИШКОМ_БОЛЬШОЙ = "ответ сервера слишком большой";

// A reply file as read: its text, or the mark that it was over its bound.
struct Ответ_слота {
    std::string текст;
    bool слишком_большой = false;
};

// Stops the slot's running job, removes its status file, writes the script
// to задачаN.sh and runs it with sh in the background. True when started.
bool запустить_слот(Слот слот, const std::string& скрипт);
// The curl line of a job script, with the shell variable c set to the status
// code: `параметры` (each ending in a space), the body into `тело`, errors
// into `ошибки` (a path, or "/dev/null"), the address after "--". c is
// "000" whenever curl did not finish, for a reply cut short has the
// server's code but half a body. With `предел` above 0 the body may hold at
// most that many bytes: past it c is "big" and `тело` is removed. curl's
// --max-filesize alone stops only a reply that announces its length, so the
// file size limit of the shell (ulimit -f) stops the others.
std::string строка_curl(const std::string& параметры, const std::string& адрес,
                        const std::string& тело, const std::string& ошибки, int64_t предел);
// Stops every job of this process still running (at exit).
void остановить_все_задания();
// The last line of every job script: the shell variable c, curl's status
// code or a word of the script's own, into задачаN.done through ".tmp" and
// one rename.
std::string строка_итога(Слот слот);
// The status word, trimmed; "" while the job runs; "000" for a job that ended
// without a word (curl never ran).
std::string итог_слота(Слот слот);
// The reply file when it holds at most `предел` bytes ("" when it cannot be
// opened); past that, the mark alone, and the file is removed.
Ответ_слота прочитать_ответ(Слот слот, int64_t предел);
// The first line of the error file without curl's "curl: " prefix; "" if none.
std::string причина_сбоя(Слот слот);
// curl's reason for a failed connection in a short Russian sentence for the
// common cases (name not found, refused, timed out, TLS, certificate, plain
// HTTP spoken to over HTTPS); any other reason as it is.
std::string понятная_причина(const std::string& причина);
// True when a runnable curl stands on the PATH that the jobs' shell searches.
bool найден_curl();
