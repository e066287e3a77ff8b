#include "core/models/record_json.h"
#include "record_cases.h"

#include <gtest/gtest.h>

#include <limits>

using recordCases::parse;

TEST(RecordJson, IntegersAreTruncatedAndMustFit) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        const char *value;
        std::optional<qint64> expected; // none: TypeError
    } cases[] = {
        {"7", 7},
        {"7.9", 7},
        {"-7.9", -7},
        {"0.5", 0},
        {"9223372036854775807", max},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"9223372036854775808.0", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1e19", std::nullopt},
        {"-1e19", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case &c : cases) {
        const Json object{{"n", parse(c.value)}};
        if (c.expected)
            EXPECT_EQ(recordJson::requireInteger(object, "n"), *c.expected) << c.value;
        else
            EXPECT_THROW(recordJson::requireInteger(object, "n"), TypeError) << c.value;
    }
}

TEST(RecordJson, NarrowIntegersMustFitInt) {
    EXPECT_EQ(recordJson::optionalInt(Json{{"n", 2147483647.9}}, "n"), 2147483647);
    EXPECT_EQ(recordJson::optionalInt(Json{{"n", -2147483648}}, "n"), std::numeric_limits<int>::min());
    EXPECT_THROW(recordJson::optionalInt(Json{{"n", 2147483648}}, "n"), TypeError);
    EXPECT_THROW(recordJson::optionalInt(Json{{"n", 2147483648.0}}, "n"), TypeError);
    EXPECT_THROW(recordJson::optionalInt(Json{{"n", -2147483649.0}}, "n"), TypeError);
    EXPECT_EQ(recordJson::optionalInt(Json::object(), "n"), std::nullopt);
}

TEST(RecordJson, DateTimesWithZoneAreUtcAndWithoutAreLocal) {
    constexpr qint64 k20260307 = 1772874341LL * 1000000; // 2026-03-07T09:05:41Z
    struct Case {
        const char *text;
        std::optional<qint64> utcMicros; // for texts with a zone
        bool utc;
    } cases[] = {
        {"2026-03-07T09:05:41Z", k20260307, true},
        {"2026-03-07T09:05:41.250Z", k20260307 + 250000, true},
        {"2026-03-07T12:35:41+03:30", k20260307, true},
        {"2026-03-07T04:05:41-05:00", k20260307, true},
        {"2026-03-07T09:05:41", std::nullopt, false},
        {"2026-03-07", std::nullopt, false},
    };
    for (const Case &c : cases) {
        const std::optional<DateTime> read = recordJson::optionalDateTime(Json{{"at", c.text}}, "at");
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(read->isUtc(), c.utc) << c.text;
        if (c.utcMicros) {
            EXPECT_EQ(read->microsecondsSinceEpoch(), *c.utcMicros) << c.text;
        } else {
            // Local time keeps the written wall-clock fields whatever the machine's zone.
            EXPECT_EQ(read->year(), 2026) << c.text;
            EXPECT_EQ(read->day(), 7) << c.text;
            EXPECT_EQ(read->hour(), QByteArray(c.text).size() > 10 ? 9 : 0) << c.text;
            EXPECT_EQ(read->minute(), QByteArray(c.text).size() > 10 ? 5 : 0) << c.text;
        }
    }
}

TEST(RecordJson, DateTimesThatDoNotParseGiveNoneButOtherTypesFail) {
    for (const char *text : {"", "soon", "2026-13-01", "07/03/2026"})
        EXPECT_EQ(recordJson::optionalDateTime(Json{{"at", text}}, "at"), std::nullopt) << text;
    EXPECT_EQ(recordJson::optionalDateTime(Json{{"at", nullptr}}, "at"), std::nullopt);
    EXPECT_EQ(recordJson::optionalDateTime(Json::object(), "at"), std::nullopt);
    EXPECT_THROW(recordJson::optionalDateTime(Json{{"at", 1772874341}}, "at"), TypeError);
}

TEST(RecordJson, NonObjectsFailAndNullDataReadsAsEmpty) {
    EXPECT_THROW(recordJson::member(Json::array(), "k"), TypeError);
    EXPECT_TRUE(recordJson::member(Json::object(), "k").is_null());
    EXPECT_TRUE(recordJson::objectOrEmpty(Json(), "data").empty());
    EXPECT_THROW(recordJson::objectOrEmpty(Json(3), "data"), TypeError);
    EXPECT_THROW(recordJson::optionalObject(Json{{"k", "x"}}, "k"), TypeError);
    EXPECT_THROW(recordJson::optionalArray(Json{{"k", Json::object()}}, "k"), TypeError);
}
