#pragma once

#include "core/common/date_time.h"
#include "core/models/vpn_stats.h"
#include "core/vpn/xray_traffic.h"

#include <QString>

#include <optional>

// Turns Xray's cumulative counters, read once a second, into rates, and decides which failed
// readings are worth a log line: the first of each run of failures.
class TrafficMeter {
public:
    // What one reading gives: a sample to send, or a warning to log (either may be none).
    struct Outcome {
        std::optional<VpnStats> sample;
        std::optional<QString> warning;
    };

    // Forgets the previous totals, their time and the failure state.
    void reset() { *this = TrafficMeter(); }

    // A reading taken at `now`. The first one after a reset gives the zero sample (there is
    // nothing to compare with); a counter smaller than before (the engine restarted its count)
    // gives 0 for that direction, never a negative rate.
    Outcome record(const XrayTrafficReading &reading, const DateTime &now);

    // A reading that failed for `reason`. Only the first failure after a success (or a reset)
    // gives a warning: "[stats] tunnel traffic read failed: " and the reason.
    Outcome fail(const QString &reason);

    // delta bytes over elapsedMicroseconds as bytes per second, halves rounded away from zero;
    // 0 when no time has passed.
    static qint64 rate(qint64 delta, qint64 elapsedMicroseconds);

private:
    std::optional<qint64> _previousUpload;
    std::optional<qint64> _previousDownload;
    std::optional<DateTime> _previousTime;
    bool _failureLogged = false;
};
