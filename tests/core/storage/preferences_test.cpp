/*
 * Checks Preferences against the raw text of prefs.json below APPDATA: a test writes the file by
 * hand, runs getters or setters to their end, then compares values or the exact file content.
 * Tasks expected to succeed go through run(); for an expected failure, test::failureOf captures
 * the exception and test::rethrow throws it again inside the check. Getters give defaults when the
 * file is missing, broken or unreadable, but throw TypeError for values such as a numeric theme.
 * Setters change their own keys and keep the others in place, and a setter that fails leaves the
 * old file as it was.
 */
#include "core/common/app_error.h"
#include "core/common/json.h"
#include "core/storage/preferences.h"

#include "support/file_size_limit.h"
#include "support/task_failure.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using P = Preferences;

// Every test finds its own data folder: the path made by an earlier test is forgotten.
class PreferencesTest : public ::testing::Test {
protected:
    // The remembered path belongs to Preferences and not to the fixture object, so it outlives a
    // test and is dropped on both sides of it.
    void SetUp() override { Preferences::forgetFileForTesting(); }
    void TearDown() override { Preferences::forgetFileForTesting(); }
};

// APPDATA is read on each call, so the path helpers follow a change of the variable.
QString folderPath() {
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("ZelmoVPN"));
}
QString filePath() {
    return QDir(folderPath()).filePath(QStringLiteral("prefs.json"));
}

// The folder is made first because a fresh data folder does not have it yet, and truncating keeps
// the end of a longer old text from surviving. A failed assertion here is recorded but returns
// from this helper alone, so the calling test goes on.
void writeRaw(const QByteArray &content) {
    QDir().mkpath(folderPath());
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// As std::string so that a mismatch prints as text.
std::string readRaw() {
    // The text for a file that cannot be opened is not valid JSON, so it cannot be mistaken for
    // stored content.
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

// The result is ignored on purpose: a file that is already gone is just as good.
void removeFile() {
    QFile::remove(filePath());
}

// For a task without a value the plain overload below is chosen, because C++ prefers a
// non-template function when both match equally well.
template <typename T> T run(QCoro::Task<T> &&task) {
    return test::waitFor(std::move(task));
}

// A failing setter is reported with its message and the test carries on. When there was no
// failure, rethrow simply returns. An exception that does not derive from std::exception passes
// through to the caller.
void run(QCoro::Task<void> &&task) {
    const std::exception_ptr failure = test::failureOf(std::move(task));
    try {
        test::rethrow(failure);
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected failure: " << e.what();
    }
}

// Hidden and system entries are included so that a leftover temporary file shows up whatever its
// attributes are.
QStringList folderEntries() {
    return QDir(folderPath())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The text must be one that DateTime::parse accepts, since the result is unwrapped directly.
DateTime utc(const char *text) {
    return *DateTime::parse(QString::fromLatin1(text));
}

// Every getter at its default.
void expectDefaults() {
    EXPECT_EQ(run(P::getTheme()), QStringLiteral("dark"));
    EXPECT_EQ(run(P::getAccentTheme()), QStringLiteral("ruby"));
    EXPECT_EQ(run(P::getLocale()), QStringLiteral("en"));
    EXPECT_FALSE(run(P::getKillSwitch()));
    EXPECT_FALSE(run(P::getAdBlockEnabled()));
    EXPECT_EQ(run(P::getAdBlockVersion()), QString());
    EXPECT_TRUE(run(P::getAdBlockDomains()).isEmpty());
    // This switch is on by default, while the kill switch and ad blocking start off.
    EXPECT_TRUE(run(P::getNotificationsEnabled()));
    EXPECT_TRUE(run(P::getFavoriteServerIds()).isEmpty());
    EXPECT_FALSE(run(P::getLastPingCheckAt()).has_value());
    EXPECT_FALSE(run(P::getLastServicesUpdateAt()).has_value());
    EXPECT_FALSE(run(P::getPreciseLocation()).has_value());
    EXPECT_FALSE(run(P::getRememberedEmail()).has_value());
    // The split-tunnel settings are put together from four separate keys, so each part has its own
    // default.
    const SplitTunnelConfig split = run(P::getSplitTunnel());
    EXPECT_EQ(split.mode(), SplitTunnelMode::bypassSelected);
    EXPECT_TRUE(split.apps().isEmpty());
    EXPECT_TRUE(split.forceVpnHosts().isEmpty());
    EXPECT_TRUE(split.bypassHosts().isEmpty());
}

TEST_F(PreferencesTest, MissingFileGivesDefaultsAndIsNotCreatedByReading) {
    expectDefaults();
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

TEST_F(PreferencesTest, BrokenOrNonObjectFileGivesDefaultsAndTheNextSetterStartsOver) {
    // The rows mix valid JSON that is not an object with text that does not parse: cut short,
    // empty, not UTF-8, or followed by more text. Nothing is rescued from a broken file: the theme
    // "light" in front of the trailing text still reads as "dark".
    const QByteArray contents[] = {
        "[1,2,3]",    "{\"theme\":\"light\"",          "null", "\"light\"", "42", "",
        "\xff\xfe{}", "{\"theme\":\"light\"} trailing"};
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.toStdString());
        writeRaw(content);
        expectDefaults();
        run(P::setLocale(QStringLiteral("fa")));
        // The broken content is dropped as a whole, so the file then holds nothing but the key
        // just set.
        EXPECT_EQ(readRaw(), R"({"locale":"fa"})");
    }
}

TEST_F(PreferencesTest, NullValuesGiveDefaults) {
    // A null counts as a missing key, even where another wrong type would throw: a null theme
    // gives "dark", while the number 3 is a TypeError.
    writeRaw(
        R"({"theme":null,"accentTheme":null,"locale":null,"killSwitch":null,"adBlockEnabled":null,)"
        R"("adBlockVersion":null,"adBlockDomains":null,"notificationsEnabled":null,"favoriteServerIds":null,)"
        R"("lastPingCheckAt":null,"lastServicesUpdateAt":null,"preciseLocationLat":null,)"
        R"("preciseLocationLng":null,"preciseLocationSavedAt":null,"rememberedEmail":null,)"
        R"("splitTunnelMode":null,"excludedApps":null,"forceVpnHosts":null,"bypassHosts":null})");
    expectDefaults();
}

// The setter is kept as a function and not as a task, so its write starts inside the loop, after
// the old file has been removed.
struct RoundTrip {
    const char *name;
    std::function<QCoro::Task<void>()> set;
    QByteArray stored;
    std::function<void()> check;
};

TEST_F(PreferencesTest, EachKeyRoundTripsWithItsStoredJsonType) {
    const std::vector<RoundTrip> cases = {
        {"theme", [] { return P::setTheme(QStringLiteral("light")); }, R"({"theme":"light"})",
         [] { EXPECT_EQ(run(P::getTheme()), QStringLiteral("light")); }},
        {"accentTheme", [] { return P::setAccentTheme(QStringLiteral("emerald")); },
         R"({"accentTheme":"emerald"})",
         [] { EXPECT_EQ(run(P::getAccentTheme()), QStringLiteral("emerald")); }},
        {"locale", [] { return P::setLocale(QStringLiteral("fa")); }, R"({"locale":"fa"})",
         [] { EXPECT_EQ(run(P::getLocale()), QStringLiteral("fa")); }},
        {"killSwitch", [] { return P::setKillSwitch(true); }, R"({"killSwitch":true})",
         [] { EXPECT_TRUE(run(P::getKillSwitch())); }},
        {"adBlockEnabled", [] { return P::setAdBlockEnabled(true); }, R"({"adBlockEnabled":true})",
         [] { EXPECT_TRUE(run(P::getAdBlockEnabled())); }},
        {"adBlockVersion", [] { return P::setAdBlockVersion(QStringLiteral("2024.06.01")); },
         R"({"adBlockVersion":"2024.06.01"})",
         [] { EXPECT_EQ(run(P::getAdBlockVersion()), QStringLiteral("2024.06.01")); }},
        {"adBlockDomains",
         [] {
             return P::setAdBlockDomains({QStringLiteral("ads.example"), QStringLiteral("t.co")});
         },
         R"({"adBlockDomains":["ads.example","t.co"]})",
         [] {
             EXPECT_EQ(run(P::getAdBlockDomains()),
                       (QStringList{QStringLiteral("ads.example"), QStringLiteral("t.co")}));
         }},
        {"notificationsEnabled", [] { return P::setNotificationsEnabled(false); },
         R"({"notificationsEnabled":false})", [] { EXPECT_FALSE(run(P::getNotificationsEnabled())); }},
        {"favoriteServerIds",
         [] {
             // The setter drops repeats and keeps the first position of each id, so 42, 7, 42, 9
             // is stored as 42, 7, 9.
             return P::setFavoriteServerIds({42, 7, 42, 9});
         },
         R"({"favoriteServerIds":[42,7,9]})",
         [] {
             EXPECT_EQ(run(P::getFavoriteServerIds()), (QList<qint64>{42, 7, 9}));
         }},
        {"lastPingCheckAt", [] { return P::setLastPingCheckAt(utc("2026-03-07T09:05:41.123456Z")); },
         R"({"lastPingCheckAt":"2026-03-07T09:05:41.123456Z"})",
         [] { EXPECT_EQ(run(P::getLastPingCheckAt()), utc("2026-03-07T09:05:41.123456Z")); }},
        {"lastServicesUpdateAt", [] { return P::setLastServicesUpdateAt(utc("2026-03-07T09:05:41Z")); },
         R"({"lastServicesUpdateAt":"2026-03-07T09:05:41.000Z"})",
         [] { EXPECT_EQ(run(P::getLastServicesUpdateAt()), utc("2026-03-07T09:05:41Z")); }},
        {"rememberedEmail", [] { return P::setRememberedEmail(QStringLiteral("user@example.com")); },
         R"({"rememberedEmail":"user@example.com"})",
         [] { EXPECT_EQ(run(P::getRememberedEmail()), QStringLiteral("user@example.com")); }},
        {"splitTunnel",
         [] {
             // One call writes four keys, with the apps ahead of the mode although the constructor
             // takes the mode first. In the stored text a backslash of the path is escaped, so the
             // doubled ones there stand for single ones.
             return P::setSplitTunnel(
                 SplitTunnelConfig(SplitTunnelMode::onlySelected, {QStringLiteral("C:\\Apps\\chrome.exe")},
                                   {QStringLiteral("*.example.com")}, {QStringLiteral("10.0.0.0/8")}));
         },
         R"({"excludedApps":["C:\\Apps\\chrome.exe"],"splitTunnelMode":"onlySelected",)"
         R"("forceVpnHosts":["*.example.com"],"bypassHosts":["10.0.0.0/8"]})",
         [] {
             const SplitTunnelConfig split = run(P::getSplitTunnel());
             EXPECT_EQ(split.mode(), SplitTunnelMode::onlySelected);
             EXPECT_EQ(split.apps(), QStringList{QStringLiteral("C:\\Apps\\chrome.exe")});
             EXPECT_EQ(split.forceVpnHosts(), QStringList{QStringLiteral("*.example.com")});
             EXPECT_EQ(split.bypassHosts(), QStringList{QStringLiteral("10.0.0.0/8")});
         }},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting without a file means the exact comparison sees the keys of this case and no
        // others.
        removeFile();
        run(c.set());
        EXPECT_EQ(readRaw(), c.stored.toStdString());
        c.check();
    }
}

TEST_F(PreferencesTest, PreciseLocationIsStoredWithTheCurrentTime) {
    // The setter takes no time argument, so the stored time is checked to lie between two readings
    // of the clock.
    const DateTime before = DateTime::now();
    run(P::setPreciseLocation(35.6892, 51.389));
    const DateTime after = DateTime::now();

    const Json stored = json::parse(QByteArray::fromStdString(readRaw()));
    ASSERT_EQ(stored.size(), 3u);
    // Walking the object in its stored order checks the order of the keys along with their types;
    // the increments inside the expectations move the iterator on.
    auto it = stored.begin();
    EXPECT_EQ(it.key(), "preciseLocationLat");
    EXPECT_TRUE(it.value().is_number_float());
    EXPECT_EQ((++it).key(), "preciseLocationLng");
    EXPECT_TRUE(it.value().is_number_float());
    EXPECT_EQ((++it).key(), "preciseLocationSavedAt");
    const QString savedText = json::fromStd(it.value().get<std::string>());
    EXPECT_TRUE(savedText.endsWith(QLatin1Char('Z'))) << savedText.toStdString();
    const std::optional<DateTime> savedAt = DateTime::parse(savedText);
    ASSERT_TRUE(savedAt.has_value());
    // Formatting the parsed time again must give the same text, which shows that the file holds
    // the normal UTC form.
    EXPECT_EQ(savedAt->toUtc().toIso8601String(), savedText);
    EXPECT_LE(before, *savedAt);
    EXPECT_LE(*savedAt, after);

    const auto location = run(P::getPreciseLocation());
    ASSERT_TRUE(location.has_value());
    EXPECT_DOUBLE_EQ(location->latitude, 35.6892);
    EXPECT_DOUBLE_EQ(location->longitude, 51.389);
    EXPECT_EQ(location->savedAt, *savedAt);

    // The three location keys are mixed in with two others, so this shows that clearing removes
    // just those three and leaves the rest in their order.
    writeRaw(R"({"theme":"light","preciseLocationLat":1,"rememberedEmail":"a@b.c","preciseLocationLng":2,)"
             R"("preciseLocationSavedAt":"2026-01-01T00:00:00.000Z"})");
    run(P::clearPreciseLocation());
    EXPECT_EQ(readRaw(), R"({"theme":"light","rememberedEmail":"a@b.c"})");
}

TEST_F(PreferencesTest, PreciseLocationNeedsTwoNumbersAndAParsableTime) {
    struct Case {
        QByteArray file;
        bool present;
    };
    // Whole numbers are accepted as coordinates, so 35 reads as 35.0, but a string or a boolean is
    // not. A missing, unparsable or numeric time makes the whole location none. None of these
    // cases throws, unlike a wrongly typed theme.
    const Case cases[] = {
        {R"({"preciseLocationLat":35,"preciseLocationLng":-51,"preciseLocationSavedAt":"2026-01-01T00:00:00Z"})",
         true},
        {R"({"preciseLocationLat":"35","preciseLocationLng":51,"preciseLocationSavedAt":"2026-01-01T00:00:00Z"})",
         false},
        {R"({"preciseLocationLat":35,"preciseLocationLng":true,"preciseLocationSavedAt":"2026-01-01T00:00:00Z"})",
         false},
        {R"({"preciseLocationLat":35,"preciseLocationLng":51})", false},
        {R"({"preciseLocationLat":35,"preciseLocationLng":51,"preciseLocationSavedAt":"yesterday"})", false},
        {R"({"preciseLocationLat":35,"preciseLocationLng":51,"preciseLocationSavedAt":1700000000})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeRaw(c.file);
        const auto location = run(P::getPreciseLocation());
        // This has to stop the test on a mismatch, because the location is dereferenced below.
        ASSERT_EQ(location.has_value(), c.present);
        if (c.present) {
            EXPECT_DOUBLE_EQ(location->latitude, 35.0);
            EXPECT_DOUBLE_EQ(location->longitude, -51.0);
            EXPECT_EQ(location->savedAt, utc("2026-01-01T00:00:00Z"));
        }
    }
}

TEST_F(PreferencesTest, PositionThatJsonCannotHoldFailsWithoutWriting) {
    writeRaw(R"({"theme":"light"})");
    // JSON has no form for NaN or infinity. If null were written in their place, the position
    // would later read as none and the caller would never learn of it, so the setter has to fail
    // for either coordinate.
    EXPECT_THROW(test::rethrow(test::failureOf(P::setPreciseLocation(std::nan(""), 1.0))), AppError);
    EXPECT_THROW(test::rethrow(test::failureOf(P::setPreciseLocation(1.0, INFINITY))), AppError);
    EXPECT_EQ(readRaw(), R"({"theme":"light"})");
}

TEST_F(PreferencesTest, KeysKeepTheirPlaceAndNewKeysGoToTheEnd) {
    // The unknown object lists b before a, so sorting the keys at either level would show. The
    // locale is set before the theme, yet the theme stays in front: an existing key keeps its
    // place whatever the order of the calls.
    writeRaw(R"({"zeta":1,"theme":"dark","unknown":{"b":2,"a":1},"locale":"en"})");
    run(P::setLocale(QStringLiteral("fa")));
    run(P::setTheme(QStringLiteral("light")));
    run(P::setKillSwitch(true));
    run(P::setAdBlockVersion(QStringLiteral("v1")));
    EXPECT_EQ(
        readRaw(),
        R"({"zeta":1,"theme":"light","unknown":{"b":2,"a":1},"locale":"fa","killSwitch":true,"adBlockVersion":"v1"})");

    // A default configuration is still written out in full, with empty lists, and does not remove
    // its keys.
    run(P::setSplitTunnel(SplitTunnelConfig()));
    EXPECT_EQ(readRaw(),
              R"({"zeta":1,"theme":"light","unknown":{"b":2,"a":1},"locale":"fa","killSwitch":true,)"
              R"("adBlockVersion":"v1","excludedApps":[],"splitTunnelMode":"bypassSelected",)"
              R"("forceVpnHosts":[],"bypassHosts":[]})");

    // An existing split-tunnel key stays where it was; missing ones are appended in their order.
    writeRaw(R"({"bypassHosts":["a.com"],"theme":"dark","splitTunnelMode":"onlySelected"})");
    run(P::setSplitTunnel(
        SplitTunnelConfig(SplitTunnelMode::bypassSelected, {QStringLiteral("x.exe")}, {}, {})));
    EXPECT_EQ(readRaw(), R"({"bypassHosts":[],"theme":"dark","splitTunnelMode":"bypassSelected",)"
                         R"("excludedApps":["x.exe"],"forceVpnHosts":[]})");
}

TEST_F(PreferencesTest, RememberedEmailNoneOrEmptyRemovesTheKey) {
    // An empty text and none mean the same here, so an empty address is not stored as a value.
    for (const std::optional<QString> &value :
         {std::optional<QString>(QString()), std::optional<QString>()}) {
        writeRaw(R"({"rememberedEmail":"old@example.com","theme":"light"})");
        run(P::setRememberedEmail(value));
        EXPECT_EQ(readRaw(), R"({"theme":"light"})");
        EXPECT_FALSE(run(P::getRememberedEmail()).has_value());
    }
}

TEST_F(PreferencesTest, FavoriteIdsAreTruncatedAndDeduplicatedInOrder) {
    struct Case {
        QByteArray file;
        QList<qint64> ids;
    };
    // Fractions are cut toward zero before repeats are dropped: 3.9 becomes 3 and merges with the
    // 3 before it, and -2.7 becomes -2, not -3. The long id is 2^53 + 1, which a double cannot
    // hold, so whole numbers must not pass through floating point. A value that is not an array
    // gives an empty list.
    const Case cases[] = {
        {R"({"favoriteServerIds":[3,3.9,7]})", {3, 7}},
        {R"({"favoriteServerIds":[9,-2.7,1,9,-2]})", {9, -2, 1}},
        {R"({"favoriteServerIds":[9007199254740993]})", {9007199254740993LL}},
        {R"({"favoriteServerIds":[]})", {}},
        {R"({"favoriteServerIds":"3,7"})", {}},
        {R"({"favoriteServerIds":{"a":3}})", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeRaw(c.file);
        EXPECT_EQ(run(P::getFavoriteServerIds()), c.ids);
    }
}

TEST_F(PreferencesTest, ListKeysThatAreNotArraysReadAsEmpty) {
    // A value that is not a list at all reads as empty, whereas a real list with one wrong element
    // throws a TypeError.
    writeRaw(R"({"adBlockDomains":"a.com","excludedApps":{},"forceVpnHosts":1,"bypassHosts":true})");
    EXPECT_TRUE(run(P::getAdBlockDomains()).isEmpty());
    const SplitTunnelConfig split = run(P::getSplitTunnel());
    EXPECT_TRUE(split.apps().isEmpty());
    EXPECT_TRUE(split.forceVpnHosts().isEmpty());
    EXPECT_TRUE(split.bypassHosts().isEmpty());
}

TEST_F(PreferencesTest, TimeStampsThatAreNotTimesReadAsNone) {
    for (const QByteArray &value :
         {QByteArray(R"("not a time")"), QByteArray("1700000000"), QByteArray("true"), QByteArray(R"("")"),
          QByteArray(R"(["2026-01-01T00:00:00Z"])")}) {
        SCOPED_TRACE(value.toStdString());
        // The same value goes into both keys. A number is not taken as a time since the epoch, and
        // a valid time inside an array is not unpacked; each reads as none without an exception.
        writeRaw("{\"lastPingCheckAt\":" + value + ",\"lastServicesUpdateAt\":" + value + "}");
        EXPECT_FALSE(run(P::getLastPingCheckAt()).has_value());
        EXPECT_FALSE(run(P::getLastServicesUpdateAt()).has_value());
    }
}

TEST_F(PreferencesTest, TimeStampsAreWrittenAsUtcWithMicrosecondsOnlyWhenPresent) {
    struct Case {
        DateTime value;
        QByteArray text;
    };
    // The base is a whole second, so the offsets added below are exactly the fractions expected in
    // the text.
    const qint64 base = utc("2026-03-07T09:05:41Z").microsecondsSinceEpoch();
    // Milliseconds are written in any case and three more digits follow only if they are needed:
    // 123000 gives .123, 123456 gives .123456, 7 gives .000007 and 0 gives .000. In the last row
    // 12:35:41.5 at +03:30 becomes 09:05:41.500 in UTC. The flag passed to
    // fromMicrosecondsSinceEpoch must not change the text.
    const Case cases[] = {
        {DateTime::fromMicrosecondsSinceEpoch(base + 123456, false), "2026-03-07T09:05:41.123456Z"},
        {DateTime::fromMicrosecondsSinceEpoch(base + 123000, false), "2026-03-07T09:05:41.123Z"},
        {DateTime::fromMicrosecondsSinceEpoch(base + 7, true), "2026-03-07T09:05:41.000007Z"},
        {DateTime::fromMicrosecondsSinceEpoch(base, true), "2026-03-07T09:05:41.000Z"},
        {*DateTime::parse(QStringLiteral("2026-03-07T12:35:41.5+03:30")), "2026-03-07T09:05:41.500Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        removeFile();
        run(P::setLastPingCheckAt(c.value));
        run(P::setLastServicesUpdateAt(c.value));
        EXPECT_EQ(readRaw(),
                  ("{\"lastPingCheckAt\":\"" + c.text + "\",\"lastServicesUpdateAt\":\"" + c.text + "\"}")
                      .toStdString());
        // The time read back has to equal the one passed in, even though the file keeps just its
        // UTC form.
        EXPECT_EQ(run(P::getLastPingCheckAt()), c.value);
        EXPECT_EQ(run(P::getLastServicesUpdateAt()), c.value);
    }
}

struct WrongType {
    QByteArray file;
    std::function<QCoro::Task<void>()> get;
};

// Gives getters with different result types one common signature by dropping the value, since only
// the failure matters here. The captured pointer lives in the lambda and not in the coroutine, so
// the std::function has to outlive the task; the case list sees to that.
template <typename T> std::function<QCoro::Task<void>()> getter(QCoro::Task<T> (*get)()) {
    return [get]() -> QCoro::Task<void> { co_await get(); };
}

TEST_F(PreferencesTest, ValueOfTheWrongTypeFailsWithTypeError) {
    // Values are not converted to fit: 1 is not true and "false" is not false. A single bad
    // element fails the whole list, and 1e300 fails because it does not fit into 64 bits.
    const std::vector<WrongType> cases = {
        {R"({"theme":3})", getter(&P::getTheme)},
        {R"({"accentTheme":["ruby"]})", getter(&P::getAccentTheme)},
        {R"({"locale":false})", getter(&P::getLocale)},
        {R"({"adBlockVersion":2})", getter(&P::getAdBlockVersion)},
        {R"({"killSwitch":"yes"})", getter(&P::getKillSwitch)},
        {R"({"adBlockEnabled":1})", getter(&P::getAdBlockEnabled)},
        {R"({"notificationsEnabled":"false"})", getter(&P::getNotificationsEnabled)},
        {R"({"rememberedEmail":{}})", getter(&P::getRememberedEmail)},
        {R"({"favoriteServerIds":[1,"2"]})", getter(&P::getFavoriteServerIds)},
        {R"({"favoriteServerIds":[1,null]})", getter(&P::getFavoriteServerIds)},
        {R"({"favoriteServerIds":[1e300]})", getter(&P::getFavoriteServerIds)},
        {R"({"adBlockDomains":["a.com",5]})", getter(&P::getAdBlockDomains)},
        {R"({"excludedApps":[null]})", getter(&P::getSplitTunnel)},
        {R"({"bypassHosts":[["a.com"]]})", getter(&P::getSplitTunnel)},
    };
    for (const WrongType &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeRaw(c.file);
        EXPECT_THROW(test::rethrow(test::failureOf(c.get())), TypeError);
        // A getter that fails must not repair or replace the file.
        EXPECT_EQ(readRaw(), c.file.toStdString());
    }
}

TEST_F(PreferencesTest, OverlappingSettersAllSurviveInCallOrder) {
    // This key is not touched by the setters below, so it shows that none of the overlapping
    // writes starts from an empty object.
    writeRaw(R"({"first":true})");
    std::vector<QCoro::Task<void>> tasks;
    // 200 setters started together, cycling over the keys; the last call for each key wins.
    for (int i = 0; i < 200; ++i) {
        const QString n = QString::number(i);
        // The last digit of i picks the key, so the final values come from i = 190 to 199.
        switch (i % 10) {
        case 0:
            tasks.push_back(P::setTheme(QStringLiteral("theme-") + n));
            break;
        case 1:
            tasks.push_back(P::setAccentTheme(QStringLiteral("accent-") + n));
            break;
        case 2:
            tasks.push_back(P::setLocale(QStringLiteral("locale-") + n));
            break;
        case 3:
            // The value flips with each round of ten: i = 3 gives false, 13 gives true, and the
            // last call, i = 193, gives true because 19 is odd.
            tasks.push_back(P::setKillSwitch((i / 10) % 2 == 1));
            break;
        case 4:
            tasks.push_back(P::setAdBlockVersion(QStringLiteral("v") + n));
            break;
        case 5:
            tasks.push_back(P::setAdBlockDomains({QStringLiteral("d") + n}));
            break;
        case 6:
            tasks.push_back(P::setFavoriteServerIds({i, i + 1}));
            break;
        case 7:
            tasks.push_back(P::setRememberedEmail(n + QStringLiteral("@example.com")));
            break;
        case 8:
            // The time is i microseconds after the epoch, so the last call, i = 198, is stored
            // with the fraction .000198.
            tasks.push_back(P::setLastPingCheckAt(DateTime::fromMicrosecondsSinceEpoch(i, true)));
            break;
        case 9:
            tasks.push_back(P::setAdBlockEnabled((i / 10) % 2 == 1));
            break;
        }
    }
    for (QCoro::Task<void> &task : tasks)
        run(std::move(task));

    // The keys follow in the order in which the first ten calls added them; later rounds change
    // the values in place.
    EXPECT_EQ(readRaw(),
              R"({"first":true,"theme":"theme-190","accentTheme":"accent-191","locale":"locale-192",)"
              R"("killSwitch":true,"adBlockVersion":"v194","adBlockDomains":["d195"],)"
              R"("favoriteServerIds":[196,197],"rememberedEmail":"197@example.com",)"
              R"("lastPingCheckAt":"1970-01-01T00:00:00.000198Z","adBlockEnabled":true})");
}

TEST_F(PreferencesTest, FailedWriteReachesTheCallerAndKeepsTheOldFile) {
    writeRaw(R"({"theme":"light"})");
    // The 5000 names come to more than 100,000 bytes, far above the limit of 4096 set below, so
    // the write is bound to be cut off.
    QStringList domains;
    for (int i = 0; i < 5000; ++i)
        domains.append(QStringLiteral("blocked-%1.example.com").arg(i));
    std::exception_ptr failure;
    {
        // Like a full disk: the new text cannot be written in full.
        FileSizeLimit limit(4096);
        // The failure is captured here and checked after the block, when the limit no longer
        // applies to other file work.
        failure = test::failureOf(P::setAdBlockDomains(domains));
    }
    EXPECT_THROW(test::rethrow(failure), AppError);
    EXPECT_EQ(readRaw(), R"({"theme":"light"})");
    // A failed write must not leave a half-written temporary file beside the old one.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("prefs.json")});
    EXPECT_EQ(run(P::getTheme()), QStringLiteral("light"));

    // Once space is back the same write goes through.
    run(P::setAdBlockDomains(domains));
    EXPECT_EQ(run(P::getAdBlockDomains()), domains);
}

TEST_F(PreferencesTest, FolderThatCannotBeMadeGivesDefaultsAndFailingSetters) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString blocker = root.filePath(QStringLiteral("file"));
    {
        // A regular file is put where the data folder should be, because no folder can be made
        // below a file, whatever rights the user has. The inner block closes it so that its
        // content is on disk before it is used.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("in the way");
    }
    // SetUp dropped the remembered path and nothing has looked it up since, so Preferences meets
    // the new value on its first use below.
    qputenv("APPDATA", blocker.toUtf8());

    expectDefaults();
    EXPECT_THROW(test::rethrow(test::failureOf(P::setTheme(QStringLiteral("light")))), AppError);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "in the way");
}

// The file exists but cannot be read: here a folder stands where the file should be, which
// fails to open as a file for any user.
void makeUnreadable() {
    // The file has to go first, since a folder cannot be made under a name that a file already
    // holds. The inner folder keeps the outer one from being empty and later shows whether a
    // setter has replaced it.
    removeFile();
    ASSERT_TRUE(QDir().mkpath(QDir(filePath()).filePath(QStringLiteral("inside"))));
}

TEST_F(PreferencesTest, UnreadableFileGivesDefaultsAndIsNeverOverwritten) {
    makeUnreadable();
    // Getters treat an unreadable file like a missing one. A setter must tell them apart, because
    // starting over would destroy settings that are still there.
    expectDefaults();

    QElapsedTimer timer;
    timer.start();
    const std::exception_ptr failure = test::failureOf(P::setTheme(QStringLiteral("light")));
    // One retry after a short pause before giving up.
    EXPECT_GE(timer.elapsed(), 90);
    try {
        test::rethrow(failure);
        ADD_FAILURE() << "the setter succeeded";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("left unchanged"))) << e.what();
    }
    EXPECT_TRUE(QFileInfo(filePath()).isDir());
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("prefs.json")});
    EXPECT_TRUE(QFileInfo::exists(QDir(filePath()).filePath(QStringLiteral("inside"))));
}

TEST_F(PreferencesTest, SetterRetriesOnceWhenTheFirstReadFails) {
    makeUnreadable();
    // The file becomes readable again well before the retry.
    QTimer::singleShot(20, [] {
        QDir(filePath()).removeRecursively();
        writeRaw(R"({"locale":"fa","killSwitch":true})");
    });
    run(P::setTheme(QStringLiteral("light")));
    // The setter builds on what the second read found, so both existing keys survive and the theme
    // is added at the end.
    EXPECT_EQ(readRaw(), R"({"locale":"fa","killSwitch":true,"theme":"light"})");
}

} // namespace

// The comparison is case-sensitive, and other text or a value that is not a string falls back to
// bypassSelected without an exception. In the last row the app list is unusable and reads as
// empty, which does not affect the mode beside it.
TEST_F(PreferencesTest, SplitTunnelModeReadsOnlyTheExactTextAsOnlySelected) {
    struct Case {
        const char *stored;
        SplitTunnelMode expected;
    } cases[] = {
        {R"({"splitTunnelMode":"onlySelected"})", SplitTunnelMode::onlySelected},
        {R"({"splitTunnelMode":"OnlySelected"})", SplitTunnelMode::bypassSelected},
        {R"({"splitTunnelMode":"bypassSelected"})", SplitTunnelMode::bypassSelected},
        {R"({"splitTunnelMode":1})", SplitTunnelMode::bypassSelected},
        {R"({"excludedApps":"chrome.exe","splitTunnelMode":"onlySelected"})", SplitTunnelMode::onlySelected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        writeRaw(c.stored);
        const SplitTunnelConfig split = run(P::getSplitTunnel());
        EXPECT_EQ(split.mode(), c.expected);
        EXPECT_TRUE(split.apps().isEmpty());
    }
}
