/*
 * Checks how a user profile, with the plan nested in it, is read from JSON. Only id and email are
 * required; the other keys have defaults, and a missing username is derived from the email. A
 * wrong type fails the profile, and so does a plan that is itself incomplete, but date text that
 * cannot be parsed just leaves the date empty. isPro is then answered from the plan.
 */
#include "core/models/user_profile.h"
#include "record_cases.h"

#include <gtest/gtest.h>

using recordCases::parse;

namespace {

const char *const kFullProfile = R"({
  "id": 99, "email": "sara@example.com", "username": "sara_k",
  "plan": {"name": "Pro", "planType": "pro", "deviceLimit": 2, "trafficGb": 50, "durationDays": 30},
  "planExpiresAt": "2026-04-01T00:00:00Z", "createdAt": "2025-01-15",
  "trafficUsedGb": 12.5, "trafficTotalGb": 50, "isActive": false
})";

} // namespace

TEST(UserProfile, ReadsEveryField) {
    const UserProfile p = UserProfile::fromJson(parse(kFullProfile));
    EXPECT_EQ(p.email, QStringLiteral("sara@example.com"));
    EXPECT_EQ(p.username, QStringLiteral("sara_k"));
    ASSERT_TRUE(p.plan.has_value());
    EXPECT_EQ(p.plan->name, QStringLiteral("Pro"));
    EXPECT_EQ(p.plan->deviceLimit, 2);
    ASSERT_TRUE(p.planExpiresAt.has_value());
    EXPECT_EQ(p.planExpiresAt->toIso8601String(), QStringLiteral("2026-04-01T00:00:00.000Z"));
    ASSERT_TRUE(p.createdAt.has_value());
    // "2025-01-15" has no zone and is read as local time, whereas planExpiresAt ends in Z and
    // stays UTC.
    EXPECT_FALSE(p.createdAt->isUtc());
    EXPECT_EQ(p.createdAt->year(), 2025);
    EXPECT_EQ(p.createdAt->day(), 15);
    EXPECT_EQ(p.trafficUsedGb, 12.5);
    EXPECT_EQ(p.trafficTotalGb, 50.0);
    EXPECT_FALSE(p.isActive);
    // isPro looks at the plan and not at isActive, which is false in this profile.
    EXPECT_TRUE(p.isPro());
}

TEST(UserProfile, MissingOrMistypedKeysFail) {
    // This plan is an object, as it should be, but lacks a key that plans require. The failure
    // inside the plan must reach the profile instead of leaving it without a plan.
    Json planWithoutTraffic = parse(kFullProfile)["plan"];
    planWithoutTraffic.erase("trafficGb");
    recordCases::expectEachRejected<UserProfile>(parse(kFullProfile), {
                                                                          {"email", std::nullopt},
                                                                          {"email", Json()},
                                                                          {"email", Json(5)},
                                                                          {"username", Json(5)},
                                                                          {"plan", Json("pro")},
                                                                          {"plan", Json::array()},
                                                                          {"plan", planWithoutTraffic},
                                                                          {"planExpiresAt", Json(123)},
                                                                          {"createdAt", Json(true)},
                                                                          {"trafficUsedGb", Json("1.5")},
                                                                          {"trafficTotalGb", Json("2")},
                                                                          {"isActive", Json("true")},
                                                                          {"isActive", Json(1)},
                                                                          {"id", std::nullopt},
                                                                          {"id", Json()},
                                                                          {"id", Json("99")},
                                                                      });
}

TEST(UserProfile, OptionalKeysAbsentOrNullTakeTheirDefaults) {
    UserProfile expected;
    expected.email = QStringLiteral("sara@example.com");
    // With the username gone, the part of the email before the @ takes its place, so this default
    // is not empty.
    expected.username = QStringLiteral("sara");
    recordCases::expectAbsentEqualsNull(
        parse(kFullProfile),
        {"username", "plan", "planExpiresAt", "createdAt", "trafficUsedGb", "trafficTotalGb", "isActive"},
        expected);
    EXPECT_EQ(expected.trafficUsedGb, 0.0);
    EXPECT_EQ(expected.trafficTotalGb, 0.0);
    // A profile that does not say otherwise counts as active. This is the one default here that is
    // not empty or zero.
    EXPECT_TRUE(expected.isActive);
    EXPECT_FALSE(expected.plan.has_value());
}

TEST(UserProfile, UserNameFallsBackToTheMailboxPartOfTheEmail) {
    // The email is cut at its first @, so "a@b@c" gives "a". Without an @ the whole text is used,
    // and "@host" gives an empty name. The fallback applies only to an absent or null username:
    // one given as "" stays empty.
    struct Case {
        const char *email;
        std::optional<Json> username;
        const char *expected;
    } cases[] = {
        {"ali@example.com", std::nullopt, "ali"},
        {"a@b@c", std::nullopt, "a"},
        {"noatsign", std::nullopt, "noatsign"},
        {"@host", std::nullopt, ""},
        {"x@y", Json(), "x"},
        {"x@y", Json("given"), "given"},
        {"x@y", Json(""), ""},
    };
    for (const Case &c : cases) {
        Json profile = recordCases::edited(parse(kFullProfile), {"username", c.username});
        // The email is replaced in every case, because the fallback depends on it and the full
        // profile holds another address.
        profile["email"] = c.email;
        EXPECT_EQ(UserProfile::fromJson(profile).username, QString::fromUtf8(c.expected)) << profile.dump();
    }
}

TEST(UserProfile, UnparseableDatesGiveNone) {
    // Text that is no date is tolerated, while a number or a boolean under the same keys fails the
    // profile.
    Json profile = parse(kFullProfile);
    profile["planExpiresAt"] = "next month";
    profile["createdAt"] = "";
    const UserProfile p = UserProfile::fromJson(profile);
    EXPECT_FALSE(p.planExpiresAt.has_value());
    EXPECT_FALSE(p.createdAt.has_value());
}

TEST(UserProfile, IsProNeedsAPlanThatIsNotFree) {
    // A profile without a plan is never pro. The last two plans give no planType, so their type
    // comes from the price: "0" makes the plan free and 100 makes it pro.
    struct Case {
        std::optional<Json> plan;
        bool pro;
    } cases[] = {
        {std::nullopt, false},
        {Json(), false},
        {parse(R"({"name": "P", "planType": "pro", "trafficGb": 1, "durationDays": 1})"), true},
        {parse(R"({"name": "F", "planType": "free", "trafficGb": 1, "durationDays": 1})"), false},
        {parse(R"({"name": "F", "priceToman": "0", "trafficGb": 1, "durationDays": 1})"), false},
        {parse(R"({"name": "P", "priceToman": 100, "trafficGb": 1, "durationDays": 1})"), true},
    };
    for (const Case &c : cases) {
        // An empty optional takes the plan key out, while Json() leaves it there as null. Both
        // must read as no plan.
        const Json profile = recordCases::edited(parse(kFullProfile), {"plan", c.plan});
        EXPECT_EQ(UserProfile::fromJson(profile).isPro(), c.pro) << profile.dump();
    }
}
