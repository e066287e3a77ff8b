/*
 * Waits for a reply to finish or be destroyed; the QPointer turns null on destruction, so the last
 * check never reads a dead reply.
 */
#include "core/common/await_reply.h"

#include "core/common/timed_waiter.h"

#include <QPointer>

namespace Await {

QCoro::Task<bool> finished(QNetworkReply &reply) {
    if (reply.isFinished())
        co_return true;
    QPointer<QNetworkReply> alive(&reply);
    TimedWaiter waiter;
    QObject::connect(&reply, &QNetworkReply::finished, &waiter, &TimedWaiter::complete);
    QObject::connect(&reply, &QObject::destroyed, &waiter, &TimedWaiter::complete);
    co_await waiter.wait();
    co_return alive && alive->isFinished();
}

} // namespace Await
