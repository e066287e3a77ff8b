/*
 * Checks the conversion between microseconds since 1970, a flag for UTC or local time, and ISO
 * 8601 text. The cases share one reference second and add fractions or zone offsets to it. Tests
 * whose result depends on the local zone first put a LocalZone on the stack, which changes the
 * zone of the whole process until the test ends.
 */
#include "core/common/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Runs the body under a fixed local zone so local-time texts are predictable.
class LocalZone {
public:
    // The old value is copied into a string because setenv may invalidate the pointer that getenv
    // returned. tzset makes the C library take up the new zone.
    explicit LocalZone(const char *tz) {
        const char *old = std::getenv("TZ");
        _had = old != nullptr;
        if (_had)
            _old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // A variable that was not set before is removed rather than set to an empty text, as the two
    // can mean different zones.
    ~LocalZone() {
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool _had = false;
    std::string _old;
};

constexpr qint64 k20260307 = 1772874341LL; // 2026-03-07T09:05:41Z

} // namespace

// The fraction has three digits, or six when the microseconds below the millisecond are not zero:
// 123000 gives .123, while 7 gives .000007. One microsecond before 1970 must borrow from the
// second and read 23:59:59.999999.
TEST(DateTime, UtcTextHasMillisecondsAndOnlyNonZeroMicroseconds) {
    struct Case {
        qint64 micros;
        const char *text;
    } cases[] = {
        {k20260307 * 1000000, "2026-03-07T09:05:41.000Z"},
        {k20260307 * 1000000 + 123000, "2026-03-07T09:05:41.123Z"},
        {k20260307 * 1000000 + 123456, "2026-03-07T09:05:41.123456Z"},
        {k20260307 * 1000000 + 7, "2026-03-07T09:05:41.000007Z"},
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(c.micros, true).toIso8601String(),
                  QString::fromLatin1(c.text));
}

TEST(DateTime, LocalTextHasNoZoneSuffix) {
    LocalZone zone("Asia/Tehran"); // +03:30 all year since 2022
    const DateTime t = DateTime::fromMicrosecondsSinceEpoch(k20260307 * 1000000 + 500000, false);
    EXPECT_EQ(t.toIso8601String(), QStringLiteral("2026-03-07T12:35:41.500"));
    EXPECT_EQ(t.toUtc().toIso8601String(), QStringLiteral("2026-03-07T09:05:41.500Z"));
    EXPECT_EQ(t.hour(), 12);
    EXPECT_EQ(t.minute(), 35);
}

// Offsets are subtracted to reach UTC: 12:35:41+03:30 and 04:05:41-0500 are both 09:05:41Z. A
// seventh fraction digit is cut, not rounded, so .1234567 gives 123456. Text without a zone is
// local time, and a bare date is local midnight, 3 h 30 min before midnight UTC in this zone.
TEST(DateTime, ParsesZonesAndFractions) {
    LocalZone zone("Asia/Tehran");
    struct Case {
        const char *text;
        qint64 micros;
        bool utc;
    } cases[] = {
        {"2026-03-07T09:05:41Z", k20260307 * 1000000, true},
        {"2026-03-07T09:05:41.123456Z", k20260307 * 1000000 + 123456, true},
        {"2026-03-07T09:05:41.1234567Z", k20260307 * 1000000 + 123456, true},
        {"2026-03-07 09:05:41.5z", k20260307 * 1000000 + 500000, true},
        {"2026-03-07T12:35:41+03:30", k20260307 * 1000000, true},
        {"2026-03-07T04:05:41-0500", k20260307 * 1000000, true},
        {"2026-03-07T12:35:41", k20260307 * 1000000, false},
        {"2026-03-07", (k20260307 - 9 * 3600 - 5 * 60 - 41 - 3 * 3600 - 1800) * 1000000, false},
    };
    for (const Case &c : cases) {
        const auto parsed = DateTime::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.micros) << c.text;
        EXPECT_EQ(parsed->isUtc(), c.utc) << c.text;
    }
}

TEST(DateTime, RejectsWhatIsNotADate) {
    for (const char *text :
         {"", "yesterday", "2026-13-01", "2026-02-30", "2026-03-07T25:00:00Z", "2026-03-07T09:05:41Zjunk",
          "07/03/2026", "2026-03-07\n", "2026-03-07T09:05:41Z\n"})
        EXPECT_FALSE(DateTime::parse(QString::fromLatin1(text)).has_value()) << text;
}

// The type holds microseconds since 1970 in 64 bits, about 292,000 years either way; a date
// beyond that is as invalid as any other malformed one.
TEST(DateTime, DatesBeyondTheRepresentableRangeReadAsNone) {
    for (const char *text :
         {"300000-01-01", "+300000-01-01T00:00:00Z", "-300000-01-01T00:00:00Z",
          "+999999-12-31T23:59:59.999999Z", "+292278-01-01", "-292278-01-01T00:00:00+01:00"})
        EXPECT_FALSE(DateTime::parse(QString::fromLatin1(text)).has_value()) << text;

    // Far but within the range: read and written back exactly.
    for (const char *text : {"+200000-06-15T12:00:00.000Z", "-200000-06-15T12:00:00.000Z"}) {
        const std::optional<DateTime> parsed = DateTime::parse(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->toIso8601String(), QString::fromLatin1(text));
    }
}

TEST(DateTime, RoundTripsThroughItsOwnText) {
    // In UTC the text ends in Z, so reading it back does not depend on the zone of the machine.
    const DateTime now = DateTime::now().toUtc();
    const auto parsed = DateTime::parse(now.toIso8601String());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, now);
}
