#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <utility>

// Puts engine output into the daily log without making anyone wait: lines are queued and written
// in turn, those queued meanwhile together in one write, so they reach the file in the order the
// engines printed them, however fast an engine prints, at the cost of a few writes for a flood.
// Copies share one queue; the queue outlives its owner until it is written out.
class EngineLogWriter {
public:
    EngineLogWriter();

    // Queues one log line (level "INFO" or "WARN"); returns at once.
    void write(QString level, QString message);

    // Lines queued and not yet written.
    std::size_t pending() const;

private:
    struct Queue {
        std::deque<std::pair<QString, QString>> lines;
        bool draining = false;
    };

    static QCoro::Task<> _drain(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> _queue;
};
