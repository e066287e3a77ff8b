/*
 * Converts between one signed count of microseconds since 1970 and calendar fields or ISO-8601
 * text. Going out, the count is split into seconds and a fraction, shifted by the local offset
 * unless it is UTC, then split into days and time of day. Parsing runs the other way: it matches,
 * checks ranges, builds UTC seconds and adds the fraction last. Both directions rely on division
 * that rounds down, so moments before 1970 keep a non-negative fraction and time of day.
 */
#include "core/common/date_time.h"

#include <QDateTime>
#include <QRegularExpression>

#include <chrono>
#include <ctime>
#include <limits>

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;

// C++ division rounds toward zero, so a negative inexact quotient is lowered by one:
// floorDiv(-1500, 1000) is -2, not -1.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at its end.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: April is month 1 here, and (153 * 1 + 2) / 5 gives the 31 days of March
    // before it.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01, so
    // 1970-01-01 gives 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// The inverse of daysFromCivil: day 0 becomes 719468, era 4, year 369 of it and day 306 from
// March, which is 1 January 1970.
void civilFromDays(qint64 z, int &year, int &month, int &day) {
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. The last term matters only on the final day
    // of an era: for 146096 it keeps the result at 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// The month must be 1 to 12, since it indexes the table unchecked.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Offset of local time from UTC, in seconds, at the given UTC second.
qint64 localOffsetAt(qint64 utcSeconds) {
    // Qt's local time answers the same on every platform (struct tm has no offset on Windows).
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
}

// UTC seconds of a local wall-clock time.
qint64 localToUtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets the C library decide whether daylight saving applies on that date; 0
    // would read a summer time as standard time.
    tm.tm_isdst = -1;
    return static_cast<qint64>(std::mktime(&tm));
}

// Fills with zeros on the left up to the width; a longer number is not cut.
QString pad(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

DateTime DateTime::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return DateTime(std::chrono::duration_cast<std::chrono::microseconds>(since).count(), false);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 microseconds, bool isUtc) {
    return DateTime(microseconds, isUtc);
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 milliseconds, bool isUtc) {
    return DateTime(milliseconds * 1000, isUtc);
}

qint64 DateTime::millisecondsSinceEpoch() const {
    return floorDiv(_micros, 1000);
}

DateTime::Fields DateTime::fields() const {
    // Rounding down keeps the fraction in 0 to 999999: a count of -1 gives second -1 and 999999
    // microseconds, the last microsecond of 1969 in UTC.
    qint64 seconds = floorDiv(_micros, kMicrosPerSecond);
    const qint64 micros = _micros - seconds * kMicrosPerSecond;
    // The offset is looked up for this very second, so it follows daylight saving, and it must be
    // added before the split into days because it can change the date.
    if (!_utc)
        seconds += localOffsetAt(seconds);
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 secondOfDay = seconds - days * 86400;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(secondOfDay / 3600);
    f.minute = static_cast<int>(secondOfDay / 60 % 60);
    f.second = static_cast<int>(secondOfDay % 60);
    f.millisecond = static_cast<int>(micros / 1000);
    f.microsecond = static_cast<int>(micros % 1000);
    return f;
}

int DateTime::year() const {
    return fields().year;
}
int DateTime::month() const {
    return fields().month;
}
int DateTime::day() const {
    return fields().day;
}
int DateTime::hour() const {
    return fields().hour;
}
int DateTime::minute() const {
    return fields().minute;
}
int DateTime::second() const {
    return fields().second;
}

QString DateTime::toIso8601String() const {
    // Taken once, so all parts share one offset lookup and one conversion.
    const Fields f = fields();
    QString year;
    // Years beyond four digits, or negative, get a sign and six digits: 12345 is written +012345,
    // which parse reads back.
    if (f.year >= 0 && f.year <= 9999)
        year = pad(f.year, 4);
    else
        year = (f.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(qAbs(f.year), 6);
    QString text = year + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) +
                   QLatin1Char('T') + pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) +
                   QLatin1Char(':') + pad(f.second, 2) + QLatin1Char('.') + pad(f.millisecond, 3);
    if (f.microsecond != 0)
        text += pad(f.microsecond, 3);
    if (_utc)
        text += QLatin1Char('Z');
    return text;
}

std::optional<DateTime> DateTime::parse(const QString &text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?")));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // The month is tested before daysInMonth uses it. Hour 24 and second 60 are refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    // Digits past the sixth are below this type's precision and are dropped.
    qint64 fraction = 0;
    const QString digits = m.captured(7).left(6);
    // Zeros go on the right because the digits are a decimal fraction: "5" means 500000
    // microseconds.
    if (!digits.isEmpty())
        fraction = (digits + QString(6 - digits.size(), QLatin1Char('0'))).toLongLong();

    // Far outside the range before any arithmetic, so none of it can overflow; the exact bound
    // is checked below.
    if (qAbs(year) > 292277)
        return std::nullopt;
    const bool hasZone = !m.captured(8).isEmpty();
    qint64 seconds;
    if (hasZone) {
        seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                  hour * 3600 + minute * 60 + second;
        if (!m.captured(9).isEmpty()) {
            const int offsetMinutes =
                m.captured(10).toInt() * 60 + (m.captured(11).isEmpty() ? 0 : m.captured(11).toInt());
            // The offset is taken away to reach UTC: 12:00+02:00 is 10:00, and 12:00-05:30 is
            // 17:30. With "Z" group 9 is empty and nothing shifts.
            seconds += (m.captured(9) == QLatin1String("-") ? 1 : -1) * offsetMinutes * 60;
        }
    } else {
        seconds = localToUtcSeconds(year, month, day, hour, minute, second);
    }
    // Beyond about 292,000 years from 1970 the microseconds no longer fit the type.
    constexpr qint64 kMaxSeconds = std::numeric_limits<qint64>::max() / kMicrosPerSecond - 1;
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds)
        return std::nullopt;
    // The fraction counts forward even before 1970: 23:59:59.5 UTC on 1969-12-31 is second -1 plus
    // 500000, so -500000.
    return DateTime(seconds * kMicrosPerSecond + fraction, hasZone);
}
