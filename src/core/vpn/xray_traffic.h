#pragma once

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <optional>

// Xray's cumulative byte counters of the "proxy" outbound, as its statistics client reports them.
struct XrayTrafficReading {
    qint64 download = 0;
    qint64 upload = 0;

    friend bool operator==(const XrayTrafficReading &, const XrayTrafficReading &) = default;
};

// Runs Xray's own statistics client (the engine file given) against the statistics API on the
// loopback port. None when the client cannot start, exits with another code than 0, takes longer
// than 3 s (it is then killed, so a stuck client never piles up) or prints nothing readable.
// Never fails.
QCoro::Task<std::optional<XrayTrafficReading>> readXrayTraffic(QString xrayPath, int statsPort);

// The counters in the statistics client's output: the JSON object from the first "{" to the end of
// the text, whose "stat" array holds {"name", "value"} elements. Names ending in "uplink" give the
// upload, else names ending in "downlink" the download; a later element replaces an earlier one and
// a counter that is not there counts 0. None when the text holds no such object. Never fails.
std::optional<XrayTrafficReading> parseXrayStats(const QString &output);
