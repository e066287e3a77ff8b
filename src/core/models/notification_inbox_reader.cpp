/*
 * Builds notification records while the reply is parsed and hands them out afterwards, so parse()
 * has to run before inbox() on the same reader. The two share the record list and the first
 * failure.
 */
#include "core/models/notification_inbox_reader.h"

#include "core/common/json_array_taker.h"
#include "core/models/record_json.h"

Json NotificationInboxReader::parse(const QByteArray &utf8) {
    static const std::vector<std::string> path{"data", "notifications"};
    const auto begin = [this] {
        _notifications.clear();
        _failure = nullptr;
    };
    const auto take = [this](Json &&element) {
        // Elements that are not objects never reach here: the whole reply's reading skips them.
        if (_failure)
            return;
        try {
            _notifications.append(UserNotification::fromJson(element));
        } catch (...) {
            // Held back instead of thrown, so the parse goes on and inbox() can raise it.
            _failure = std::current_exception();
        }
    };
    begin();
    return json::parseTakingArray(utf8, path, begin, take);
}

NotificationInbox NotificationInboxReader::inbox(const Json &json) const {
    const Json &data = recordJson::objectOrEmpty(json, "data");
    NotificationInbox inbox;
    // Asks only whether the list is there; its elements were already taken during the parse.
    if (recordJson::optionalArray(data, "notifications")) {
        if (_failure)
            std::rethrow_exception(_failure);
        inbox.notifications = _notifications;
    }
    (void)recordJson::optionalNumber(data, "unread"); // checked, not kept
    return inbox;
}
