#pragma once

#include "core/vpn/warm_delay_probe.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

// The live quality of the tunnel while it is up: every 3 s one small HTTPS request over a
// kept-alive connection through the system's route, the last 30 results kept, and from them the
// current ping, the jitter, the packet loss and a history for a sparkline. A slow network lowers
// the sampling rate instead of piling up requests: a tick that finds the previous probe still
// running is skipped. Notifies after each new sample and when stop() clears the samples.
class ConnectionQualityMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tickInterval{3000};
    static constexpr int maxSamples = 30;
    static constexpr std::chrono::milliseconds probeTimeout{2500};

    explicit ConnectionQualityMonitor(QObject *parent = nullptr);
    ~ConnectionQualityMonitor() override;

    // Starts the ticks with one at once; does nothing while running.
    void start();
    // Ends the ticks and the probe's connection; clears the samples (notifying when there were any).
    void stop();
    // Ends the ticks and the probe without a notification; nothing is notified afterwards.
    void dispose();

    bool isRunning() const { return _timer != nullptr; }
    bool isBusy() const { return _busy; }
    // Oldest first; none is a miss.
    const QList<std::optional<int>> &samples() const { return _samples; }

    std::optional<int> pingMs() const;
    std::optional<int> jitterMs() const;
    std::optional<double> packetLossPct() const;
    QList<double> history() const;

    // One tick: a probe, unless the previous one still runs. Public so that a test drives the ticks
    // in place of the timer.
    QCoro::Task<> _tick();
    // Stores one probe result: 0 ms or less, or none, is a miss; the oldest beyond 30 goes.
    void _addSample(std::optional<int> ms);

signals:
    void changed();

private:
    void _notify();

    QTimer *_timer = nullptr;
    bool _busy = false;
    // Shared with a probe still running, which may outlive its place here after stop().
    std::shared_ptr<WarmDelayProbe> _probe;
    QList<std::optional<int>> _samples;
    // Moves on at every stop and dispose: a probe of an ended run drops its result.
    quint64 _run = 0;
    bool _disposed = false;
};
