/*
 * Holds one account device as a plain value that is filled from JSON and compared member by
 * member.
 */
#pragma once

#include "core/common/date_time.h"
#include "core/common/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One device registered on the account.
struct AccountDevice {
    qint64 id = 0;
    QString name;
    std::optional<DateTime> revokedAt;

    static AccountDevice fromJson(const Json &json);

    friend bool operator==(const AccountDevice &, const AccountDevice &) = default;
};
