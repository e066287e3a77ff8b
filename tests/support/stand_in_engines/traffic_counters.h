#pragma once

#include <QList>
#include <QString>

#include <map>

// Xray's per-outbound byte counters. Like the real engine, a counter exists only once a connection
// has been routed to its outbound, and only when the document's policy asks for that direction.
class TrafficCounters {
public:
    struct Counter {
        QString name;
        qint64 value = 0;
    };

    TrafficCounters(bool uplinkEnabled, bool downlinkEnabled)
        : _uplinkEnabled(uplinkEnabled), _downlinkEnabled(downlinkEnabled) {}

    void registerOutbound(const QString &tag);
    void addUplink(const QString &tag, qint64 bytes);
    void addDownlink(const QString &tag, qint64 bytes);

    // Counters whose name contains pattern (all for an empty pattern), sorted by name; reset sets the
    // returned counters to 0 after reading them.
    QList<Counter> query(const QString &pattern, bool reset);

    static QString uplinkName(const QString &tag);
    static QString downlinkName(const QString &tag);

private:
    bool _uplinkEnabled;
    bool _downlinkEnabled;
    std::map<QString, qint64> _values;
};
