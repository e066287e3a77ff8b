#include "support/scheduler_delay.h"

#include <QDir>
#include <QFile>

SchedulerDelay::SchedulerDelay() : _start(read()) {}

SchedulerDelay::Waits SchedulerDelay::read() {
    Waits waits;
    // Each thread's schedstat holds its time on a processor, its time waiting in a run queue and
    // its count of time slices, in that order.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        QFile file(tasks.filePath(thread + QStringLiteral("/schedstat")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool ok = false;
        const qint64 waited = fields.value(1).toLongLong(&ok);
        if (ok)
            waits[pid_t(thread.toInt())] = std::chrono::nanoseconds(waited);
    }
    return waits;
}

std::chrono::milliseconds SchedulerDelay::sinceStart() const {
    std::chrono::nanoseconds total{0};
    for (const auto &[thread, waited] : read()) {
        const auto before = _start.find(thread);
        // A thread that was not there at the start (or a new one under an ended one's number)
        // waited all of its wait since.
        const bool same = before != _start.end() && before->second <= waited;
        total += same ? waited - before->second : waited;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(total);
}
