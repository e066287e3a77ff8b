/*
 * Turns running upload and download totals into per-second rates by comparing each reading with
 * the one before. A failure leaves that baseline alone, so the next good reading is averaged over
 * the whole gap.
 */
#include "core/vpn/traffic_meter.h"

#include <cmath>

namespace {

qint64 delta(const std::optional<qint64> &previous, qint64 total) {
    // A total that went backwards gives 0, not a negative rate.
    if (!previous || total < *previous)
        return 0;
    return total - *previous;
}

} // namespace

qint64 TrafficMeter::rate(qint64 delta, qint64 elapsedMicroseconds) {
    // Also covers the first reading, whose elapsed time is 0.
    if (elapsedMicroseconds <= 0)
        return 0;
    // Long double keeps every digit of a byte count times a million.
    const long double perSecond = static_cast<long double>(delta) * 1000000.0L / elapsedMicroseconds;
    return static_cast<qint64>(std::llround(perSecond));
}

TrafficMeter::Outcome TrafficMeter::record(const XrayTrafficReading &reading, const DateTime &now) {
    const qint64 elapsed =
        _previousTime ? now.microsecondsSinceEpoch() - _previousTime->microsecondsSinceEpoch() : 0;
    const VpnStats sample{.upload = rate(delta(_previousUpload, reading.upload), elapsed),
                          .download = rate(delta(_previousDownload, reading.download), elapsed)};
    _previousUpload = reading.upload;
    _previousDownload = reading.download;
    _previousTime = now;
    _failureLogged = false;
    return {.sample = sample, .warning = std::nullopt};
}

TrafficMeter::Outcome TrafficMeter::fail(const QString &reason) {
    // One warning per run of failures; a successful record allows the next.
    if (_failureLogged)
        return {};
    _failureLogged = true;
    return {.sample = std::nullopt,
            .warning = QStringLiteral("[stats] tunnel traffic read failed: ") + reason};
}
