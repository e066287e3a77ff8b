#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

// A point in time with microsecond precision that remembers whether it is meant as UTC or as
// local time, and writes the ISO-8601 texts the stored files and logs use. QDateTime stops at
// milliseconds, which is why this exists.
class DateTime {
public:
    static DateTime now();
    static DateTime fromMicrosecondsSinceEpoch(qint64 microseconds, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(qint64 milliseconds, bool isUtc = false);

    // ISO-8601: a date alone, or a date and a time ("T" or a space between) with an optional
    // fraction and an optional "Z" or offset. With "Z" or an offset the result is UTC, without
    // one it is local time. Anything else gives none.
    static std::optional<DateTime> parse(const QString &text);

    qint64 microsecondsSinceEpoch() const { return _micros; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return _utc; }

    DateTime toUtc() const { return DateTime(_micros, true); }
    DateTime toLocal() const { return DateTime(_micros, false); }
    DateTime addMicroseconds(qint64 microseconds) const { return DateTime(_micros + microseconds, _utc); }

    // "2026-03-07T09:05:41.123" for local time, with "Z" appended for UTC; three more digits
    // follow the milliseconds only when the microseconds are not zero.
    QString toIso8601String() const;

    // Broken-down fields in this value's own zone.
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;

    // The same moment compares equal whatever the zone.
    friend bool operator==(const DateTime &a, const DateTime &b) { return a._micros == b._micros; }
    friend auto operator<=>(const DateTime &a, const DateTime &b) { return a._micros <=> b._micros; }

private:
    DateTime(qint64 micros, bool utc) : _micros(micros), _utc(utc) {}

    struct Fields {
        int year, month, day, hour, minute, second, millisecond, microsecond;
    };
    Fields fields() const;

    qint64 _micros = 0;
    bool _utc = false;
};
