// The pool of workers for long requests; see offload.h.
//
// The queue is first come, first served, and bounded, so a crowd of long
// requests costs a pointer each and is refused past the bound, never
// waited for on an engine thread.
#include "server/offload.h"

#include <microhttpd.h>

#include "server/actions.h"
#include "server/trash.h"

namespace сервер {

namespace {

Ответ сделать(const Корень& корень, Работа& р) {
    switch (р.вид) {
        case Вид_работы::страница: return страница_папки(корень, р.запрос);
        case Вид_работы::поиск: return поиск(корень, р.запрос, р.что, *р.прервать);
        case Вид_работы::папка: return создать_папку(корень, р.путь);
        case Вид_работы::переместить: return переместить(корень, р.путь, р.в);
        case Вид_работы::удалить: return удалить(корень, р.путь, р.рекурсивно);
        case Вид_работы::конец_загрузки: return закончить_загрузку(*р.загрузка, true);
        case Вид_работы::корзина: return список_корзины(корень, р.запрос.страница);
        case Вид_работы::восстановить: return восстановить(корень, р.ид, р.есть_в ? &р.в : nullptr);
        case Вид_работы::очистить: return очистить(корень, р.есть_ид ? &р.ид : nullptr);
    }
    return ошибка(500, "Не получилось");
}

void работать(Работники& р) {
    std::unique_lock<std::mutex> з(р.замок);
    for (;;) {
        р.есть_работа.wait(з, [&р] { return р.закрыто || !р.очередь.empty(); });
        if (р.очередь.empty()) return;
        Работа* работа = р.очередь.front();
        р.очередь.pop_front();
        з.unlock();
        работа->итог = сделать(*р.корень, *работа);
        MHD_Connection* с = работа->соединение;
        // From here on the record may be gone.
        MHD_resume_connection(с);
        з.lock();
    }
}

}  // namespace

void начать_работников(Работники& р, const Корень& корень, int сколько, size_t очередь) {
    р.корень = &корень;
    р.предел_очереди = очередь;
    for (int i = 0; i < сколько; ++i) р.потоки.emplace_back(работать, std::ref(р));
}

bool поручить(Работники& р, Работа& работа, bool вперёд) {
    std::lock_guard<std::mutex> з(р.замок);
    if (р.закрыто || р.очередь.size() >= р.предел_очереди) return false;
    // Suspended before a worker can see it: resuming a connection that is
    // not suspended is undefined.
    MHD_suspend_connection(работа.соединение);
    if (вперёд)
        р.очередь.push_front(&работа);
    else
        р.очередь.push_back(&работа);
    р.есть_работа.notify_one();
    return true;
}

void закончить_работников(Работники& р) {
    {
        std::lock_guard<std::mutex> з(р.замок);
        р.закрыто = true;
    }
    р.есть_работа.notify_all();
    for (auto& п : р.потоки) п.join();
    р.потоки.clear();
}

}  // namespace сервер
