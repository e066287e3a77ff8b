#include "support/wait_until.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace test {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    if (condition())
        return true;
    QEventLoop loop;
    QDeadlineTimer deadline(timeoutMs);
    bool met = false;
    bool lastTurn = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        } else if (lastTurn) {
            loop.quit();
        } else if (deadline.hasExpired()) {
            // On a loaded machine one turn of the loop (a first paint, say) can outlast the whole
            // limit, and this check may then run in the same turn just before the very event it
            // waits for, which was due in time. The verdict waits for one more turn, after the
            // loop has caught up with everything due by now.
            lastTurn = true;
        }
    });
    check.start(10);
    loop.exec();
    return met;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace test
