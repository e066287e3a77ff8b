/*
 * Builds the link status from the reply's "data" object; an absent "linked" becomes false, while
 * an absent name stays an empty optional.
 */
#include "core/models/telegram_link_status.h"

#include "core/models/record_json.h"

TelegramLinkStatus TelegramLinkStatus::fromJson(const Json &json) {
    const Json &data = recordJson::objectOrEmpty(json, "data");
    TelegramLinkStatus status;
    status.linked = json::optionalBool(data, "linked").value_or(false);
    status.username = json::optionalString(data, "username");
    status.firstName = json::optionalString(data, "firstName");
    return status;
}
