#include "core/vpn/engine_log_writer.h"

#include "core/common/detached_task.h"
#include "core/logging/app_log.h"

#include <algorithm>

namespace {

constexpr std::size_t kLinesPerWrite = 1024;

} // namespace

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
        // What has been queued meanwhile goes to the file in one write, a bounded piece at a time.
        // The lines stay queued until they are written: one on its way to the file is still pending.
        const auto end = queue->lines.begin() + qsizetype(std::min(queue->lines.size(), kLinesPerWrite));
        QList<std::pair<QString, QString>> piece(queue->lines.begin(), end);
        const qsizetype count = piece.size();
        // AppLog::_writeLines never fails.
        auto writing = AppLog::_writeLines(std::move(piece));
        co_await std::move(writing);
        queue->lines.erase(queue->lines.begin(), queue->lines.begin() + count);
    }
    queue->draining = false;
}
