/*
 * Samples the tunnel's delay on a timer and derives ping, jitter, loss and a sparkline from one
 * short list of results. _tick() holds _busy across its wait and then hands the result to
 * _addSample(), which trims the list and notifies. stop() and dispose() raise _run, so a wait that
 * outlasts them ends without touching the samples.
 */
#include "features/home/connection_quality_monitor.h"

#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "core/vpn/real_delay_test.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

ConnectionQualityMonitor::ConnectionQualityMonitor(QObject *parent) : QObject(parent) {}

ConnectionQualityMonitor::~ConnectionQualityMonitor() {
    dispose();
}

void ConnectionQualityMonitor::_notify() {
    if (!_disposed)
        emit changed();
}

void ConnectionQualityMonitor::start() {
    if (_timer != nullptr || _disposed)
        return;
    _timer = new QTimer(this);
    _timer->setInterval(tickInterval);
    QObject::connect(_timer, &QTimer::timeout, this, [this] { detached::start(_tick()); });
    _timer->start();
    detached::start(_tick());
}

void ConnectionQualityMonitor::stop() {
    ++_run;
    delete _timer;
    _timer = nullptr;
    if (_probe) {
        _probe->close();
        _probe.reset();
    }
    if (!_samples.isEmpty()) {
        _samples.clear();
        _notify();
    }
}

void ConnectionQualityMonitor::dispose() {
    ++_run;
    delete _timer;
    _timer = nullptr;
    if (_probe) {
        _probe->close();
        _probe.reset();
    }
    _disposed = true;
}

QCoro::Task<> ConnectionQualityMonitor::_tick() {
    if (_busy)
        co_return;
    _busy = true;
    if (!_probe)
        _probe = std::make_shared<WarmDelayProbe>(RealDelayTest::targetUrl(), probeTimeout);
    const std::shared_ptr<WarmDelayProbe> probe = _probe;
    const quint64 run = _run;
    const LifetimeGuard self(this);
    std::optional<int> ms;
    try {
        auto sampling = probe->sample();
        ms = co_await std::move(sampling);
    } catch (...) {
        if (self)
            _busy = false;
        throw;
    }
    if (!self)
        co_return;
    // A stop() followed by start() during the wait leaves a timer in place again, so the timer
    // alone would not show that the run has changed; the counter does.
    if (_timer == nullptr || run != _run) {
        // Stopped meanwhile: the result belongs to a run that has ended.
        _busy = false;
        co_return;
    }
    _addSample(ms);
    _busy = false;
}

void ConnectionQualityMonitor::_addSample(std::optional<int> ms) {
    _samples.append(ms && *ms > 0 ? ms : std::nullopt);
    while (_samples.size() > maxSamples)
        _samples.removeFirst();
    _notify();
}

// Walks back from the newest sample past the misses, so one lost probe leaves the last known ping
// standing.
std::optional<int> ConnectionQualityMonitor::pingMs() const {
    for (auto it = _samples.crbegin(); it != _samples.crend(); ++it) {
        if (*it)
            return *it;
    }
    return std::nullopt;
}

std::optional<int> ConnectionQualityMonitor::jitterMs() const {
    std::optional<int> previous;
    long long total = 0;
    int differences = 0;
    for (const std::optional<int> &sample : _samples) {
        if (!sample)
            continue;
        // Misses are skipped and the hits on both sides of one are compared: 40, none, 50, 44
        // gives the differences 10 and 6, so a jitter of 8.
        if (previous) {
            total += std::llabs(static_cast<long long>(*sample) - *previous);
            ++differences;
        }
        previous = sample;
    }
    if (differences == 0)
        return std::nullopt;
    return int(std::llround(double(total) / differences));
}

std::optional<double> ConnectionQualityMonitor::packetLossPct() const {
    if (_samples.isEmpty())
        return std::nullopt;
    // 3 misses among 30 samples give 3 * 100 / 30 = 10 %.
    const auto misses = std::count(_samples.cbegin(), _samples.cend(), std::nullopt);
    return double(misses) * 100 / double(_samples.size());
}

QList<double> ConnectionQualityMonitor::history() const {
    QList<double> values;
    if (_samples.isEmpty())
        return values;
    int peak = 0;
    bool anyHit = false;
    for (const std::optional<int> &sample : _samples) {
        if (sample) {
            peak = anyHit ? std::max(peak, *sample) : *sample;
            anyHit = true;
        }
    }
    // A miss is drawn as high as the worst hit: 40, none, 90 becomes 40, 90, 90. Without a single
    // hit each miss is 1, a flat line.
    const double missValue = anyHit ? double(peak) : 1.0;
    for (const std::optional<int> &sample : _samples)
        values.append(sample ? double(*sample) : missValue);
    return values;
}
