#include "core/models/server.h"
#include "record_cases.h"

#include <gtest/gtest.h>

using recordCases::parse;

namespace {

const char *const kFullServer = R"({
  "id": 12, "name": "Frankfurt 1", "country": "Germany", "countryCode": "de", "port": 8443,
  "city": "  Frankfurt ", "lat": 50.11, "lng": "8.68", "load": "busy", "flag": "de.png"
})";

const char *const kMinimalServer = R"({"id": 3, "name": "Tehran", "country": "Iran"})";

} // namespace

TEST(Server, ReadsEveryField) {
    const Server s = Server::fromJson(parse(kFullServer));
    EXPECT_EQ(s.id, 12);
    EXPECT_EQ(s.name, QStringLiteral("Frankfurt 1"));
    EXPECT_EQ(s.country, QStringLiteral("Germany"));
    EXPECT_EQ(s.countryCode, QStringLiteral("de"));
    EXPECT_EQ(s.port, 8443);
    EXPECT_EQ(s.city, QStringLiteral("Frankfurt"));
    EXPECT_EQ(s.lat, 50.11);
    EXPECT_EQ(s.lng, 8.68);
    EXPECT_EQ(s.load, ServerLoad::busy);
}

TEST(Server, MissingOrMistypedKeysFail) {
    recordCases::expectEachRejected<Server>(parse(kFullServer), {
                                                                    {"id", std::nullopt},
                                                                    {"id", Json()},
                                                                    {"id", Json("12")},
                                                                    {"id", Json(1e30)},
                                                                    {"name", std::nullopt},
                                                                    {"name", Json()},
                                                                    {"name", Json(5)},
                                                                    {"country", std::nullopt},
                                                                    {"country", Json::array()},
                                                                    {"countryCode", Json(49)},
                                                                    {"port", Json("8443")},
                                                                    {"port", Json(true)},
                                                                    {"port", Json(3e9)},
                                                                    {"flag", Json(7)},
                                                                    {"flag", Json::object()},
                                                                });
}

TEST(Server, OptionalKeysAbsentOrNullTakeTheirDefaults) {
    const Server minimal = Server::fromJson(parse(kMinimalServer));
    EXPECT_EQ(minimal.countryCode, QStringLiteral("xx"));
    EXPECT_EQ(minimal.port, std::nullopt);
    EXPECT_EQ(minimal.city, std::nullopt);
    EXPECT_EQ(minimal.lat, std::nullopt);
    EXPECT_EQ(minimal.lng, std::nullopt);
    EXPECT_EQ(minimal.load, std::nullopt);
    recordCases::expectAbsentEqualsNull(parse(kFullServer),
                                        {"countryCode", "port", "city", "lat", "lng", "load", "flag"}, [&] {
                                            Server s = minimal;
                                            s.id = 12;
                                            s.name = QStringLiteral("Frankfurt 1");
                                            s.country = QStringLiteral("Germany");
                                            return s;
                                        }());
}

TEST(Server, NumbersAreTruncatedTowardsZero) {
    const Server s = Server::fromJson(parse(R"({"id": 7.9, "name": "a", "country": "b", "port": 443.6})"));
    EXPECT_EQ(s.id, 7);
    EXPECT_EQ(s.port, 443);
    EXPECT_EQ(Server::fromJson(parse(R"({"id": -7.9, "name": "a", "country": "b"})")).id, -7);
}

TEST(Server, LenientFieldsAsReadInARecord) {
    const Server s = Server::fromJson(parse(
        R"({"id": 1, "name": "a", "country": "b", "city": 42, "lat": " 35.6892 ", "lng": "east", "load": "FULL"})"));
    EXPECT_EQ(s.city, QStringLiteral("42"));
    EXPECT_EQ(s.lat, 35.6892);
    EXPECT_EQ(s.lng, std::nullopt);
    EXPECT_EQ(s.load, ServerLoad::full);
    EXPECT_EQ(Server::fromJson(parse(R"({"id": 1, "name": "a", "country": "b", "load": 2})")).load,
              std::nullopt);
}

TEST(Server, OptionalDouble) {
    struct Case {
        const char *json;
        std::optional<double> expected;
    } cases[] = {
        {"12.5", 12.5},
        {"-3", -3.0},
        {"\" 35.6892 \"", 35.6892},
        {"\"\\t-51.4\\n\"", -51.4},
        {"\"1e2\"", 100.0},
        {"\"abc\"", std::nullopt},
        {"\"12abc\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"nan\"", std::nullopt},
        {"\"inf\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Server::_optionalDouble(parse(c.json)), c.expected) << c.json;
}

TEST(Server, OptionalString) {
    struct Case {
        const char *json;
        std::optional<QString> expected;
    } cases[] = {
        {"\"  Tehran  \"", QStringLiteral("Tehran")},
        {"\"Tabriz\"", QStringLiteral("Tabriz")},
        {"\"   \"", std::nullopt},
        {"\"\"", std::nullopt},
        {"null", std::nullopt},
        {"42", QStringLiteral("42")},
        {"1.5", QStringLiteral("1.5")},
        {"true", QStringLiteral("true")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Server::_optionalString(parse(c.json)), c.expected) << c.json;
}

TEST(Server, ParseLoad) {
    struct Case {
        const char *json;
        std::optional<ServerLoad> expected;
    } cases[] = {
        {"\"healthy\"", ServerLoad::healthy},
        {"\"busy\"", ServerLoad::busy},
        {"\"full\"", ServerLoad::full},
        {"\"HEALTHY\"", ServerLoad::healthy},
        {"\"Busy\"", ServerLoad::busy},
        {"\" full\"", std::nullopt},
        {"\"overloaded\"", std::nullopt},
        {"1", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[\"full\"]", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Server::_parseLoad(parse(c.json)), c.expected) << c.json;
}

// Coordinates come from the backend: one that is no place on Earth is unknown, never a point far
// off the map (a longitude of 1e9 once made the map draw millions of dashes a frame).
TEST(Server, CoordinatesOutsideTheWorldAreUnknown) {
    const struct {
        const char *lat;
        const char *lng;
        std::optional<double> wantLat;
        std::optional<double> wantLng;
    } cases[] = {
        {"90", "180", 90.0, 180.0},
        {"-90", "-180", -90.0, -180.0},
        {"\" -45.5 \"", "\"179.99\"", -45.5, 179.99},
        {"90.0001", "180.0001", std::nullopt, std::nullopt},
        {"-91", "-181", std::nullopt, std::nullopt},
        {"1e9", "1e6", std::nullopt, std::nullopt},
        {"0", "1e308", 0.0, std::nullopt},
        {"\"1e999\"", "\"nan\"", std::nullopt, std::nullopt},
        {"\"inf\"", "\"-inf\"", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::string text = std::string(R"({"id": 1, "name": "a", "country": "b", "lat": )") + c.lat +
                                 R"(, "lng": )" + c.lng + "}";
        SCOPED_TRACE(text);
        const Server s = Server::fromJson(parse(text.c_str()));
        EXPECT_EQ(s.lat, c.wantLat);
        EXPECT_EQ(s.lng, c.wantLng);
    }
}
