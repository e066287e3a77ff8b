/*
 * Turns an optional profile and a moment into the values the account page shows, by calculation
 * alone and with nothing kept between calls. AccountSummary::from copies the profile's fields,
 * then derives the rest in a fixed order: the limit before the fraction, the display name before
 * its avatar letter. tone() later maps the days left it stored to a colour role.
 */
#include "features/account/account_summary.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr qint64 kMicrosPerDay = 24LL * 3600 * 1000 * 1000;

const QString kNoValue = QStringLiteral("—");

} // namespace

AccountSummary AccountSummary::from(const std::optional<UserProfile> &profile, const DateTime &now) {
    AccountSummary s;
    if (profile) {
        s.used = profile->trafficUsedGb;
        s.total = profile->trafficTotalGb;
        s.expiry = profile->planExpiresAt;
        s.active = profile->isActive;
        s.email = profile->email;
        s.memberSince = profile->createdAt;
        if (profile->plan) {
            s.planName = profile->plan->name;
            s.deviceLimit = profile->plan->deviceLimit;
        }
    } else {
        s.email = kNoValue;
    }
    s.limited = s.total > 0;
    if (s.limited) {
        // The total is above 0 here, so it can divide. With 120 used of 100 the ratio 1.2 is
        // clamped to 1, and left is -20, so remaining becomes 0.
        s.fraction = std::clamp(s.used / s.total, 0.0, 1.0);
        const double left = s.total - s.used;
        // A value that is not a number fails every comparison and so stays as it is.
        s.remaining = left <= 0 ? 0 : left;
    }
    if (s.expiry)
        s.daysLeft = daysBetween(now, *s.expiry);
    // Without a username the part of the email before the @ is used. With no profile that gives
    // the dash, since section returns the whole text when the separator is absent.
    if (profile && !profile->username.isEmpty())
        s.displayName = profile->username;
    else
        s.displayName = s.email.section(QLatin1Char('@'), 0, 0);
    s.avatarLetter = avatarLetterOf(s.displayName);
    return s;
}

SubscriptionTone AccountSummary::tone() const {
    return subscriptionToneFor(daysLeft);
}

QString avatarLetterOf(const QString &displayName) {
    if (displayName.isEmpty())
        return QStringLiteral("Z");
    // Cutting at a grapheme boundary keeps a letter together with its combining marks, and an
    // emoji of several code units whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, displayName);
    const qsizetype end = finder.toNextBoundary();
    return displayName.left(end > 0 ? end : displayName.size()).toUpper();
}

qint64 daysBetween(const DateTime &now, const DateTime &expiry) {
    // Integer division truncates toward zero, as a duration's whole days do.
    return (expiry.microsecondsSinceEpoch() - now.microsecondsSinceEpoch()) / kMicrosPerDay;
}

SubscriptionTone subscriptionToneFor(const std::optional<qint64> &daysLeft) {
    if (daysLeft && *daysLeft < 0)
        return SubscriptionTone::expired;
    if (daysLeft && *daysLeft <= 3)
        return SubscriptionTone::expiring;
    // Reached with 4 days or more, and also when there is no expiry.
    return SubscriptionTone::healthy;
}
