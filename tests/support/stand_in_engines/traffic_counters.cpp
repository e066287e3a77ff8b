/*
 * Keeps byte totals in a map keyed by full counter name, one entry per outbound and direction.
 * registerOutbound() has to come before the add calls, which ignore names they don't find.
 */
#include "traffic_counters.h"

// Tag "proxy" gives "outbound>>>proxy>>>traffic>>>uplink".
QString TrafficCounters::uplinkName(const QString &tag) {
    return QStringLiteral("outbound>>>") + tag + QStringLiteral(">>>traffic>>>uplink");
}

QString TrafficCounters::downlinkName(const QString &tag) {
    return QStringLiteral("outbound>>>") + tag + QStringLiteral(">>>traffic>>>downlink");
}

// try_emplace leaves an existing total alone, so registering a tag again doesn't zero it.
void TrafficCounters::registerOutbound(const QString &tag) {
    if (_uplinkEnabled)
        _values.try_emplace(uplinkName(tag), 0);
    if (_downlinkEnabled)
        _values.try_emplace(downlinkName(tag), 0);
}

void TrafficCounters::addUplink(const QString &tag, qint64 bytes) {
    if (auto it = _values.find(uplinkName(tag)); it != _values.end())
        it->second += bytes;
}

void TrafficCounters::addDownlink(const QString &tag, qint64 bytes) {
    if (auto it = _values.find(downlinkName(tag)); it != _values.end())
        it->second += bytes;
}

QList<TrafficCounters::Counter> TrafficCounters::query(const QString &pattern, bool reset) {
    QList<Counter> result;
    // std::map iterates in key order, which gives the sorted result.
    for (auto &[name, value] : _values) {
        if (!pattern.isEmpty() && !name.contains(pattern))
            continue;
        // Copied before the reset, so the caller gets the old total.
        result.append({name, value});
        if (reset)
            value = 0;
    }
    return result;
}
