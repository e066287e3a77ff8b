/*
 * Grades a latency against a per-country ideal and picks the colour for that grade. The colour
 * method asks the grade method, which looks the ideal up in a fixed table, so both rest on the
 * same limit.
 */
#include "features/home/location_ping.h"

#include <array>
#include <cmath>

namespace {

struct IdealLatency {
    int ms;
    std::array<const char *, 8> codes;
};

const std::array<IdealLatency, 10> kIdeals = {{
    {120, {"tr", "ae"}},
    {140, {"de"}},
    {160, {"nl", "fr", "gb", "uk", "at", "ch", "se", "pl"}},
    {180, {"ru"}},
    {200, {"in"}},
    {260, {"us", "ca"}},
    {280, {"jp", "kr", "sg", "hk"}},
    {300, {"br", "mx", "za"}},
    {320, {"au", "nz"}},
}};

constexpr int kDefaultIdealMs = 100;

} // namespace

int LocationPing::idealMaxMs(const std::optional<QString> &code) {
    if (!code)
        return kDefaultIdealMs;
    const QString normalised = code->trimmed().toLower();
    if (normalised.isEmpty())
        return kDefaultIdealMs;
    for (const IdealLatency &ideal : kIdeals) {
        for (const char *candidate : ideal.codes) {
            // Rows with fewer than eight codes are filled up with null pointers, which this test
            // skips.
            if (candidate != nullptr && normalised == QLatin1String(candidate))
                return ideal.ms;
        }
    }
    return kDefaultIdealMs;
}

LocationPing::Grade LocationPing::grade(std::optional<int> ms, const std::optional<QString> &code) {
    if (!ms)
        return Grade::none;
    const int ideal = idealMaxMs(code);
    if (*ms <= ideal)
        return Grade::good;
    // For "de" the ideal is 140, so 140 is good, 141 to 210 is fair and 211 is poor.
    if (*ms > int(std::lround(ideal * 1.5)))
        return Grade::poor;
    return Grade::fair;
}

quint32 LocationPing::color(std::optional<int> ms, const std::optional<QString> &code, bool isDark,
                            quint32 accentRed) {
    switch (grade(ms, code)) {
    case Grade::none:
        return isDark ? 0xFF6C6C72u : 0xFF7C838Fu;
    case Grade::good:
        return isDark ? 0xFF2ECC71u : 0xFF119150u;
    case Grade::fair:
        return isDark ? 0xFFF0A030u : 0xFFC97A0Bu;
    case Grade::poor:
        return accentRed;
    }
    // Reached only by a value outside the enumeration, which is coloured as poor.
    return accentRed;
}
