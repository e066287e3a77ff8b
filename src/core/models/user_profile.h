#pragma once

#include "core/common/date_time.h"
#include "core/common/json.h"
#include "core/models/user_plan.h"

#include <QString>

#include <optional>

// The signed-in user.
struct UserProfile {
    QString email;
    QString username;
    std::optional<UserPlan> plan;
    std::optional<DateTime> planExpiresAt;
    std::optional<DateTime> createdAt;
    double trafficUsedGb = 0;
    double trafficTotalGb = 0;
    bool isActive = true;

    static UserProfile fromJson(const Json &json);

    // Only picks the plan badge and the sidebar's plan card.
    bool isPro() const { return plan && !plan->isFree(); }

    friend bool operator==(const UserProfile &, const UserProfile &) = default;
};
