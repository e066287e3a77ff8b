/*
 * Checks how a plan is read from JSON and how its type is settled. Name, traffic and duration are
 * required, the device limit defaults to one, and the price is read leniently through _int, so
 * that it cannot fail the record. A given planType wins; without one, the price decides between
 * "pro" and "free". isFree then follows the type and not the price.
 */
#include "core/models/user_plan.h"
#include "record_cases.h"

#include <gtest/gtest.h>

#include <limits>

using recordCases::parse;

namespace {

const char *const kFullPlan = R"({
  "name": "Pro 30", "planType": "pro", "deviceLimit": 3,
  "trafficGb": 100, "durationDays": 30, "priceToman": 250000
})";

} // namespace

TEST(UserPlan, ReadsEveryField) {
    const UserPlan plan = UserPlan::fromJson(parse(kFullPlan));
    EXPECT_EQ(plan.name, QStringLiteral("Pro 30"));
    EXPECT_EQ(plan.planType, QStringLiteral("pro"));
    EXPECT_EQ(plan.deviceLimit, 3);
    EXPECT_FALSE(plan.isFree());
}

TEST(UserPlan, MissingOrMistypedKeysFail) {
    // trafficGb and durationDays are refused when absent although no test here reads them back.
    // Code that builds plan JSON must include both.
    recordCases::expectEachRejected<UserPlan>(parse(kFullPlan), {
                                                                    {"name", std::nullopt},
                                                                    {"name", Json()},
                                                                    {"name", Json(1)},
                                                                    {"planType", Json(1)},
                                                                    {"deviceLimit", Json("3")},
                                                                    {"trafficGb", std::nullopt},
                                                                    {"trafficGb", Json()},
                                                                    {"trafficGb", Json("100")},
                                                                    {"durationDays", std::nullopt},
                                                                    {"durationDays", Json(true)},
                                                                });
}

TEST(UserPlan, PriceDoesNotFailTheRecordWhateverItHolds) {
    // The price is the one key whose type is not enforced. Text, booleans and containers pass
    // here, though the same kinds of value fail other keys.
    for (const Json &price : {Json("abc"), Json(true), Json::object(), Json::array()}) {
        Json plan = parse(kFullPlan);
        plan["priceToman"] = price;
        EXPECT_NO_THROW(UserPlan::fromJson(plan)) << price.dump();
    }
}

TEST(UserPlan, DeviceLimitDefaultsToOneAndIsTruncated) {
    Json plan = parse(kFullPlan);
    plan.erase("deviceLimit");
    EXPECT_EQ(UserPlan::fromJson(plan).deviceLimit, 1);
    plan["deviceLimit"] = nullptr;
    EXPECT_EQ(UserPlan::fromJson(plan).deviceLimit, 1);
    // The fraction is cut off, not rounded: 2.7 gives 2, where rounding would give 3.
    plan["deviceLimit"] = 2.7;
    EXPECT_EQ(UserPlan::fromJson(plan).deviceLimit, 2);
}

TEST(UserPlan, TypeFollowsThePriceOnlyWhenNotGiven) {
    struct Case {
        std::optional<Json> planType; // none: key absent
        // None removes this key too, while Json() writes an explicit null. Both count as a price
        // of zero.
        std::optional<Json> price;
        const char *expectedType;
        bool free;
    } cases[] = {
        {std::nullopt, Json("0"), "free", true},    {std::nullopt, Json(0), "free", true},
        {std::nullopt, Json(0.9), "free", true},    {std::nullopt, Json(-5), "free", true},
        {std::nullopt, Json(1), "pro", false},      {std::nullopt, Json(250000), "pro", false},
        {std::nullopt, Json(1.9), "pro", false},    {std::nullopt, Json("12"), "pro", false},
        {std::nullopt, Json("abc"), "free", true},  {std::nullopt, Json("1.5"), "free", true},
        {std::nullopt, Json(true), "free", true},   {std::nullopt, Json(), "free", true},
        {std::nullopt, std::nullopt, "free", true}, {Json(), Json(100), "pro", false},
        {Json("pro"), Json(0), "pro", false},       {Json("free"), Json(100), "free", true},
        {Json("gold"), Json(100), "gold", true},
    };
    // The price is cut to a whole number before it is compared with zero: 0.9 becomes 0 and gives
    // "free", 1.9 becomes 1 and gives "pro". The text "1.5" is not a whole number, so it counts as
    // 0 and gives "free", while "12" gives "pro". A given type is kept as it is: "pro" at price 0
    // is not free, and "gold" at price 100 is.
    for (const Case &c : cases) {
        Json plan = parse(kFullPlan);
        plan = recordCases::edited(plan, {"planType", c.planType});
        plan = recordCases::edited(plan, {"priceToman", c.price});
        const UserPlan read = UserPlan::fromJson(plan);
        EXPECT_EQ(read.planType, QLatin1String(c.expectedType)) << plan.dump();
        EXPECT_EQ(read.isFree(), c.free) << plan.dump();
    }
}

TEST(UserPlan, IntReadsNumbersAndNumericTextElseZero) {
    // Numbers above the range are clamped to this maximum. 18446744073709551615 is 2^64 - 1, which
    // a plain cast to a signed 64-bit integer would turn into -1.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        const char *json;
        qint64 expected;
    } cases[] = {
        {"7", 7},    {"7.9", 7},  {"-7.9", -7}, {"\"42\"", 42}, {"\"-3\"", -3}, {"\"4x\"", 0},
        {"\"\"", 0}, {"null", 0}, {"true", 0},  {"{}", 0},      {"1e300", max}, {"18446744073709551615", max},
    };
    // Fractions are cut towards zero, so -7.9 gives -7 and not -8. Text must be a whole number
    // from end to end: "4x" gives 0, not 4.
    for (const Case &c : cases)
        EXPECT_EQ(UserPlan::_int(parse(c.json)), c.expected) << c.json;
}
