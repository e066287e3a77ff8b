/*
 * Checks how a user profile and a fixed clock are turned into display values, and how one date is
 * written in different languages. The summary tests start from profileWith(), or from no profile
 * at all, set the fields they care about and hand the result to AccountSummary::from() together
 * with kNow. Because the time is an argument, day counts do not depend on when the tests run.
 * avatarLetterOf(), fixedDecimals() and shortMonthDate() are also called directly, without a
 * summary in between.
 */
#include "features/account/account_summary.h"
#include "features/account/short_month_date.h"
#include "features/account/traffic_card.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Microseconds, to match addMicroseconds(). An hour is 3,600,000,000 of them, more than 32 bits
// hold, so the LL suffix has to stay on the first factor.
constexpr qint64 kHour = 3600LL * 1000 * 1000;
constexpr qint64 kDay = 24 * kHour;

const DateTime kNow = *DateTime::parse(QStringLiteral("2026-06-10T12:00:00Z"));

// Sets only the address and the two traffic figures. Tests that need a username, plan, expiry or
// join date assign it afterwards, and the others rely on those fields keeping their defaults.
UserProfile profileWith(double used, double total) {
    UserProfile profile;
    profile.email = QStringLiteral("sara@zelmo.test");
    profile.trafficUsedGb = used;
    profile.trafficTotalGb = total;
    return profile;
}

} // namespace

TEST(AccountSummary, AvatarIsTheFirstWholeCharacterUpperCased) {
    const struct {
        const char16_t *name;
        const char16_t *letter;
    } cases[] = {
        {u"sara", u"S"},
        {u"👍🏽 thumbs", u"👍🏽"},   // emoji with a skin-tone modifier
        {u"👩‍💻dev", u"👩‍💻"}, // a joined emoji sequence
        {u"🇮🇷flag", u"🇮🇷"},                  // a flag: two regional indicators
        {u"e\u0301mile", u"E\u0301"},        // a letter with a combining accent
        {u"سارا رحیمی", u"س"},               // Persian
        {u"—", u"—"},                        // the name of a missing profile
        {u"", u"Z"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(avatarLetterOf(name), QString::fromUtf16(c.letter)) << name.toStdString();
    }
}

// The tone follows the truncated day count, not the sign of the offset. Five hours past the expiry
// is -5/24 of a day, which truncates to 0 and still reads as expiring, while rounding down would
// give -1 and expired. At the upper edge, one microsecond short of four days truncates to 3 and
// stays expiring, and exactly four days is healthy.
TEST(AccountSummary, DaysLeftAreWholeDaysTruncatedTowardZeroAndPickTheTone) {
    const struct {
        qint64 offset;
        qint64 days;
        SubscriptionTone tone;
    } cases[] = {
        {-25 * kHour, -1, SubscriptionTone::expired},  {-kDay, -1, SubscriptionTone::expired},
        {-5 * kHour, 0, SubscriptionTone::expiring},   {0, 0, SubscriptionTone::expiring},
        {5 * kHour, 0, SubscriptionTone::expiring},    {3 * kDay, 3, SubscriptionTone::expiring},
        {4 * kDay - 1, 3, SubscriptionTone::expiring}, {4 * kDay, 4, SubscriptionTone::healthy},
        {40 * kDay, 40, SubscriptionTone::healthy},
    };
    for (const auto &c : cases) {
        // The trace is in whole hours, so the case one microsecond short of four days is reported
        // as 95, not 96.
        SCOPED_TRACE(c.offset / kHour);
        UserProfile profile = profileWith(0, 0);
        profile.planExpiresAt = kNow.addMicroseconds(c.offset);
        const AccountSummary summary = AccountSummary::from(profile, kNow);
        // Stops here when there is no day count, since the next line dereferences it.
        ASSERT_TRUE(summary.daysLeft);
        EXPECT_EQ(*summary.daysLeft, c.days);
        EXPECT_EQ(summary.tone(), c.tone);
    }
    EXPECT_EQ(AccountSummary::from(profileWith(0, 0), kNow).tone(), SubscriptionTone::healthy) << "no expiry";
}

TEST(AccountSummary, WithoutAProfile) {
    const AccountSummary s = AccountSummary::from(std::nullopt, kNow);
    EXPECT_EQ(s.email, QStringLiteral("—"));
    EXPECT_EQ(s.displayName, QStringLiteral("—"));
    EXPECT_EQ(s.avatarLetter, QStringLiteral("—"));
    EXPECT_FALSE(s.planName);
    // Without a profile the summary counts as active with one device, rather than as a blocked
    // account.
    EXPECT_TRUE(s.active);
    EXPECT_FALSE(s.memberSince);
    EXPECT_FALSE(s.limited);
    EXPECT_FALSE(s.expiry);
    EXPECT_FALSE(s.daysLeft);
    EXPECT_EQ(s.deviceLimit, 1);
}

TEST(AccountSummary, DisplayNameIsTheUsernameElseTheMailboxName) {
    UserProfile profile = profileWith(0, 0);
    EXPECT_EQ(AccountSummary::from(profile, kNow).displayName, QStringLiteral("sara"));
    profile.username = QStringLiteral("sara_r");
    EXPECT_EQ(AccountSummary::from(profile, kNow).displayName, QStringLiteral("sara_r"));
    profile.username.clear();
    profile.email = QStringLiteral("@zelmo.test");
    const AccountSummary noMailbox = AccountSummary::from(profile, kNow);
    // Nothing stands before the @, so the name is empty and the avatar takes the same Z as an
    // empty name. Qt compares null and empty strings as equal, so either one passes.
    EXPECT_EQ(noMailbox.displayName, QString());
    EXPECT_EQ(noMailbox.avatarLetter, QStringLiteral("Z"));
}

// The fraction is clamped to 0..1, but the remaining amount only from below. 60 of 50 gives 1.2,
// clamped to 1, and -10 left, raised to 0. A use of -5 of 50 gives a fraction of 0 but 55
// remaining, more than the total.
TEST(AccountSummary, TrafficShares) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double used, total;
        bool limited;
        double fraction, remaining;
    } cases[] = {
        {12, 0, false, 0, 0},                            // no limit: unlimited, whatever was used
        {25, 100, true, 0.25, 75}, {60, 50, true, 1, 0}, // over the limit: a full ring, nothing left
        {50, 50, true, 1, 0},      {-5, 50, true, 0, 55},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.used);
        const AccountSummary s = AccountSummary::from(profileWith(c.used, c.total), kNow);
        EXPECT_EQ(s.limited, c.limited);
        EXPECT_DOUBLE_EQ(s.fraction, c.fraction);
        EXPECT_DOUBLE_EQ(s.remaining, c.remaining);
    }
    // A value that is not a number stays so and is written as such.
    const AccountSummary unknown = AccountSummary::from(profileWith(nan, 50), kNow);
    // NaN needs its own check because it compares unequal to everything, itself included, so a row
    // in the table above would fail even with the right result.
    EXPECT_TRUE(std::isnan(unknown.remaining));
    EXPECT_TRUE(std::isnan(unknown.fraction));
    EXPECT_EQ(fixedDecimals(unknown.remaining, 2), QStringLiteral("NaN"));
    EXPECT_EQ(fixedDecimals(12.345, 2), QStringLiteral("12.35"));
    // Rounding may carry into a new digit: 99.6 without decimals becomes three digits wide.
    EXPECT_EQ(fixedDecimals(99.6, 0), QStringLiteral("100"));
}

TEST(AccountSummary, PlanAndMembership) {
    UserProfile profile = profileWith(0, 0);
    profile.plan = UserPlan{QStringLiteral("Pro Monthly"), QStringLiteral("pro"), 3};
    profile.createdAt = kNow;
    profile.isActive = false;
    const AccountSummary s = AccountSummary::from(profile, kNow);
    EXPECT_EQ(s.planName, QStringLiteral("Pro Monthly"));
    EXPECT_EQ(s.deviceLimit, 3);
    EXPECT_EQ(s.memberSince, kNow);
    EXPECT_FALSE(s.active);
}

// The Persian form keeps the Gregorian date and changes only the order, the month name and the
// digits.
TEST(ShortMonthDate, EachLanguageWritesItsOwnOrderMonthNamesAndDigits) {
    // Midday in UTC is the same date in every zone this test could run in.
    const DateTime date = *DateTime::parse(QStringLiteral("2026-01-05T12:00:00Z"));
    EXPECT_EQ(shortMonthDate(date, QStringLiteral("en")), QStringLiteral("Jan 5, 2026"));
    EXPECT_EQ(shortMonthDate(date, QStringLiteral("fa")), QString::fromUtf16(u"۵ ژانویه ۲۰۲۶"));
    // A tag without locale data of its own falls back and still gives a date.
    EXPECT_EQ(shortMonthDate(date, QStringLiteral("xx")), QStringLiteral("5 Jan 2026"));
}
