#include "core/vpn/engine_log_writer.h"

#include "core/common/detached_task.h"
#include "core/logging/app_log.h"

EngineLogWriter::EngineLogWriter() : _queue(std::make_shared<Queue>()) {}

void EngineLogWriter::write(QString level, QString message) {
    _queue->lines.emplace_back(std::move(level), std::move(message));
    if (_queue->draining)
        return;
    _queue->draining = true;
    detached::start(_drain(_queue));
}

std::size_t EngineLogWriter::pending() const {
    return _queue->lines.size();
}

QCoro::Task<> EngineLogWriter::_drain(std::shared_ptr<Queue> queue) {
    while (!queue->lines.empty()) {
        // The line stays queued until it is written: one on its way to the file is still pending.
        auto [level, message] = queue->lines.front();
        // AppLog::_write never fails.
        auto writing = AppLog::_write(std::move(level), std::move(message));
        co_await std::move(writing);
        queue->lines.pop_front();
    }
    queue->draining = false;
}
