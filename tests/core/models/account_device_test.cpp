/*
 * Feeds AccountDevice::fromJson one complete JSON record and variations of it to pin down which
 * keys are required, which types are refused and which defaults apply. The shared recordCases
 * helpers apply the variations, so each test only supplies the changed keys or the expected
 * record.
 */
#include "core/models/account_device.h"
#include "record_cases.h"

#include <gtest/gtest.h>

using recordCases::parse;

namespace {

const char *const kFullDevice = R"({
  "id": 5, "deviceId": "b1c2", "name": "Office PC", "platform": "windows",
  "lastSeenAt": "2026-03-01T10:00:00Z", "createdAt": "2026-01-01T10:00:00Z",
  "revokedAt": "2026-03-02T08:30:00+03:30"
})";

} // namespace

TEST(AccountDevice, ReadsEveryField) {
    const AccountDevice d = AccountDevice::fromJson(parse(kFullDevice));
    EXPECT_EQ(d.id, 5);
    EXPECT_EQ(d.name, QStringLiteral("Office PC"));
    ASSERT_TRUE(d.revokedAt.has_value());
    // The offset is removed on output: 08:30 at +03:30 becomes 05:00 UTC.
    EXPECT_EQ(d.revokedAt->toIso8601String(), QStringLiteral("2026-03-02T05:00:00.000Z"));
}

TEST(AccountDevice, MissingOrMistypedKeysFail) {
    // std::nullopt stands for a key that is taken out and Json() for a null value. Only id is
    // tried with both, since the other keys may be absent. Keys that the first test does not
    // compare, such as deviceId and createdAt, are type-checked all the same.
    recordCases::expectEachRejected<AccountDevice>(parse(kFullDevice), {
                                                                           {"id", std::nullopt},
                                                                           {"id", Json()},
                                                                           {"id", Json("5")},
                                                                           {"name", Json(1)},
                                                                           {"revokedAt", Json(1)},
                                                                           {"deviceId", Json(1)},
                                                                           {"platform", Json(false)},
                                                                           {"lastSeenAt", Json(5)},
                                                                           {"createdAt", Json::object()},
                                                                       });
}

TEST(AccountDevice, OptionalKeysAbsentOrNullTakeTheirDefaults) {
    // Only id is set, so every other member keeps the value a default-constructed record has.
    AccountDevice expected;
    expected.id = 5;
    recordCases::expectAbsentEqualsNull(
        parse(kFullDevice), {"deviceId", "name", "platform", "lastSeenAt", "createdAt", "revokedAt"},
        expected);
    EXPECT_EQ(expected.name, QString());
}

// A date of the wrong JSON type is an error, but a string that is no date is not. Here "never"
// leaves revokedAt empty, as if the key were absent, and "yesterday" must merely not make parsing
// fail.
TEST(AccountDevice, UnparseableDatesAreAccepted) {
    Json device = parse(kFullDevice);
    device["lastSeenAt"] = "yesterday";
    device["revokedAt"] = "never";
    EXPECT_FALSE(AccountDevice::fromJson(device).revokedAt.has_value());
}
