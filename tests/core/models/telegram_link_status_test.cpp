/*
 * Checks how a Telegram link status is read from JSON. fromJson fills the fields from a complete
 * object, reads null data or absent keys as not linked, and fails on a value of the wrong type.
 */
#include "core/models/telegram_link_status.h"
#include "record_cases.h"

#include <gtest/gtest.h>

using recordCases::parse;

namespace {

const char *const kLinked = R"({"linked": true, "username": "sara_k", "firstName": "Sara"})";

} // namespace

TEST(TelegramLinkStatus, ReadsEveryField) {
    const TelegramLinkStatus s = TelegramLinkStatus::fromJson(parse(kLinked));
    EXPECT_TRUE(s.linked);
    EXPECT_EQ(s.username, QStringLiteral("sara_k"));
    EXPECT_EQ(s.firstName, QStringLiteral("Sara"));
}

TEST(TelegramLinkStatus, NullDataAndAbsentKeysReadAsNotLinked) {
    const TelegramLinkStatus unlinked;
    EXPECT_FALSE(unlinked.linked);
    EXPECT_FALSE(unlinked.username.has_value());
    EXPECT_FALSE(unlinked.firstName.has_value());
    // Null data is not a failure: it gives a value equal to a default-constructed status.
    EXPECT_EQ(TelegramLinkStatus::fromJson(Json()), unlinked);
    recordCases::expectAbsentEqualsNull(parse(kLinked), {"linked", "username", "firstName"}, unlinked);
}

TEST(TelegramLinkStatus, MistypedKeysFail) {
    // Nothing is converted between types. The text "true" and the number 1 are both refused for
    // linked rather than read as true.
    recordCases::expectEachRejected<TelegramLinkStatus>(parse(kLinked), {
                                                                            {"linked", Json("true")},
                                                                            {"linked", Json(1)},
                                                                            {"username", Json(5)},
                                                                            {"firstName", Json(false)},
                                                                        });
}
