#include "core/models/notification_inbox.h"
#include "record_cases.h"

#include <gtest/gtest.h>

using recordCases::parse;

namespace {

QList<qint64> ids(const NotificationInbox &inbox) {
    QList<qint64> result;
    for (const UserNotification &n : inbox.notifications)
        result.append(n.id);
    return result;
}

} // namespace

TEST(NotificationInbox, ReadsObjectsInOrderAndSkipsOtherElements) {
    const NotificationInbox inbox = NotificationInbox::fromJson(parse(R"({
      "unread": 2,
      "notifications": [{"id": 3, "title": "c"}, 17, {"id": 1}, "x", null, [], {"id": 2}]
    })"));
    EXPECT_EQ(ids(inbox), (QList<qint64>{3, 1, 2}));
    EXPECT_EQ(inbox.notifications.first().title, QStringLiteral("c"));
}

TEST(NotificationInbox, EmptyForNullDataOrNoList) {
    for (const char *data :
         {"null", "{}", R"({"notifications": null})", R"({"notifications": []})", R"({"unread": null})"})
        EXPECT_TRUE(NotificationInbox::fromJson(parse(data)).notifications.isEmpty()) << data;
}

TEST(NotificationInbox, MistypedDataFails) {
    recordCases::expectEachRejected<NotificationInbox>(
        parse(R"({"unread": 0, "notifications": [{"id": 1}]})"),
        {
            {"notifications", Json::object()},
            {"notifications", Json("x")},
            {"notifications", parse(R"([{"id": 1}, {"title": "no id"}])")},
            {"unread", Json("3")},
        });
}
