/*
 * Each test sets up a local HTTP service to answer, fail or delay, asks a resolver about a host,
 * then checks the answer, the resolver's cache and the requests the service received. The
 * addresses of the geolocation services are taken from the environment and point at one base URL
 * here, so the path of a request tells which of them was asked. The fixture sets those variables
 * before a test body makes its resolver. The cache belongs to a resolver: tests make a new one to
 * start empty and keep one to see what it remembers. The two rule tests at the top call static
 * functions and need no service.
 */
#include "features/home/server_geo_resolver.h"

#include "local_service/local_service.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <vector>

namespace {

using Service = GeolocationServices::Service;

// It has to pass the public IPv4 rule, or the resolver would give up before sending a request.
const QString kHost = QStringLiteral("203.0.113.5");

// One reply of the first service and what must come of it. `expected` is the country code handed
// to the resolver, not the result; the result is `geo`, empty when the reply must be refused.
struct AnswerCase {
    const char *what;
    int status;
    QByteArray body;
    std::optional<QString> expected;
    std::optional<ServerGeo> geo;
};

// All three geolocation services are the local service's.
class GeoResolverTest : public ::testing::Test {
protected:
    // The service starts first, because its certificate file and base URL are read right after.
    void SetUp() override {
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        for (const char *name : {"ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL", "ZELMO_GEO_GEOJS_URL"})
            qputenv(name, service.baseUrl().toString().toUtf8());
    }
    // Environment variables belong to the whole process, so left set they would send later tests
    // to a service that is gone.
    void TearDown() override {
        for (const char *name :
             {"ZELMO_TEST_CA_FILE", "ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL", "ZELMO_GEO_GEOJS_URL"})
            qunsetenv(name);
    }

    // Blocks until the lookup ends. The resolver is the caller's, so its cache lasts from one call
    // to the next.
    std::optional<ServerGeo> resolve(ServerGeoResolver &resolver, const QString &host,
                                     std::optional<QString> code) {
        return test::waitFor(resolver.resolve(host, std::move(code)));
    }

    // The paths asked, in order.
    QStringList asked() const {
        QStringList paths;
        for (const LocalRequest &request : service.requests())
            paths.append(request.path);
        return paths;
    }

    LocalService service;
};

} // namespace

// The private 172 block is tested on both sides of its edges: 172.16 and 172.31 are refused,
// 172.15 and 172.32 pass. The text must also have exactly four parts.
TEST(GeoRules, PublicIpv4) {
    for (const char *text : {"10.0.0.5", "127.0.0.1", "192.168.1.1", "172.20.0.1", "172.16.0.1", "172.31.9.9",
                             "0.1.2.3", "1.2.3", "1.2.3.4.5", "a.b.c.d", "::1", ""})
        EXPECT_FALSE(ServerGeoResolver::_isPublicIpv4(QString::fromLatin1(text))) << text;
    // Only the first two numbers are examined.
    for (const char *text : {"172.32.0.1", "203.0.113.5", "172.15.0.1", "192.169.0.1", "8.8.x.y"})
        EXPECT_TRUE(ServerGeoResolver::_isPublicIpv4(QString::fromLatin1(text))) << text;
}

// Only two known codes that differ are a mismatch. A code that is absent, empty or "xx" on the
// expected side, or empty on the found side, matches anything, and case is ignored.
TEST(GeoRules, CountryMatches) {
    struct Case {
        const char *found;
        std::optional<QString> expected;
        bool matches;
    };
    const Case cases[] = {
        {"us", std::nullopt, true},         {"us", QString(), true},
        {"us", QStringLiteral("xx"), true}, {"", QStringLiteral("de"), true},
        {"us", QStringLiteral("US"), true}, {"us", QStringLiteral("de"), false},
        {"US", QStringLiteral("us"), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ServerGeoResolver::_countryMatches(QString::fromLatin1(c.found), c.expected), c.matches)
            << c.found << " / " << c.expected.value_or(QStringLiteral("none")).toStdString();
    }
}

TEST_F(GeoResolverTest, AnswersOfTheFirstServiceTellWhetherThereIsAGeolocation) {
    // The other two fail, so the first service's answer alone decides.
    service.geolocation().setFailure(Service::ipApi, 503);
    service.geolocation().setFailure(Service::geoJs, 503);
    const auto geo = [](double lat, double lon, const char *city, const char *code) {
        return std::optional<ServerGeo>(
            ServerGeo{lat, lon, QString::fromUtf8(city), QString::fromLatin1(code)});
    };
    // The rows also fix how a reply is read: " Berlin " is trimmed and "DE" becomes "de". A
    // missing city or code is left empty and the position still counts, but one of the wrong type
    // refuses the whole reply. The limits themselves are valid, so longitude 180 is accepted and
    // 180.5 is not.
    const std::vector<AnswerCase> cases = {
        {"numbers", 200, R"({"success":true,"lat":52.5,"lon":13.4,"city":" Berlin ","country_code":"DE"})",
         QStringLiteral("de"), geo(52.5, 13.4, "Berlin", "de")},
        {"numeric texts", 200, R"({"latitude":" 40.7 ","longitude":"-74.0"})", QStringLiteral("us"),
         geo(40.7, -74.0, "", "")},
        {"lng", 200, R"({"lat":1,"lng":2,"countryCode":"us"})", QStringLiteral("us"), geo(1, 2, "", "us")},
        {"code of another length", 200, R"({"lat":1,"lon":2,"country_code3":"DEU"})", QStringLiteral("us"),
         geo(1, 2, "", "")},
        {"unicode city", 200, R"({"lat":35.7,"lon":51.4,"city":"تهران"})", std::nullopt,
         geo(35.7, 51.4, "تهران", "")},
        {"other country", 200, R"({"lat":1,"lon":2,"country_code":"US"})", QStringLiteral("de"),
         std::nullopt},
        {"unspecified country", 200, R"({"lat":1,"lon":2,"country_code":"US"})", QStringLiteral("xx"),
         geo(1, 2, "", "us")},
        {"success false", 200, R"({"success":false,"lat":1,"lon":2})", std::nullopt, std::nullopt},
        {"no longitude", 200, R"({"lat":1})", std::nullopt, std::nullopt},
        {"longitude not a number", 200, R"({"lat":1,"lon":"east"})", std::nullopt, std::nullopt},
        {"city not text", 200, R"({"lat":1,"lon":2,"city":7})", std::nullopt, std::nullopt},
        {"code not text", 200, R"({"lat":1,"lon":2,"country_code":49})", std::nullopt, std::nullopt},
        {"not JSON", 200, "<html>busy</html>", std::nullopt, std::nullopt},
        {"an array", 200, R"([{"lat":1,"lon":2}])", std::nullopt, std::nullopt},
        {"not UTF-8", 200, QByteArray(R"({"lat":1,"lon":2,"city":"M)") + char(0xC3) + "\"}", std::nullopt,
         std::nullopt},
        {"error status", 500, R"({"lat":1,"lon":2})", std::nullopt, std::nullopt},
        {"redirect", 302, R"({"lat":1,"lon":2})", std::nullopt, std::nullopt},
        // Coordinates that are no place on Earth are missing.
        {"the edges of the world", 200, R"({"lat":-90,"lon":180})", std::nullopt, geo(-90, 180, "", "")},
        {"longitude past 180", 200, R"({"lat":1,"lon":180.5})", std::nullopt, std::nullopt},
        {"huge longitude", 200, R"({"lat":1,"lon":1e9})", std::nullopt, std::nullopt},
        {"latitude past 90", 200, R"({"lat":-90.5,"lon":2})", std::nullopt, std::nullopt},
        {"longitude as huge text", 200, R"({"lat":1,"longitude":"-1e8"})", std::nullopt, std::nullopt},
    };
    for (const AnswerCase &c : cases) {
        // The pattern has a single segment, so it fits the first service's path and not the longer
        // paths of the other two. The row is captured by value, so the handler does not depend on
        // the loop variable.
        service.addRoute("GET", QStringLiteral("/:ip"), [c](const LocalRequest &) {
            return LocalResponse::raw(c.status, c.body, "application/json");
        });
        // Every row asks for the same host, so a shared resolver would answer later rows from the
        // cache.
        ServerGeoResolver resolver;
        EXPECT_EQ(resolve(resolver, kHost, c.expected), c.geo) << c.what;
        // A refused reply must leave nothing behind, or it would block a later lookup of the host.
        EXPECT_EQ(resolver.isCached(kHost), c.geo.has_value()) << c.what;
    }
}

TEST_F(GeoResolverTest, TheServicesAreAskedInOrderUntilOneAnswers) {
    // A 429 moves the resolver on to the next service. That one answers, so the third is not
    // asked.
    service.geolocation().setFailure(Service::ipWhoIs, 429);
    service.geolocation().setPosition(Service::geoJs, 48.85, 2.35);
    service.geolocation().setPlace(Service::geoJs, QStringLiteral("Paris"), QStringLiteral("FR"));
    ServerGeoResolver resolver;
    EXPECT_EQ(resolve(resolver, QStringLiteral(" 203.0.113.5 "), QStringLiteral("FR")),
              (ServerGeo{48.85, 2.35, QStringLiteral("Paris"), QStringLiteral("fr")}));
    EXPECT_EQ(asked(), (QStringList{"/203.0.113.5", "/v1/ip/geo/203.0.113.5.json"}));

    // The first service still fails with 429 from above. The third now replies without a position,
    // which counts as no answer, so the search ends empty after three requests.
    service.clearRequests();
    service.geolocation().setFailure(Service::geoJs, 503);
    service.geolocation().setNoPosition(Service::ipApi);
    ServerGeoResolver failing;
    EXPECT_EQ(resolve(failing, kHost, std::nullopt), std::nullopt);
    EXPECT_EQ(asked(), (QStringList{"/203.0.113.5", "/v1/ip/geo/203.0.113.5.json", "/203.0.113.5/json/"}));
}

TEST_F(GeoResolverTest, OnlyAcceptedAnswersAreCached) {
    service.geolocation().setPlace(Service::ipWhoIs, QString(), QStringLiteral("US"));
    ServerGeoResolver resolver;
    EXPECT_EQ(resolve(resolver, kHost, QStringLiteral("de")), std::nullopt);
    EXPECT_FALSE(resolver.isCached(kHost));
    // Only a lower bound is checked, since a refused country may send the resolver on to further
    // services. The later checks compare against this count.
    const int afterRefusal = int(service.requests().size());
    EXPECT_GE(afterRefusal, 1);

    // Asked again: a new lookup, accepted this time, then served from the cache.
    ASSERT_TRUE(resolve(resolver, kHost, QStringLiteral("us")).has_value());
    EXPECT_GT(service.requests().size(), afterRefusal);
    EXPECT_EQ(resolver.cachedCountryCode(QStringLiteral("203.0.113.5")), QStringLiteral("us"));
    const qsizetype afterAcceptance = service.requests().size();
    EXPECT_TRUE(resolve(resolver, kHost, QStringLiteral("US")).has_value());
    // A cached answer whose country disagrees gives none, without a new lookup, and stays.
    EXPECT_EQ(resolve(resolver, kHost, QStringLiteral("de")), std::nullopt);
    EXPECT_TRUE(resolver.isCached(kHost));
    EXPECT_EQ(service.requests().size(), afterAcceptance);
}

TEST_F(GeoResolverTest, HostsWithoutAPublicIpv4AskNoService) {
    ServerGeoResolver resolver;
    for (const char *host : {"", "   ", "localhost", "127.0.0.1", "10.1.2.3", "2001:db8::1", "::1"})
        EXPECT_EQ(resolve(resolver, QString::fromLatin1(host), std::nullopt), std::nullopt) << host;
    // An empty result could also come from failed lookups; the empty request list shows that the
    // host was turned down beforehand.
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(GeoResolverTest, ConcurrentRequestsForOneHostShareALookup) {
    // The delay keeps the first lookup open, and both calls are made before either is waited for,
    // so the second cannot be a plain cache hit.
    service.geolocation().setDelay(Service::ipWhoIs, 200);
    ServerGeoResolver resolver;
    auto first = resolver.resolve(kHost, QStringLiteral("IR"));
    auto second = resolver.resolve(QStringLiteral("203.0.113.5"), QStringLiteral("ir"));
    const std::optional<ServerGeo> a = test::waitFor(std::move(first));
    const std::optional<ServerGeo> b = test::waitFor(std::move(second));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(GeoResolverTest, ResolveManyLooksUpInBatchesOfFourAndSkipsCachedHosts) {
    // The delay holds back the first answers until the whole batch has been sent, which makes the
    // counts below predictable.
    service.geolocation().setDelay(Service::ipWhoIs, 150);
    ServerGeoResolver resolver;
    const QStringList hosts{"203.0.113.1", "203.0.113.2", "203.0.113.3", "203.0.113.4", "203.0.113.5"};
    // What was already done when each request arrived.
    QList<int> cachedWhenAsked;
    QObject::connect(&service, &LocalService::requestReceived, &service, [&](const LocalRequest &) {
        int cached = 0;
        for (const QString &host : hosts)
            cached += resolver.isCached(host) ? 1 : 0;
        cachedWhenAsked.append(cached);
    });
    ServerGeoResolver::HostCodes entries;
    for (const QString &host : hosts)
        entries.append({host, QStringLiteral(" IR ")});
    // An entry without a host is skipped: six entries lead to five requests.
    entries.append({QString(), QStringLiteral("ir")});
    test::waitFor(resolver.resolveMany(entries));
    // The first four requests arrive with nothing cached. The fifth sees 4, so it waited for the
    // whole batch; had it started as soon as one place was free, it could have seen fewer.
    EXPECT_EQ(cachedWhenAsked, (QList<int>{0, 0, 0, 0, 4}));
    for (const QString &host : hosts)
        EXPECT_TRUE(resolver.isCached(host)) << host.toStdString();

    service.clearRequests();
    test::waitFor(resolver.resolveMany(entries));
    EXPECT_TRUE(service.requests().isEmpty());
}
