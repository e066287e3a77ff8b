/*
 * Fills the backend with large, repeatable data: servers spread over the country table and
 * notifications composed from a fixed list of words. Names, positions and texts follow from the
 * loop index alone, so equal counts give equal data on each run; only the notification times
 * depend on the clock. Servers replace the list that was there, while notifications add to what
 * the account already has.
 */
#include "scale_fixtures.h"

#include "backend_state.h"

#include <QStringList>

#include <array>
#include <cstdio>

namespace scale_fixtures {

namespace {

struct Country {
    const char *name;
    const char *code;
    double lat;
    double lng;
};

// Sixty countries, each with the position of its first city; the other cities of a country lie
// around it.
constexpr std::array<Country, 60> kCountries{{
    {"Germany", "de", 50.11, 8.68},
    {"Netherlands", "nl", 52.37, 4.90},
    {"Finland", "fi", 60.17, 24.94},
    {"Turkey", "tr", 41.01, 28.98},
    {"United Arab Emirates", "ae", 25.20, 55.27},
    {"United States", "us", 40.71, -74.01},
    {"Canada", "ca", 43.65, -79.38},
    {"United Kingdom", "gb", 51.51, -0.13},
    {"France", "fr", 48.86, 2.35},
    {"Spain", "es", 40.42, -3.70},
    {"Italy", "it", 45.46, 9.19},
    {"Sweden", "se", 59.33, 18.07},
    {"Norway", "no", 59.91, 10.75},
    {"Denmark", "dk", 55.68, 12.57},
    {"Poland", "pl", 52.23, 21.01},
    {"Austria", "at", 48.21, 16.37},
    {"Switzerland", "ch", 47.38, 8.54},
    {"Belgium", "be", 50.85, 4.35},
    {"Ireland", "ie", 53.35, -6.26},
    {"Portugal", "pt", 38.72, -9.14},
    {"Czechia", "cz", 50.08, 14.44},
    {"Hungary", "hu", 47.50, 19.04},
    {"Romania", "ro", 44.43, 26.10},
    {"Bulgaria", "bg", 42.70, 23.32},
    {"Greece", "gr", 37.98, 23.73},
    {"Serbia", "rs", 44.79, 20.45},
    {"Ukraine", "ua", 50.45, 30.52},
    {"Estonia", "ee", 59.44, 24.75},
    {"Latvia", "lv", 56.95, 24.11},
    {"Lithuania", "lt", 54.69, 25.28},
    {"Armenia", "am", 40.18, 44.51},
    {"Georgia", "ge", 41.72, 44.79},
    {"Kazakhstan", "kz", 43.24, 76.89},
    {"India", "in", 19.08, 72.88},
    {"Singapore", "sg", 1.35, 103.82},
    {"Japan", "jp", 35.68, 139.69},
    {"South Korea", "kr", 37.57, 126.98},
    {"Hong Kong", "hk", 22.32, 114.17},
    {"Taiwan", "tw", 25.03, 121.57},
    {"Malaysia", "my", 3.14, 101.69},
    {"Thailand", "th", 13.76, 100.50},
    {"Vietnam", "vn", 10.82, 106.63},
    {"Indonesia", "id", -6.21, 106.85},
    {"Philippines", "ph", 14.60, 120.98},
    {"Australia", "au", -33.87, 151.21},
    {"New Zealand", "nz", -36.85, 174.76},
    {"Brazil", "br", -23.55, -46.63},
    {"Argentina", "ar", -34.60, -58.38},
    {"Chile", "cl", -33.45, -70.67},
    {"Mexico", "mx", 19.43, -99.13},
    {"Colombia", "co", 4.71, -74.07},
    {"South Africa", "za", -26.20, 28.05},
    {"Egypt", "eg", 30.04, 31.24},
    {"Nigeria", "ng", 6.52, 3.38},
    {"Kenya", "ke", -1.29, 36.82},
    {"Israel", "il", 32.09, 34.78},
    {"Saudi Arabia", "sa", 24.71, 46.68},
    {"Qatar", "qa", 25.29, 51.53},
    {"Iceland", "is", 64.15, -21.94},
    {"Luxembourg", "lu", 49.61, 6.13},
}};

// With 60 countries this makes 240 distinct places; server 241 shares its city and position with
// server 1.
constexpr int kCitiesPerCountry = 4;
// The order matters: installManyServers() picks a load by its index here.
constexpr std::array<const char *, 3> kLoads{"healthy", "busy", "full"};

// Builds a sentence from the seed, which must not be negative because it takes part in the word
// index. Equal seeds give equal sentences, and the word list is split only on the first call.
QString sentence(int seed) {
    static const QStringList words =
        QStringLiteral(
            "your plan renews automatically and every location stays available while the new servers come "
            "online in the coming days we moved traffic to faster routes thanks for staying with us the "
            "maintenance window starts at night and lasts about twenty minutes connections reconnect by "
            "themselves afterwards")
            .split(QLatin1Char(' '));
    QString text;
    // Gives 8 to 19 words; seed 31, for instance, gives 15.
    const int length = 8 + seed % 12;
    for (int i = 0; i < length; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        // The list has 46 words and 13 shares no factor with 46, so no position repeats within a
        // sentence. Seed 0 takes positions 0, 13, 26 and 39 first: "Your come for twenty".
        text += words[(seed * 7 + i * 13) % words.size()];
    }
    // There are at least 8 words, so a first character exists.
    text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}

} // namespace

void installManyServers(BackendState &backend, int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        // Neighbouring servers lie in different countries, and the city moves on after each full
        // round. Index 61 is country 1 and city 1: "Netherlands 2", at 53.07, 5.80.
        const Country &country = kCountries[size_t(i % int(kCountries.size()))];
        const int city = (i / int(kCountries.size())) % kCitiesPerCountry;
        const std::string cityName = std::string(country.name) + " " + std::to_string(city + 1);
        // A name that holds no country's name or code, so a subscription's link matches only its
        // own server.
        char name[16];
        // Five digits are a minimum width: index 61 gives "srv00062", and 100000 gives
        // "srv100000", which still fits the buffer.
        std::snprintf(name, sizeof name, "srv%05d", i + 1);
        // For the load, divisibility by 7 is tested before divisibility by 3: index 21 is full, 3
        // is busy and 1 is healthy.
        list.push_back(Json{{"id", i + 1},
                            {"name", name},
                            {"country", country.name},
                            {"countryCode", country.code},
                            {"city", cityName},
                            {"port", 443},
                            {"lat", country.lat + city * 0.7},
                            {"lng", country.lng + city * 0.9},
                            {"load", kLoads[size_t(i % 7 == 0   ? 2
                                                   : i % 3 == 0 ? 1
                                                                : 0)]},
                            {"flag", country.code}});
    }
    // The list began as an array, so a count of 0 leaves an empty array and not null.
    backend.servers() = std::move(list);
}

void addManyNotifications(BackendState &backend, BackendAccount &account, int count) {
    for (int i = 0; i < count; ++i) {
        // Mostly two or three sentences; every tenth a long announcement; every fiftieth 10 KB.
        const int sentences = i % 50 == 0 ? 90 : i % 10 == 0 ? 12 : 2 + i % 3;
        // The fiftieth is tested before the tenth, so index 50 gets 90 sentences and not 12. Index
        // 11 gets 4.
        QString body;
        for (int s = 0; s < sentences; ++s) {
            if (s > 0)
                body += s % 6 == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
            // Seeds of neighbouring notifications start 31 apart, so bodies of up to 31 sentences
            // share no seed with the next one.
            body += sentence(i * 31 + s);
        }
        BackendNotification &n = backend.addNotification(
            account, QStringLiteral("Service notice %1: %2").arg(i + 1).arg(sentence(i).left(40)), body);
        // Spaces the notifications one hour apart, the last added being the newest: with a count
        // of 3 they are 3, 2 and 1 hours old. The 64-bit factor is needed because 100000 hours in
        // milliseconds exceed 32 bits.
        n.createdAt = DateTime::fromMillisecondsSinceEpoch(DateTime::now().millisecondsSinceEpoch() -
                                                           qint64(count - i) * 3'600'000);
        // Every third one counts as read from the moment it was created, so the list mixes read
        // and unread.
        if (i % 3 == 0)
            n.readAt = n.createdAt;
    }
}

} // namespace scale_fixtures
