#pragma once

#include "core/common/json.h"

#include <QString>

#include <optional>

// Whether the account is linked to a Telegram user, and to whom.
struct TelegramLinkStatus {
    bool linked = false;
    std::optional<QString> username;
    std::optional<QString> firstName;

    // Takes the reply's "data"; null reads as not linked.
    static TelegramLinkStatus fromJson(const Json &json);

    friend bool operator==(const TelegramLinkStatus &, const TelegramLinkStatus &) = default;
};
