/*
 * Checks how a latency is judged for a server's country: the country code gives an ideal maximum,
 * the latency is graded against that maximum and one and a half times it, and the grade picks a
 * colour for the dark or light mode. Everything is called as a static function, so tables of cases
 * are enough and no fixture is needed.
 */
#include "features/home/location_ping.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace {

// Keeps "no code" (nullptr) apart from an empty code, as both are cases of their own.
std::optional<QString> code(const char *text) {
    return text == nullptr ? std::nullopt : std::optional<QString>(QString::fromLatin1(text));
}

struct IdealCase {
    const char *code;
    int ideal;
};

struct GradeCase {
    std::optional<int> ms;
    const char *code;
    LocationPing::Grade grade;
};

} // namespace

TEST(LocationPingTest, IdealLatencyByCountry) {
    // Codes are matched without regard to case or surrounding spaces (" DE " gives 140), and an
    // empty or absent code gives 100.
    const IdealCase cases[] = {
        {"tr", 120}, {"ae", 120}, {"de", 140}, {"nl", 160},   {"fr", 160}, {"gb", 160}, {"uk", 160},
        {"at", 160}, {"ch", 160}, {"se", 160}, {"pl", 160},   {"ru", 180}, {"in", 200}, {"us", 260},
        {"ca", 260}, {"jp", 280}, {"kr", 280}, {"sg", 280},   {"hk", 280}, {"br", 300}, {"mx", 300},
        {"za", 300}, {"au", 320}, {"nz", 320}, {" DE ", 140}, {"ir", 100}, {"", 100},   {nullptr, 100},
    };
    for (const IdealCase &c : cases)
        EXPECT_EQ(LocationPing::idealMaxMs(code(c.code)), c.ideal) << (c.code ? c.code : "none");
}

TEST(LocationPingTest, GradesAgainstTheIdealAndOneAndAHalfTimesIt) {
    using Grade = LocationPing::Grade;
    // Both limits are inclusive. For "de" the ideal is 140 and 140 × 1.5 = 210, so 140 is good,
    // 141 to 210 fair and 211 poor.
    const GradeCase cases[] = {
        {std::nullopt, "de", Grade::none},
        {140, "de", Grade::good},
        {141, "de", Grade::fair},
        {200, "de", Grade::fair},
        {210, "de", Grade::fair},
        {211, "de", Grade::poor},
        {0, "de", Grade::good},
        {150, "ir", Grade::fair},
        {151, "ir", Grade::poor},
        // 120 × 1.5 = 180; 100 × 1.5 = 150; 260 × 1.5 = 390.
        {180, "tr", Grade::fair},
        {181, "tr", Grade::poor},
        {390, "us", Grade::fair},
        {391, "us", Grade::poor},
    };
    for (const GradeCase &c : cases) {
        EXPECT_EQ(LocationPing::grade(c.ms, code(c.code)), c.grade)
            << c.ms.value_or(-1) << " ms for " << c.code;
    }
}

TEST(LocationPingTest, ColoursByModeWithTheAccentForPoor) {
    constexpr quint32 accent = 0xFFE53935;
    // Fixed to "de", so 140, 200 and 211 stand for good, fair and poor.
    const auto colour = [&](std::optional<int> ms, bool dark) {
        return LocationPing::color(ms, QStringLiteral("de"), dark, accent);
    };
    EXPECT_EQ(colour(std::nullopt, true), 0xFF6C6C72u);
    EXPECT_EQ(colour(std::nullopt, false), 0xFF7C838Fu);
    EXPECT_EQ(colour(140, true), 0xFF2ECC71u);
    EXPECT_EQ(colour(140, false), 0xFF119150u);
    EXPECT_EQ(colour(200, true), 0xFFF0A030u);
    EXPECT_EQ(colour(200, false), 0xFFC97A0Bu);
    EXPECT_EQ(colour(211, true), accent);
    EXPECT_EQ(colour(211, false), accent);
}
