#pragma once

#include "core/common/json.h"

#include <QString>
#include <QtGlobal>

// The signed-in user's plan, the "plan" object of the user record.
struct UserPlan {
    QString name;
    QString planType = QStringLiteral("free"); // "free" or "pro"
    int deviceLimit = 1;

    static UserPlan fromJson(const Json &json);

    // A JSON number truncated to an integer, a string holding an integer, else 0. Never fails.
    static qint64 _int(const Json &value);

    bool isFree() const { return planType != QLatin1String("pro"); }

    friend bool operator==(const UserPlan &, const UserPlan &) = default;
};
