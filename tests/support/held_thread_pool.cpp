#include "support/held_thread_pool.h"

#include <QSemaphore>
#include <QThreadPool>

namespace {

constexpr int kTakeLimitMs = 30000;

} // namespace

struct HeldThreadPool::Holders {
    QSemaphore running;
    QSemaphore released;
};

HeldThreadPool::HeldThreadPool()
    : _holders(std::make_shared<Holders>()), _threads(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int thread = 0; thread < _threads; ++thread) {
        QThreadPool::globalInstance()->start([holders = _holders] {
            holders->running.release();
            holders->released.acquire();
        });
    }
    _held = _holders->running.tryAcquire(_threads, kTakeLimitMs);
}

HeldThreadPool::~HeldThreadPool() {
    letGo();
}

void HeldThreadPool::letGo() {
    if (_letGo)
        return;
    _letGo = true;
    _holders->released.release(_threads);
}
