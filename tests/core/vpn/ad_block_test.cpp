/*
 * Exercises AdBlockList against a local service and the stored preferences: what load, refresh and
 * setEnabled leave in memory, in storage and on the wire. The fixture points the backend address
 * at the service and resets the list's process-wide state around each test. Tests that need a
 * known starting list go through loadStored, which waits out the background refresh so that later
 * request counts belong to the call under test.
 */
#include "core/vpn/ad_block.h"

#include "core/storage/preferences.h"
#include "core/storage/token_storage.h"
#include "local_service/local_service.h"
#include "support/qstring_printer.h"
#include "support/task_failure.h"
#include "support/test_dpapi_channel.h"
#include "support/undeletable_entries.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <functional>

namespace {

const QString kBlocklist = QStringLiteral("/api/app/blocklist");

// Polls about every 5 ms for up to 2000 rounds, roughly ten seconds, while qWait keeps the event
// loop running so that pending network work can go on. The condition is evaluated once more at the
// end, so it must be repeatable, and a change during the last wait still counts.
bool waitUntil(const std::function<bool()> &condition) {
    for (int i = 0; i < 2000 && !condition(); ++i)
        QTest::qWait(5);
    return condition();
}

class AdBlockListTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        // A load in a process that has already loaded does nothing, so state left by an earlier
        // test would turn this test's first load into a second one.
        AdBlockList::resetForTesting();
    }

    void TearDown() override {
        AdBlockList::resetForTesting();
        qunsetenv("ZELMO_TEST_CA_FILE");
    }

    // Writes through Preferences alone and leaves what AdBlockList holds in memory as it is, which
    // lets a test make storage and memory differ.
    static void store(bool enabled, const QStringList &domains, const QString &version) {
        test::waitFor(Preferences::setAdBlockEnabled(enabled));
        test::waitFor(Preferences::setAdBlockDomains(domains));
        test::waitFor(Preferences::setAdBlockVersion(version));
    }

    // A fresh process's first load of these stored values; its own refresh finds the backend
    // failing, so the state is exactly what was stored.
    void loadStored(bool enabled, const QStringList &domains, const QString &version) {
        AdBlockList::resetForTesting();
        store(enabled, domains, version);
        // Counting starts from zero here, so the wait below sees the refresh that this load
        // starts.
        service.clearRequests();
        service.injectFault(kBlocklist, Fault::withStatus(503));
        test::waitFor(AdBlockList::load());
        // Once the refresh has reached the service, the injected 503 is used up and cannot hit the
        // test's own request. Clearing the record afterwards lets the test expect exactly 0 or 1
        // requests from its own call.
        ASSERT_TRUE(waitUntil([this] { return service.requestCount(kBlocklist) == 1; }));
        service.clearRequests();
    }

    // Answers the blocklist path with status 200 and exactly these bytes, so a case controls the
    // raw JSON, wrong types included. The body is captured by value because the route runs after
    // this call has returned.
    void answerBlocklist(const QByteArray &body) {
        service.addRoute("GET", kBlocklist, [body](const LocalRequest &) {
            return LocalResponse::raw(200, body, "application/json");
        });
    }

    static QStringList storedDomains() { return test::waitFor(Preferences::getAdBlockDomains()); }
    static QString storedVersion() { return test::waitFor(Preferences::getAdBlockVersion()); }

    // Takes the expected domains from the service's own data, so the tests hold no second copy of
    // the default list.
    static QStringList published(LocalService &service) {
        QStringList domains;
        for (const Json &domain : service.backend().blocklist()["domains"])
            domains.append(json::fromStd(domain.get<std::string>()));
        return domains;
    }

    TestDpapiChannel channel;
    LocalService service;
};

} // namespace

TEST_F(AdBlockListTest, LoadUsesTheStoredListAndRefreshesInTheBackground) {
    // Signed in, yet the list goes out without the bearer.
    const BackendState::TokenPair tokens = service.backend().issueTokens(service.backend().demoAccount());
    test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
    store(true, {QStringLiteral("stored.example")}, QStringLiteral("2026.01.01"));
    // The answer comes late, so load has long returned by then.
    service.injectFault(kBlocklist, Fault::delay(300));

    test::waitFor(AdBlockList::load());
    EXPECT_EQ(AdBlockList::activeDomains(), QStringList{QStringLiteral("stored.example")});

    const QStringList fetched = published(service);
    ASSERT_TRUE(waitUntil([&] { return AdBlockList::activeDomains() == fetched; }));
    // Memory and storage are awaited separately, since the active list can change before the
    // refresh has finished storing. The stored domains are read only after the new version
    // appears, so they must be written no later than the version.
    ASSERT_TRUE(waitUntil([&] { return storedVersion() == QStringLiteral("2026.12.01"); }));
    EXPECT_EQ(storedDomains(), fetched);

    // Counts requests to every path, so this also shows that being signed in caused no other
    // traffic.
    ASSERT_EQ(service.requests().size(), 1);
    const LocalRequest &request = service.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, kBlocklist.toUtf8());
    EXPECT_FALSE(request.hasHeader("authorization"));
    test::waitFor(TokenStorage::clear());
}

TEST_F(AdBlockListTest, ASecondLoadReadsNothingAndStartsNoRefresh) {
    loadStored(true, {QStringLiteral("first.example")}, QStringLiteral("v1"));
    // Storage now differs from memory; a second load that read it again would bring in
    // changed.example.
    store(true, {QStringLiteral("changed.example")}, QStringLiteral("v2"));

    test::waitFor(AdBlockList::load());
    // Nothing signals that a refresh did not start, so one is given 300 ms to show up before the
    // count.
    QTest::qWait(300);
    EXPECT_EQ(service.requestCount(kBlocklist), 0);
    EXPECT_EQ(AdBlockList::activeDomains(), QStringList{QStringLiteral("first.example")});
}

TEST_F(AdBlockListTest, RefreshKeepsOrReplacesTheList) {
    const QStringList held = {QStringLiteral("held.example")};
    struct Case {
        const char *name;
        QStringList storedDomains;
        QString storedVersion;
        QByteArray reply;
        QStringList domains; // afterwards, in memory and stored
        QString version;
    };
    // The version decides whether a good reply is taken. An equal version leaves a filled list
    // alone, so new.example is ignored in the first case, but taken in the second, where no
    // domains are held. A reply without data acts like one without a version: it clears a list
    // held under v1, and leaves the list alone when no version was held. A wrong type for data or
    // domains changes nothing, not even the version.
    const QList<Case> cases = {
        {"same version, list held: current", held, "v1",
         R"({"success":true,"data":{"version":"v1","domains":["new.example"]}})", held, "v1"},
        {"same version, empty list: taken again",
         {},
         "v1",
         R"({"success":true,"data":{"version":"v1","domains":["new.example"]}})",
         {"new.example"},
         "v1"},
        {"new version: only trimmed, non-blank texts",
         held,
         "v1",
         R"({"success":true,"data":{"version":"v2","domains":["a.example",7,{"b":1}," c.example ","","  ",null,["d"]]}})",
         {"a.example", "c.example"},
         "v2"},
        {"no data: replaced by nothing", held, "v1", R"({"success":true})", {}, ""},
        {"no data, no version held: current", held, "", R"({"success":true,"message":"OK"})", held, ""},
        {"no domains: an empty list", held, "v1", R"({"success":true,"data":{"version":"v3"}})", {}, "v3"},
        {"domains of the wrong type: kept", held, "v1",
         R"({"success":true,"data":{"version":"v4","domains":"a.example"}})", held, "v1"},
        {"data of the wrong type: kept", held, "v1", R"({"success":true,"data":["a.example"]})", held, "v1"},
        {"error reply: kept", held, "v1", R"({"success":false,"message":"Maintenance"})", held, "v1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loadStored(true, c.storedDomains, c.storedVersion);
        // Set only after loadStored, whose own refresh is meant to fail and leave the stored
        // values in place.
        answerBlocklist(c.reply);
        // An error reply or a wrong type does not reach the caller as an exception; the unchanged
        // list is the only sign of it.
        EXPECT_NO_THROW(test::waitFor(AdBlockList::refresh()));
        EXPECT_EQ(service.requestCount(kBlocklist), 1);
        EXPECT_EQ(AdBlockList::activeDomains(), c.domains);
        // Storage is compared as well as memory, because the next start has only the stored copy
        // to go by.
        EXPECT_EQ(storedDomains(), c.domains);
        EXPECT_EQ(storedVersion(), c.version);
    }
}

TEST_F(AdBlockListTest, RefreshWithoutTheBackendKeepsTheList) {
    loadStored(true, {QStringLiteral("held.example")}, QStringLiteral("v1"));
    // Stopped only now, because loadStored waits for its refresh to arrive at the running service.
    service.stop();
    EXPECT_NO_THROW(test::waitFor(AdBlockList::refresh()));
    EXPECT_EQ(AdBlockList::activeDomains(), QStringList{QStringLiteral("held.example")});
}

TEST_F(AdBlockListTest, EnablingWithAnEmptyListWaitsForOneRefresh) {
    // Nothing was stored or loaded before, so there is no list to use and setEnabled has to fetch
    // one. The checks below do not poll, so the task must not finish before the refresh has.
    test::waitFor(AdBlockList::setEnabled(true));
    EXPECT_EQ(service.requestCount(kBlocklist), 1);
    EXPECT_EQ(AdBlockList::activeDomains(), published(service));
    EXPECT_TRUE(test::waitFor(Preferences::getAdBlockEnabled()));
}

TEST_F(AdBlockListTest, EnablingWithAListTouchesNoNetworkAndOffHidesTheList) {
    loadStored(false, {QStringLiteral("held.example")}, QStringLiteral("v1"));
    // The list is loaded but the switch is off. That held.example appears below without a request
    // shows it was held all along.
    EXPECT_TRUE(AdBlockList::activeDomains().isEmpty());

    test::waitFor(AdBlockList::setEnabled(true));
    EXPECT_EQ(service.requestCount(kBlocklist), 0);
    EXPECT_EQ(AdBlockList::activeDomains(), QStringList{QStringLiteral("held.example")});
    EXPECT_TRUE(test::waitFor(Preferences::getAdBlockEnabled()));

    test::waitFor(AdBlockList::setEnabled(false));
    EXPECT_TRUE(AdBlockList::activeDomains().isEmpty());
    EXPECT_FALSE(test::waitFor(Preferences::getAdBlockEnabled()));
    EXPECT_EQ(service.requestCount(kBlocklist), 0);
}

TEST_F(AdBlockListTest, ASwitchThatWasNotStoredIsNotInForceEither) {
    const QStringList held{QStringLiteral("held.example")};
    // The last field is what must stay in force after the failed switch: nothing when false was
    // stored, held.example when true was.
    const struct {
        bool stored;
        bool asked;
        QStringList active;
    } cases[] = {{false, true, {}}, {true, false, held}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked ? "switching on" : "switching off");
        loadStored(c.stored, held, QStringLiteral("v1"));
        const QString folder = qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN");
        QDir().mkpath(folder);
        // Made after loadStored, which still has to store its values, and confined to one pass of
        // the loop so that the next case can store again.
        UndeletableEntries locked(folder);
        if (!locked.isEffective())
            GTEST_SKIP() << "this file system lets the folder change anyway";
        EXPECT_TRUE(test::failureOf(AdBlockList::setEnabled(c.asked)));
        // The next connect uses what the settings panel shows again: the stored value.
        EXPECT_EQ(AdBlockList::activeDomains(), c.active);
        EXPECT_EQ(test::waitFor(Preferences::getAdBlockEnabled()), c.stored);
    }
}

TEST_F(AdBlockListTest, BlankStoredEntriesNeverReachTheTunnel) {
    // The padded name must come out trimmed and the blank entries dropped, the same treatment that
    // refresh gives to fetched domains.
    loadStored(true, {QStringLiteral(" kept.example "), QStringLiteral(""), QStringLiteral("   ")}, "v1");
    EXPECT_EQ(AdBlockList::activeDomains(), QStringList{QStringLiteral("kept.example")});
}
