/*
 * Checks how a notification record is read from JSON, starting from one complete object that the
 * tests alter key by key. A value of the wrong type fails the whole record, while absent or null
 * optional keys take defaults. The creation time is the special case: text that is no date, or no
 * value at all, is replaced by the current time.
 */
#include "core/models/user_notification.h"
#include "record_cases.h"

#include <gtest/gtest.h>

using recordCases::parse;

namespace {

const char *const kFullNotification = R"({
  "id": 41, "title": "Maintenance", "body": "Frankfurt is down tonight.",
  "createdAt": "2026-03-07T09:05:41.5Z", "readAt": "2026-03-07T10:00:00Z",
  "actionUrl": "https://example.invalid/status"
})";

} // namespace

TEST(UserNotification, ReadsEveryField) {
    const UserNotification n = UserNotification::fromJson(parse(kFullNotification));
    EXPECT_EQ(n.id, 41);
    EXPECT_EQ(n.title, QStringLiteral("Maintenance"));
    EXPECT_EQ(n.body, QStringLiteral("Frankfurt is down tonight."));
    // The fraction is normalised to three digits, so 41.5 seconds comes back as 41.500.
    EXPECT_EQ(n.createdAt.toIso8601String(), QStringLiteral("2026-03-07T09:05:41.500Z"));
    ASSERT_TRUE(n.readAt.has_value());
    EXPECT_EQ(n.readAt->toIso8601String(), QStringLiteral("2026-03-07T10:00:00.000Z"));
}

TEST(UserNotification, MissingOrMistypedKeysFail) {
    // Only id is refused when absent or null as well as when mistyped. For the other keys the
    // wrong type is what fails.
    recordCases::expectEachRejected<UserNotification>(parse(kFullNotification), {
                                                                                    {"id", std::nullopt},
                                                                                    {"id", Json()},
                                                                                    {"id", Json("41")},
                                                                                    {"title", Json(1)},
                                                                                    {"body", Json::array()},
                                                                                    {"createdAt", Json(5)},
                                                                                    {"readAt", Json(true)},
                                                                                    {"actionUrl", Json(3)},
                                                                                });
}

TEST(UserNotification, OptionalKeysAbsentOrNullTakeTheirDefaults) {
    UserNotification expected;
    expected.id = 41;
    // createdAt stays in the JSON while the optional keys are taken out, so the expected record
    // needs the same time. Its own default would be the moment of reading, which no fixed value
    // could match.
    expected.createdAt = *DateTime::parse(QStringLiteral("2026-03-07T09:05:41.5Z"));
    recordCases::expectAbsentEqualsNull(parse(kFullNotification), {"title", "body", "readAt", "actionUrl"},
                                        expected);
    EXPECT_TRUE(expected.title.isEmpty() && expected.body.isEmpty());
    EXPECT_FALSE(expected.readAt.has_value()); // unread
}

TEST(UserNotification, MissingOrUnparseableCreationTimeMeansNow) {
    // An empty optional removes the key, while Json() stores an explicit null. Both must act like
    // the two texts that hold no date.
    struct Case {
        std::optional<Json> createdAt;
    } cases[] = {{std::nullopt}, {Json()}, {Json("not a date")}, {Json("")}};
    for (const Case &c : cases) {
        const Json n = recordCases::edited(parse(kFullNotification), {"createdAt", c.createdAt});
        // The exact time of reading is unknown, so it is bracketed: createdAt must lie between a
        // clock reading before the call and one after it.
        const DateTime before = DateTime::now();
        const UserNotification read = UserNotification::fromJson(n);
        const DateTime after = DateTime::now();
        EXPECT_GE(read.createdAt, before) << n.dump();
        EXPECT_LE(read.createdAt, after) << n.dump();
        // The substituted time is local, unlike a parsed text ending in Z.
        EXPECT_FALSE(read.createdAt.isUtc()) << n.dump();
    }
}
