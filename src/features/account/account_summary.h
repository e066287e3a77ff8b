#pragma once

#include "core/common/date_time.h"
#include "core/models/user_profile.h"

#include <QString>

#include <optional>

// The colour role of the subscription card, picked by the days left.
enum class SubscriptionTone { expired, expiring, healthy };

// What the account page shows, derived from the profile the home screen last loaded (none
// before it has loaded) at a given moment. Nothing here is stored: the page derives it anew
// whenever it is given a profile or repaints.
struct AccountSummary {
    double used = 0;
    double total = 0;
    bool limited = false;
    double fraction = 0;
    double remaining = 0;
    std::optional<DateTime> expiry;
    std::optional<qint64> daysLeft;
    bool active = true;
    QString email;
    QString displayName;
    QString avatarLetter;
    // The plan's name; none means the "Free Plan" text.
    std::optional<QString> planName;
    std::optional<DateTime> memberSince;
    int deviceLimit = 1;

    static AccountSummary from(const std::optional<UserProfile> &profile, const DateTime &now);

    SubscriptionTone tone() const;
};

// The first user-perceived character (grapheme cluster) of the name, upper-cased; "Z" for an
// empty name.
QString avatarLetterOf(const QString &displayName);

// Whole days from now to the expiry, truncated toward zero (5 hours either way is 0).
qint64 daysBetween(const DateTime &now, const DateTime &expiry);

SubscriptionTone subscriptionToneFor(const std::optional<qint64> &daysLeft);
