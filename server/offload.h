// Work that may take long, done off the engine's threads by a bounded pool.
//
// Called by the HTTP layer only. A search, a recursive delete, an fsync,
// the trash's purge or the first page of a huge folder can take seconds, and every other connection on the same engine thread
// would wait behind it. The HTTP layer fills a Работа, and поручить
// suspends the connection (the engine then neither polls nor times it out)
// and queues the work; a worker does it, keeps the reply in the record and
// resumes the connection, whose next call of the handler answers from it.
// Must not miss: a suspended connection must be resumed before its engine
// stops, so закончить_работников (which does every queued piece and joins
// the workers) runs before the engines are stopped, and once it has begun
// поручить refuses; and a worker never touches a Работа after resuming its
// connection, since the engine may answer and free it at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/listing.h"
#include "server/reply.h"
#include "server/root.h"
#include "server/transfer.h"

struct MHD_Connection;

namespace сервер {

enum class Вид_работы {
    страница, поиск, папка, переместить, удалить, конец_загрузки,
    корзина, восстановить, очистить
};

// One piece of work, owned by its request; what it needs was read from the
// request on the engine's thread.
struct Работа {
    Вид_работы вид = Вид_работы::поиск;
    Запрос_списка запрос;       // страница, поиск
    std::string что;            // поиск: the text searched for
    const std::atomic<bool>* прервать = nullptr;  // поиск: its client hung up
    std::string путь, в;        // the actions
    bool рекурсивно = false;    // удалить
    std::string ид;             // восстановить, очистить: the trash item
    bool есть_в = false, есть_ид = false;  // восстановить: `в` given; очистить: `ид` given
    Загрузка* загрузка = nullptr;  // конец_загрузки: its body came whole
    MHD_Connection* соединение = nullptr;
    Ответ итог;                 // set by the worker before it resumes
};

// Workers doing long requests; at most `очередь` wait for one.
struct Работники {
    const Корень* корень = nullptr;
    size_t предел_очереди = 0;
    std::mutex замок;
    std::condition_variable есть_работа;
    std::deque<Работа*> очередь;
    bool закрыто = false;
    std::vector<std::thread> потоки;
};

// Starts `сколько` workers over `корень`.
void начать_работников(Работники& р, const Корень& корень, int сколько, size_t очередь);
// Suspends `работа.соединение` and queues the work, at the queue's head
// when `вперёд` (a page someone is looking at waits for no search); false
// (nothing suspended) when the queue is full or the workers are stopping.
bool поручить(Работники& р, Работа& работа, bool вперёд = false);
// Refuses new work, does what is queued and joins the workers.
void закончить_работников(Работники& р);

}  // namespace сервер
