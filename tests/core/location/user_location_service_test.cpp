#include "core/location/user_location_service.h"

#include "core/common/app_error.h"
#include "core/common/date_time.h"
#include "core/common/json.h"
#include "core/storage/preferences.h"
#include "local_service/local_service.h"

#include "support/stand_in_commands.h"
#include "support/task_failure.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace std::chrono_literals;
using Service = GeolocationServices::Service;

namespace {

// The script as it must reach PowerShell, line by line.
const QString expectedScript = QStringLiteral(
    "Add-Type -AssemblyName System.Device\n"
    "$watcher = New-Object "
    "System.Device.Location.GeoCoordinateWatcher([System.Device.Location.GeoPositionAccuracy]::High)\n"
    "$watcher.TryStart($true, [TimeSpan]::FromSeconds(20)) | Out-Null\n"
    "$deadline = [DateTime]::UtcNow.AddSeconds(5)\n"
    "do {\n"
    "  $coordinate = $watcher.Position.Location\n"
    "  if (-not $coordinate.IsUnknown) { break }\n"
    "  Start-Sleep -Milliseconds 500\n"
    "} while ([DateTime]::UtcNow -lt $deadline)\n"
    "if (-not $coordinate.IsUnknown) {\n"
    "  [Console]::Out.Write($coordinate.Latitude.ToString([Globalization.CultureInfo]::InvariantCulture) + "
    "',' + "
    "$coordinate.Longitude.ToString([Globalization.CultureInfo]::InvariantCulture))\n"
    "}\n"
    "$watcher.Stop()\n");

// The LL makes the whole product 64 bits wide: a day is 86,400,000,000 microseconds, more than 32
// bits can hold.
constexpr qint64 kDayMicros = 24LL * 3600 * 1000 * 1000;

QString prefsFolder() {
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("ZelmoVPN"));
}

QString prefsFile() {
    return QDir(prefsFolder()).filePath(QStringLiteral("prefs.json"));
}

// Replaces the whole file, so keys written by an earlier call are gone and each case of a loop
// starts from its own content.
void writePrefs(const Json &object) {
    QDir().mkpath(prefsFolder());
    QFile file(prefsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray text = json::compact(object).toUtf8();
    ASSERT_EQ(file.write(text), text.size());
}

// A saved Windows reading taken `ageMicros` before now.
void writeSavedReading(double latitude, double longitude, qint64 ageMicros) {
    writePrefs(Json{{"preciseLocationLat", latitude},
                    {"preciseLocationLng", longitude},
                    {"preciseLocationSavedAt",
                     json::toStd(DateTime::now().addMicroseconds(-ageMicros).toUtc().toIso8601String())}});
}

// Tied to a word of the location script, so a PowerShell run with some other script does not get
// this answer.
StandInRule windowsRule() {
    return StandInRule::forProgram("powershell").scriptContains("GeoCoordinateWatcher");
}

// The ASSERT leaves the helper before an empty result is dereferenced. The numbers are compared
// with the small tolerance of EXPECT_DOUBLE_EQ, since they pass through text on the way.
void expectLocation(const std::optional<Location> &actual, double latitude, double longitude,
                    const QString &source) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_DOUBLE_EQ(actual->latitude, latitude);
    EXPECT_DOUBLE_EQ(actual->longitude, longitude);
    EXPECT_EQ(actual->source, source);
}

class UserLocationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing saved by an earlier test of the same process.
        QDir(prefsFolder()).removeRecursively();
        // Started before anything else is read from it, because the addresses below are those of
        // the running service.
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        const QByteArray base = service.baseUrl().toString().toUtf8();
        // All three services get the same base address; the request path tells them apart, and
        // geoRequests() counts by those paths.
        qputenv("ZELMO_GEO_IPWHOIS_URL", base);
        qputenv("ZELMO_GEO_IPAPI_URL", base);
        qputenv("ZELMO_GEO_GEOJS_URL", base);
    }

    // The time limit is static, so the short one set by a single test would otherwise stay for the
    // tests after it.
    void TearDown() override { UserLocationService::setWindowsLocationTimeoutForTesting(std::nullopt); }

    GeolocationServices &geo() { return service.geolocation(); }

    // The three positions of the voting example; the third is closest to the other two.
    void setExamplePositions() {
        geo().setPosition(Service::ipWhoIs, 35.7, 51.4);
        geo().setPosition(Service::ipApi, 35.5, 51.2);
        geo().setPosition(Service::geoJs, 35.62, 51.35);
    }

    // Adds up the requests to the three services. Zero means that detection stopped before
    // reaching them.
    int geoRequests() const {
        return service.requestCount(QStringLiteral("/")) + service.requestCount(QStringLiteral("/json/")) +
               service.requestCount(QStringLiteral("/v1/ip/geo.json"));
    }

    LocalService service;
    StandInCommands commands;
};

} // namespace

// Detection.

TEST_F(UserLocationServiceTest, FreshWindowsReadingIsReturnedAndReplacesTheSavedOne) {
    // Ten days is recent enough to be used, so the result shows that a fresh reading goes before a
    // valid saved one.
    writeSavedReading(1, 2, 10 * kDayMicros);
    commands.add(windowsRule().output("35.6892,51.389"));

    // The two times bracket the call, so the saved time can be checked without knowing it exactly.
    const DateTime before = DateTime::now();
    const std::optional<Location> location = test::waitFor(UserLocationService::detect());
    const DateTime after = DateTime::now();

    expectLocation(location, 35.6892, 51.389, QStringLiteral("windows"));
    const auto saved = test::waitFor(Preferences::getPreciseLocation());
    ASSERT_TRUE(saved.has_value());
    EXPECT_DOUBLE_EQ(saved->latitude, 35.6892);
    EXPECT_DOUBLE_EQ(saved->longitude, 51.389);
    // The stored text keeps milliseconds.
    EXPECT_GE(saved->savedAt.millisecondsSinceEpoch(), before.millisecondsSinceEpoch());
    EXPECT_LE(saved->savedAt, after);
    EXPECT_EQ(geoRequests(), 0);
}

TEST_F(UserLocationServiceTest, WindowsScriptRunsHiddenInPowerShellExactlyAsWritten) {
    commands.add(windowsRule().output("1,2"));
    // The position is of no interest here; the run is needed for the recorded call that is
    // compared below.
    test::waitFor(UserLocationService::_windowsLocation());

    const QList<StandInCall> calls = commands.calls(QStringLiteral("powershell"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].program, QStringLiteral("powershell.exe"));
    EXPECT_EQ(calls[0].args, StandInCall::standardPowerShellArgs(expectedScript));
    EXPECT_EQ(UserLocationService::_windowsLocationScript(), expectedScript);
}

TEST_F(UserLocationServiceTest, SavedReadingIsUsedOnlyWhileRecentAndValid) {
    struct Case {
        const char *name;
        double latitude, longitude;
        qint64 ageMicros;
        bool fromCache;
    };
    // A margin of a minute on each side of the limit: time passes between saving and reading, so a
    // case at exactly 30 days could go either way.
    const qint64 minute = 60LL * 1000 * 1000;
    const Case cases[] = {
        {"29 days", 10, 20, 29 * kDayMicros, true},
        {"a minute short of 30 days", 10, 20, 30 * kDayMicros - minute, true},
        {"a minute past 30 days", 10, 20, 30 * kDayMicros + minute, false},
        {"31 days", 10, 20, 31 * kDayMicros, false},
        {"bounds included", -90, 180, kDayMicros, true},
        {"latitude out of range", 95, 20, kDayMicros, false},
        {"longitude out of range", 10, -181, kDayMicros, false},
    };
    commands.add(windowsRule().exitCode(1));
    // The script fails and all services give one position, so a refused saved reading shows up as
    // 48.85, 2.35 with the service's host as source.
    geo().setPositionForAll(48.85, 2.35);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSavedReading(c.latitude, c.longitude, c.ageMicros);
        const std::optional<Location> location = test::waitFor(UserLocationService::detect());
        if (c.fromCache)
            expectLocation(location, c.latitude, c.longitude, QStringLiteral("windows-cache"));
        else
            expectLocation(location, 48.85, 2.35, QStringLiteral("127.0.0.1"));
    }
}

TEST_F(UserLocationServiceTest, ForceRefreshRemovesTheSavedReadingFirst) {
    // The theme stands for settings that have nothing to do with the position: it must survive
    // when the saved reading is removed.
    writePrefs(Json{{"theme", "light"},
                    {"preciseLocationLat", 10},
                    {"preciseLocationLng", 20},
                    {"preciseLocationSavedAt", json::toStd(DateTime::now().toUtc().toIso8601String())}});
    commands.add(windowsRule().exitCode(1));
    geo().setPositionForAll(48.85, 2.35);

    expectLocation(test::waitFor(UserLocationService::detect(true)), 48.85, 2.35,
                   QStringLiteral("127.0.0.1"));
    // The position from the services was returned but not stored; the saved reading is kept for
    // Windows readings.
    EXPECT_FALSE(test::waitFor(Preferences::getPreciseLocation()).has_value());
    EXPECT_EQ(test::waitFor(Preferences::getTheme()), QStringLiteral("light"));
}

TEST_F(UserLocationServiceTest, ForceRefreshSavesTheNewWindowsReading) {
    // The old reading is recent enough to be used, so finding the new numbers afterwards shows
    // that it was removed and then replaced.
    writeSavedReading(10, 20, kDayMicros);
    commands.add(windowsRule().output("-33.86,151.21"));

    expectLocation(test::waitFor(UserLocationService::detect(true)), -33.86, 151.21,
                   QStringLiteral("windows"));
    const auto saved = test::waitFor(Preferences::getPreciseLocation());
    ASSERT_TRUE(saved.has_value());
    EXPECT_DOUBLE_EQ(saved->latitude, -33.86);
    EXPECT_DOUBLE_EQ(saved->longitude, 151.21);
}

TEST_F(UserLocationServiceTest, NoneWhenEverySourceFails) {
    commands.add(windowsRule().exitCode(1));
    for (const Service s : GeolocationServices::services)
        geo().setFailure(s, 503);
    EXPECT_FALSE(test::waitFor(UserLocationService::detect()).has_value());
    // Each service was asked once: a failing one neither stops the others nor is asked again.
    EXPECT_EQ(geoRequests(), 3);
}

TEST_F(UserLocationServiceTest, FailureToSaveAFreshReadingReachesTheCaller) {
    // A folder where the file should be: it exists but cannot be read, so it is never replaced.
    QDir().mkpath(prefsFile());
    commands.add(windowsRule().output("35.6892,51.389"));
    // The reading itself is good, yet the error comes out instead of the position, so a failed
    // save does not pass unnoticed.
    EXPECT_THROW(test::rethrow(test::failureOf(UserLocationService::detect())), AppError);
}

// The Windows location script.

TEST_F(UserLocationServiceTest, WindowsOutputMustBeTwoNumbersInRange) {
    struct Case {
        const char *output;
        int exitCode;
        std::optional<std::pair<double, double>> expected;
    };
    // Exactly two numbers with a point as decimal separator, blanks allowed around them, bounds
    // included. "35,6892,51,389" falls into four parts and is refused, not read as 35 and 6892. An
    // exponent is accepted, NaN is not, and good output does not help when the exit code is 1.
    const Case cases[] = {
        {"35.6892,51.389", 0, std::pair{35.6892, 51.389}},
        {"  -12.5 , 130.25 \r\n", 0, std::pair{-12.5, 130.25}},
        {"90,-180", 0, std::pair{90.0, -180.0}},
        {"1e1,2E1", 0, std::pair{10.0, 20.0}},
        {"35,6892,51,389", 0, std::nullopt}, // a comma as the decimal separator
        {"35.6892;51.389", 0, std::nullopt},
        {"35.6892,", 0, std::nullopt},
        {"north,51.389", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"90.5,10", 0, std::nullopt},
        {"10,180.5", 0, std::nullopt},
        {"NaN,10", 0, std::nullopt},
        {"35.6892,51.389", 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        // The rules are set anew instead of added, so a case is not answered by the rule of the
        // one before it.
        commands.setRules({windowsRule().output(QString::fromLatin1(c.output)).exitCode(c.exitCode)});
        const std::optional<Location> location = test::waitFor(UserLocationService::_windowsLocation());
        if (c.expected)
            expectLocation(location, c.expected->first, c.expected->second, QStringLiteral("windows"));
        else
            EXPECT_FALSE(location.has_value());
    }
}

TEST_F(UserLocationServiceTest, TimeOutGivesNoneAndLeavesTheScriptRunning) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString marker = folder.filePath(QStringLiteral("finished"));
    // The marker is the sign that the script reached its end. It takes 4 s against a limit of 300
    // ms, which leaves ample time to see that the call came back first.
    commands.add(windowsRule().delayMs(4000).writesFile(marker, QStringLiteral("done")).output("1,2"));
    UserLocationService::setWindowsLocationTimeoutForTesting(300ms);
    geo().setPositionForAll(48.85, 2.35);

    const std::optional<Location> location = test::waitFor(UserLocationService::detect());
    // Back before the script is done: the late reading is not waited for, the next source answers.
    EXPECT_FALSE(QFile::exists(marker));
    expectLocation(location, 48.85, 2.35, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(test::waitFor(Preferences::getPreciseLocation()).has_value());

    // Not killed: the script still gets to its end.
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i)
        QTest::qWait(50);
    // The loop above allows up to 200 times 50 ms, 10 s, for the rest of the 4 s script, and keeps
    // the event loop running meanwhile.
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(UserLocationServiceWithoutPowerShell, MissingPowerShellGivesNone) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    // An empty folder as the whole search path leaves no PowerShell to start; that must give no
    // position rather than an error.
    qputenv("PATH", empty.path().toUtf8());
    const std::optional<Location> location = test::waitFor(UserLocationService::_windowsLocation());
    // Put back before the check, so the tests that follow find their programs whatever the
    // outcome.
    qputenv("PATH", savedPath);
    EXPECT_FALSE(location.has_value());
}

// The geolocation services.

TEST_F(UserLocationServiceTest, ConsensusTakesTheAnswerClosestToTheOthers) {
    struct Case {
        const char *name;
        std::function<void(GeolocationServices &)> setUp;
        std::optional<std::pair<double, double>> expected;
    };
    // With two answers left, both are equally far from each other, so the earlier service wins:
    // 35.7, 51.4 when the third fails, and 35.5, 51.2 when the first fails or is out of range. The
    // slow case relies on this: had the late first answer been left out, the result would be 35.5,
    // 51.2 instead of 35.62, 51.35.
    const Case cases[] = {
        {"three answers", [](GeolocationServices &) {}, std::pair{35.62, 51.35}},
        {"the third fails: the earlier of two wins",
         [](GeolocationServices &g) { g.setFailure(Service::geoJs); }, std::pair{35.7, 51.4}},
        {"the first fails", [](GeolocationServices &g) { g.setFailure(Service::ipWhoIs, 429); },
         std::pair{35.5, 51.2}},
        {"a latitude of 95 is dropped",
         [](GeolocationServices &g) { g.setPosition(Service::ipWhoIs, 95, 51.4); }, std::pair{35.5, 51.2}},
        {"only one places the caller",
         [](GeolocationServices &g) {
             g.setNoPosition(Service::ipWhoIs);
             g.setPosition(Service::ipApi, 35.5, 181);
         },
         std::pair{35.62, 51.35}},
        {"a slow answer still counts", [](GeolocationServices &g) { g.setDelay(Service::ipWhoIs, 1200); },
         std::pair{35.62, 51.35}},
        {"none answers",
         [](GeolocationServices &g) {
             g.setFailure(Service::ipWhoIs);
             g.setNoPosition(Service::ipApi);
             g.setFailure(Service::geoJs, 500);
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the reset clears the failures and delays of the previous case, the
        // example positions follow, and the case then changes what it needs.
        geo().reset();
        setExamplePositions();
        c.setUp(geo());
        // Clears the count as well, so the checks for one request per path hold for this case
        // alone.
        service.clearRequests();
        const std::optional<Location> location = test::waitFor(UserLocationService::_ipConsensus());
        if (c.expected)
            expectLocation(location, c.expected->first, c.expected->second, QStringLiteral("127.0.0.1"));
        else
            EXPECT_FALSE(location.has_value());
        EXPECT_EQ(service.requestCount(QStringLiteral("/")), 1);
        EXPECT_EQ(service.requestCount(QStringLiteral("/json/")), 1);
        EXPECT_EQ(service.requestCount(QStringLiteral("/v1/ip/geo.json")), 1);
    }
}

TEST_F(UserLocationServiceTest, ConsensusAsksTheThreeServicesAtOnce) {
    setExamplePositions();
    // Each answer takes 2 s; asked one after another, the last request would come 4 s after the
    // first.
    for (const Service s : GeolocationServices::services)
        geo().setDelay(s, 2000);
    QList<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    // Connected before the call starts, so the first arrival is not missed.
    QObject::connect(&service, &LocalService::requestReceived, &service,
                     [&](const LocalRequest &) { arrivals.append(clock.elapsed()); });

    expectLocation(test::waitFor(UserLocationService::_ipConsensus()), 35.62, 51.35,
                   QStringLiteral("127.0.0.1"));
    ASSERT_EQ(arrivals.size(), 3);
    // A spread shorter than one delay means that the last request came in before the first was
    // answered, which asking in turn cannot do.
    EXPECT_LT(arrivals.last() - arrivals.first(), 2000);
}

TEST_F(UserLocationServiceTest, FetchReadsEitherKeyFamilyAndNumbersAsText) {
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        std::optional<std::pair<double, double>> expected;
    };
    // Latitude is looked up as lat, then latitude; longitude as lon, then longitude, then lng. A
    // null passes the search on to the next key, but a present value that is no number ends it:
    // "north" in lat gives nothing although latitude holds 4. A status of 201 is accepted, while
    // 302 and 404 are refused even with a good body.
    const Case cases[] = {
        {"lat and lon", 200, R"({"lat":35.5,"lon":51.25})", std::pair{35.5, 51.25}},
        {"latitude and longitude as texts", 200, R"({"latitude":"-1.5","longitude":"2.75"})",
         std::pair{-1.5, 2.75}},
        {"lng", 200, R"({"latitude":1,"lng":3})", std::pair{1.0, 3.0}},
        {"lat before latitude, lon before longitude", 200, R"({"latitude":5,"lat":1,"longitude":6,"lon":2})",
         std::pair{1.0, 2.0}},
        {"longitude before lng", 200, R"({"lat":1,"lng":7,"longitude":2})", std::pair{1.0, 2.0}},
        {"null counts as absent", 200, R"({"lat":null,"latitude":4,"lon":2})", std::pair{4.0, 2.0}},
        {"integers", 201, R"({"lat":-90,"lon":180})", std::pair{-90.0, 180.0}},
        {"the first key present decides", 200, R"({"lat":"north","latitude":4,"lon":2})", std::nullopt},
        {"no longitude", 200, R"({"lat":1})", std::nullopt},
        {"a boolean", 200, R"({"lat":true,"lon":2})", std::nullopt},
        {"a text that is not a number", 200, R"({"lat":"1.5°","lon":2})", std::nullopt},
        {"out of range", 200, R"({"lat":-90.001,"lon":2})", std::nullopt},
        {"an array", 200, R"([{"lat":1,"lon":2}])", std::nullopt},
        {"not JSON", 200, "<html>lat 1 lon 2</html>", std::nullopt},
        {"empty", 200, "", std::nullopt},
        {"malformed UTF-8", 200, "{\"lat\":1,\"lon\":2,\"city\":\"\xff\"}", std::nullopt},
        {"an error status", 404, R"({"lat":1,"lon":2})", std::nullopt},
        {"a redirect", 302, R"({"lat":1,"lon":2})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The route holds a reference to the current case, which is valid because the request ends
        // within the same round of the loop.
        service.addRoute("GET", QStringLiteral("/shape"), [&c](const LocalRequest &) {
            return LocalResponse::raw(c.status, c.body, "application/json");
        });
        const std::optional<Location> location =
            test::waitFor(UserLocationService::_fetch(service.url(QStringLiteral("/shape"))));
        if (c.expected)
            expectLocation(location, c.expected->first, c.expected->second, QStringLiteral("127.0.0.1"));
        else
            EXPECT_FALSE(location.has_value());
    }
}

TEST_F(UserLocationServiceTest, FetchNamesTheHostThatAnswered) {
    QUrl address = service.url(QStringLiteral("/json/"));
    // The same local service under another name: the source has to be the host in the address, not
    // the numeric address it resolves to.
    address.setHost(QStringLiteral("localhost"));
    const std::optional<Location> location = test::waitFor(UserLocationService::_fetch(address));
    expectLocation(location, GeolocationServices::defaultPosition.latitude,
                   GeolocationServices::defaultPosition.longitude, QStringLiteral("localhost"));
}

TEST_F(UserLocationServiceTest, FetchGivesNoneWhenTheServiceCannotBeReached) {
    service.setCertificateMode(LocalService::CertificateMode::untrusted);
    EXPECT_FALSE(
        test::waitFor(UserLocationService::_fetch(service.url(QStringLiteral("/json/")))).has_value());
    // Trusted again, so the second check fails because nothing listens there and not because of
    // the certificate.
    service.setCertificateMode(LocalService::CertificateMode::trusted);

    // Taken while the service still runs, so it names a port that was open until just before the
    // request.
    const QUrl closed = service.url(QStringLiteral("/json/"));
    service.stop();
    EXPECT_FALSE(test::waitFor(UserLocationService::_fetch(closed)).has_value());
}

// Pure helpers.

TEST(UserLocationServiceNumber, NumbersAndNumericTextsOnly) {
    struct Case {
        Json value;
        std::optional<double> expected;
    };
    // Text is accepted when all of it is one number, blanks around it aside: "-1e2" gives -100,
    // but "12abc" is not cut down to 12. A boolean is refused instead of counting as 1, and an
    // array is not opened to find the number inside.
    const Case cases[] = {
        {Json(35), 35.0},
        {Json(-51.25), -51.25},
        {Json("35.62"), 35.62},
        {Json(" 4.5 "), 4.5},
        {Json("-1e2"), -100.0},
        {Json("35,5"), std::nullopt},
        {Json("12abc"), std::nullopt},
        {Json(""), std::nullopt},
        {Json(true), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.dump());
        const std::optional<double> actual = UserLocationService::_number(c.value);
        // An ASSERT, so that the value is not read below when the result is empty against
        // expectation.
        ASSERT_EQ(actual.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_DOUBLE_EQ(*actual, *c.expected);
        }
    }
}

// A score is the sum over the other places of the latitude difference plus the longitude
// difference. For a in the case named three that is 0.2 + 0.2 to b and 0.08 + 0.05 to c, together
// 0.53. The lowest score wins, and among equal ones the first in the list.
TEST(UserLocationServiceChooseBest, LowestSumOfDistancesEarlierOnTies) {
    const auto at = [](double latitude, double longitude, const char *source) {
        return Location{latitude, longitude, QString::fromLatin1(source)};
    };
    struct Case {
        const char *name;
        QList<Location> locations;
        std::optional<QString> best;
    };
    // For the middle one the scores are 8, 6 and 10. In the case of equal best scores they are 4,
    // 4, 2 and 2, so c goes before d. In the last case they are 19, 11 and 10; with latitude alone
    // all would be 0 and a would win.
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"one", {at(1, 2, "a")}, QStringLiteral("a")},
        {"two: equal scores", {at(1, 2, "a"), at(50, 60, "b")}, QStringLiteral("a")},
        // Scores 0.53, 0.67 and 0.40.
        {"three", {at(35.7, 51.4, "a"), at(35.5, 51.2, "b"), at(35.62, 51.35, "c")}, QStringLiteral("c")},
        {"the middle one", {at(0, 0, "a"), at(1, 1, "b"), at(3, 3, "c")}, QStringLiteral("b")},
        {"equal best scores keep the order",
         {at(0, 0, "a"), at(2, 0, "b"), at(1, 0, "c"), at(1, 0, "d")},
         QStringLiteral("c")},
        {"longitude counts like latitude",
         {at(0, 10, "a"), at(0, 0, "b"), at(0, 1, "c")},
         QStringLiteral("c")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Location> best = UserLocationService::chooseBest(c.locations);
        // An empty list gives no place, and this check comes first so that neither side is read
        // without a value.
        ASSERT_EQ(best.has_value(), c.best.has_value());
        if (best) {
            EXPECT_EQ(best->source, *c.best);
        }
    }
}
