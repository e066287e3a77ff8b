/*
 * Runs ServerPingController end to end: a sweep fetches the endpoints of the subscription, starts
 * the ping engine, measures one server after another and records the check times. The tests read
 * the outcome from the controller's getters, its changed signal, the stored preferences and the
 * request counts of the local service. Single measurements, live tunnel pings, service updates and
 * geolocation lookups are driven the same way. Much of the checking is about overlap: what a
 * second request does while one runs, and what a cancel, a failure or dispose() leaves behind.
 */
#include "features/home/server_ping_controller.h"

#include "core/common/app_error.h"
#include "core/storage/preferences.h"
#include "core/vpn/engine_preparation.h"
#include "core/vpn/ping_service.h"
#include "home_subscription.h"
#include "local_service/local_service.h"
#include "support/free_ports.h"
#include "support/test_dpapi_channel.h"
#include "support/vless_relay.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <functional>

using namespace std::chrono_literals;

namespace {

// The relay is built with this id and the endpoints carry it, so both sides have to use the same
// one.
const QString kUserId = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

// The real latency engine (the stand-in Xray) measures through a VLESS relay that carries every
// server's requests to the local service's HTTP-204 endpoint; the local service also plays the
// backend and the subscription. Each test starts without stored check times.
class PingControllerTest : public ::testing::Test {
protected:
    // The preferences are cleared before a controller exists, because its constructor begins
    // reading the stored times. The service has to run before its certificate file and address can
    // be handed out through the environment.
    void SetUp() override {
        home_test::clearPreferences();
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        qputenv("ZELMO_HTTP_204_URL", service.baseUrl().toString().toUtf8());
        // All the geolocation lookups lead to the local service, so no test depends on the network
        // and the questions can be counted.
        for (const char *name : {"ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL", "ZELMO_GEO_GEOJS_URL"})
            qputenv(name, service.baseUrl().toString().toUtf8());
        EnginePreparation::setShippedEnginesDirForTesting(QStringLiteral(ZELMO_TEST_BIN_DIR));
        subscription.install(service);
    }
    // The environment and the engine folder belong to the whole process, so they are taken back
    // here; otherwise a later test would inherit the address of a service that is gone.
    void TearDown() override {
        EnginePreparation::setShippedEnginesDirForTesting({});
        for (const char *name : {"ZELMO_TEST_CA_FILE", "ZELMO_HTTP_204_URL", "ZELMO_BACKEND_URL",
                                 "ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL", "ZELMO_GEO_GEOJS_URL"})
            qunsetenv(name);
    }

    // Padding to three digits gives "Node 001" and "Node 010". Without it "Node 1" would be the
    // beginning of "Node 10", and a match by name could pick the wrong server.
    static QString nameOf(int id) { return QStringLiteral("Node %1").arg(id, 3, 10, QLatin1Char('0')); }

    // The endpoints share address and port unless a port is given, so the remark, which begins
    // with the server's name, is what ties one to its server.
    VlessConfig endpoint(int id, std::optional<quint16> port = std::nullopt) const {
        VlessConfig config;
        config.id = kUserId;
        config.address = QStringLiteral("127.0.0.1");
        config.port = port.value_or(relay.port());
        config.network = QStringLiteral("tcp");
        config.security = QStringLiteral("none");
        config.remark = nameOf(id) + QStringLiteral(" relay");
        return config;
    }

    // Servers 1..count, each with an endpoint of its own in the subscription.
    QList<Server> servers(int count) {
        // Filling the subscription is a side effect of building the list, so this has to be called
        // before the endpoints are fetched. A test that calls setEndpoints() afterwards replaces
        // what was put there.
        QList<Server> list;
        QList<VlessConfig> configs;
        for (int id = 1; id <= count; ++id) {
            list.append(server(id));
            configs.append(endpoint(id));
        }
        subscription.setEndpoints(configs);
        return list;
    }

    // No country code and no port: the name is all there is to find the endpoint by.
    static Server server(int id) {
        Server server;
        server.id = id;
        server.name = nameOf(id);
        return server;
    }

    // Runs the sweep start() begins to its end.
    void startAndWait(ServerPingController &controller, const QList<Server> &list) {
        // The wait below relies on checking() being true as soon as start() returns; otherwise it
        // would end before the sweep began. A failed assertion leaves only this helper, and the
        // test body goes on.
        controller.start(list);
        ASSERT_TRUE(test::waitUntil([&] { return !controller.checking(); }, 60000));
    }

    // Calls `action` at the first change that satisfies `when`, once.
    void onChange(ServerPingController &controller, std::function<bool()> when,
                  std::function<void()> action) {
        // The slot holds copies of what it captures, and it outlives this call, so the flag lives
        // on the heap. It is set before the action runs: an action that makes the controller emit
        // changed again would otherwise call itself once more.
        auto done = std::make_shared<bool>(false);
        QObject::connect(&controller, &ServerPingController::changed, &controller, [=] {
            if (!*done && when()) {
                *done = true;
                action();
            }
        });
    }

    TestDpapiChannel channel;
    LocalService service;
    VlessRelay relay{kUserId};
    home_test::Subscription subscription;
};

} // namespace

TEST_F(PingControllerTest, ASweepFillsEveryPingAndRecordsTheTimes) {
    QList<Server> list = servers(3);
    // A server without an endpoint, and one whose endpoint does not answer.
    list.append(server(4));
    // Server 5 has an endpoint, so it is measured and fails, whereas server 4 has none and there
    // is nothing to measure.
    const quint16 closed = freeLoopbackPort();
    QList<VlessConfig> configs{endpoint(1), endpoint(2), endpoint(3), endpoint(5, closed)};
    subscription.setEndpoints(configs);
    list.append(server(5));

    ServerPingController controller;
    // The total is back at 0 once the sweep has ended, so it has to be collected while the changes
    // come in.
    QList<int> totals;
    QObject::connect(&controller, &ServerPingController::changed, &controller,
                     [&] { totals.append(controller.progressTotal()); });
    startAndWait(controller, list);

    // Servers 4 and 5 have entries too. An entry without a value means that no ping was obtained,
    // a missing entry that the server was not dealt with, as after a cancel.
    ASSERT_EQ(controller.pings().size(), 5u);
    for (qint64 id : {1, 2, 3}) {
        ASSERT_TRUE(controller.pings().at(id).has_value()) << id;
        EXPECT_GE(*controller.pings().at(id), 0);
    }
    EXPECT_EQ(controller.pings().at(4), std::nullopt);
    EXPECT_EQ(controller.pings().at(5), std::nullopt);
    // Of the five servers 1, 2, 3 and 5 have an endpoint, so the progress runs to four and not to
    // the length of the list.
    EXPECT_TRUE(totals.contains(4));
    EXPECT_FALSE(controller.checking());
    EXPECT_EQ(controller.progressDone(), 0);
    EXPECT_EQ(controller.progressTotal(), 0);
    EXPECT_EQ(controller.currentServerId(), std::nullopt);
    ASSERT_TRUE(controller.lastPingCheckAt().has_value());
    ASSERT_TRUE(controller.lastServicesUpdateAt().has_value());
    // Memory and storage have to hold the same instant, or the times shown would shift at the next
    // start.
    EXPECT_EQ(test::waitFor(Preferences::getLastPingCheckAt()), controller.lastPingCheckAt());
    EXPECT_EQ(test::waitFor(Preferences::getLastServicesUpdateAt()), controller.lastServicesUpdateAt());
    // Left running for the next sweep, which stops it first.
    EXPECT_TRUE(controller.pingService().isRunning());
    // The static pointer names the service of this controller as long as it lives and is null
    // again after dispose(), as the end of the test checks.
    EXPECT_EQ(PingService::current, &controller.pingService());
    // Loopback endpoints have no public address: nothing is asked of the geolocation services.
    test::runFor(50);
    EXPECT_TRUE(controller.geos().empty());
    EXPECT_EQ(service.requestCount(QStringLiteral("/127.0.0.1")), 0);

    // The next sweep reuses the endpoints: the subscription is not fetched again.
    const int fetches = service.requestCount(QStringLiteral("/api/user/subscription"));
    test::waitFor(controller.refreshNow());
    EXPECT_EQ(service.requestCount(QStringLiteral("/api/user/subscription")), fetches);
    EXPECT_EQ(controller.pings().at(5), std::nullopt);
    controller.dispose();
    EXPECT_EQ(PingService::current, nullptr);
}

TEST_F(PingControllerTest, ACancelDuringTheThirdServerKeepsTheFirstTwo) {
    // Ten servers leave seven behind the third one, so a sweep that ignored the cancel would show
    // in the number of pings.
    const QList<Server> list = servers(10);
    ServerPingController controller;
    // The progress counts the server being measured: it reads 3 while server 3 is still under way
    // and only 1 and 2 have results. The measurement the cancel interrupts leaves no entry.
    onChange(
        controller, [&] { return controller.progressDone() == 3 && controller.currentServerId() == 3; },
        [&] { controller.cancelCheck(); });
    QSignalSpy changes(&controller, &ServerPingController::changed);
    startAndWait(controller, list);

    EXPECT_EQ(controller.pings().size(), 2u);
    EXPECT_TRUE(controller.pings().count(1) == 1 && controller.pings().at(1).has_value());
    EXPECT_TRUE(controller.pings().count(2) == 1 && controller.pings().at(2).has_value());
    // An incomplete sweep does not count as a check, so no time is recorded.
    EXPECT_FALSE(controller.lastPingCheckAt().has_value());
    // The request is used up when the sweep ends; if it stayed set, it would still stand when the
    // next sweep begins.
    EXPECT_FALSE(controller.cancelRequested());
    // A completed sweep leaves the engine running for the next one, but a cancelled one stops it
    // and removes its pid file.
    EXPECT_FALSE(controller.pingService().isRunning());
    EXPECT_FALSE(QFile::exists(PingService::_pidFilePath()));

    // Nothing runs: a cancel now changes nothing and notifies nobody.
    const int before = int(changes.count());
    controller.cancelCheck();
    EXPECT_EQ(changes.count(), before);
    controller.dispose();
}

TEST_F(PingControllerTest, OverlappingRequestsWaitForTheRunningOne) {
    const QList<Server> list = servers(3);
    ServerPingController controller;
    int sweeps = 0;
    int singles = 0;
    bool wasChecking = false;
    // A run is counted at the change where checking() turns true. A single measurement shows 1 of
    // 1 there, which a sweep over three servers cannot, so the progress tells the two apart.
    QObject::connect(&controller, &ServerPingController::changed, &controller, [&] {
        if (controller.checking() && !wasChecking)
            ++(controller.progressDone() == 1 && controller.progressTotal() == 1 ? singles : sweeps);
        wasChecking = controller.checking();
    });
    controller.start(list);
    ASSERT_TRUE(controller.checking());
    // A sweep asked for during a sweep waits for it and starts no other.
    test::waitFor(controller.checkNow());
    EXPECT_FALSE(controller.checking());
    EXPECT_EQ(sweeps, 1);

    // A single measurement asked for during a sweep runs after it, alone.
    auto sweep = controller.refreshNow();
    // A QCoro task starts running when it is called, so the sweep is already under way here though
    // nothing has awaited it.
    ASSERT_TRUE(controller.checking());
    test::waitFor(controller.checkNow(2));
    // The single measurement has waited for this sweep, so it is over by now; awaiting it still
    // passes on a failure. The task can only be moved, not copied.
    test::waitFor(std::move(sweep));
    // One sweep came from start() and one from refreshNow(); checkNow() without an id joined the
    // first and added none.
    EXPECT_EQ(sweeps, 2);
    EXPECT_EQ(singles, 1);
    EXPECT_TRUE(controller.pings().at(2).has_value());
    controller.dispose();
}

TEST_F(PingControllerTest, TheLiveTunnelPingIsSkippedWhileOneRuns) {
    ServerPingController controller;
    // The constructor begins to read the stored times without being waited for. Awaiting a reading
    // here settles them before the test looks at times or notifications.
    test::waitFor(controller._restoreActivityTimes());
    // The fault applies to one request, so the first ping is held for 300 ms while the second is
    // asked for, and later pings are not slowed.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(300), 1);
    // Server 7 is in no list and has no endpoint: a live ping measures through what is already
    // connected and is only filed under this id.
    auto first = controller.refreshLiveTunnelPing(7);
    test::waitFor(controller.refreshLiveTunnelPing(7));
    EXPECT_EQ(controller.pings().count(7), 0u) << "the second returned at once, before the first";
    test::waitFor(std::move(first));
    ASSERT_EQ(controller.pings().count(7), 1u);
    EXPECT_TRUE(controller.pings().at(7).has_value());
    EXPECT_FALSE(controller.lastPingCheckAt().has_value()) << "a live ping records no check time";
    EXPECT_FALSE(controller.checking());
    controller.dispose();
}

// The live pings keep one connection from each to the next while the tunnel is up; once it is
// down, the next one connects afresh.
TEST_F(PingControllerTest, TheLivePingsShareAConnectionUntilTheTunnelCloses) {
    ServerPingController controller;
    test::waitFor(controller._restoreActivityTimes());
    // Counted just before the pings, since connections made earlier in the test are not theirs.
    const int before = service.connectionCount();
    for (int i = 0; i < 3; ++i)
        test::waitFor(controller.refreshLiveTunnelPing(7));
    EXPECT_TRUE(controller.pings().at(7).has_value());
    // Three pings in a row add one connection, not three.
    EXPECT_EQ(service.connectionCount(), before + 1);

    controller.closeLiveTunnelConnection();
    test::waitFor(controller.refreshLiveTunnelPing(7));
    EXPECT_TRUE(controller.pings().at(7).has_value());
    EXPECT_EQ(service.connectionCount(), before + 2);

    // Closed while one runs: that one ends with its measurement, and the next connects afresh.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(200), 1);
    // The delay keeps this ping waiting for its answer, so the close on the next line arrives in
    // the middle of it.
    auto running = controller.refreshLiveTunnelPing(7);
    controller.closeLiveTunnelConnection();
    test::waitFor(std::move(running));
    EXPECT_TRUE(controller.pings().at(7).has_value());
    test::waitFor(controller.refreshLiveTunnelPing(7));
    // The interrupted ping still used the second connection, so the count stood at two more than
    // before; the ping after it opened the third.
    EXPECT_EQ(service.connectionCount(), before + 3);
    controller.dispose();
}

TEST_F(PingControllerTest, StoredTimesFillOnlyUnsetFields) {
    // Both times lie well before the run, so a time recorded by a sweep here is later than either
    // of them.
    const DateTime check = DateTime::parse(QStringLiteral("2026-03-07T09:05:41.123Z")).value();
    const DateTime update = DateTime::parse(QStringLiteral("2026-03-06T08:00:00Z")).value();
    test::waitFor(Preferences::setLastPingCheckAt(check));
    test::waitFor(Preferences::setLastServicesUpdateAt(update));
    {
        // Nothing asks this controller to read the times: its constructor does so by itself, which
        // is why the test has to poll for them.
        ServerPingController restarted;
        ASSERT_TRUE(test::waitUntil([&] { return restarted.lastPingCheckAt().has_value(); }));
        EXPECT_EQ(restarted.lastPingCheckAt(), check);
        // The time was stored from a UTC value and comes back as local time, yet it equals the
        // original because the instant is the same.
        EXPECT_FALSE(restarted.lastPingCheckAt()->isUtc());
        EXPECT_EQ(restarted.lastServicesUpdateAt(), update);
        restarted.dispose();
    }

    // Times of a sweep that finished first are newer than those read afterwards.
    ServerPingController controller;
    startAndWait(controller, servers(1));
    const std::optional<DateTime> swept = controller.lastPingCheckAt();
    ASSERT_TRUE(swept.has_value());
    EXPECT_GT(*swept, check);
    // Storage gets the old time again while the controller holds the newer one. The reading that
    // follows therefore has something to overwrite with, and has to leave the field alone because
    // it is set.
    test::waitFor(Preferences::setLastPingCheckAt(check));
    test::waitFor(controller._restoreActivityTimes());
    EXPECT_EQ(controller.lastPingCheckAt(), swept);
    EXPECT_GT(*controller.lastServicesUpdateAt(), update);
    controller.dispose();
}

TEST_F(PingControllerTest, AnEmptyListRunsNothingEvenWhenItsTimerTicks) {
    ServerPingController controller;
    test::waitFor(controller._restoreActivityTimes());
    QSignalSpy changes(&controller, &ServerPingController::changed);
    // The 150 ms below leave room for several ticks of 20 ms, each of which has to end without a
    // fetch or a notification.
    controller.setRefreshIntervalForTesting(20ms);
    controller.start({});
    test::runFor(150);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(service.requestCount(QStringLiteral("/api/user/subscription")), 0);
    // An explicit request has no more to do than the timer: with no servers it ends at once
    // instead of waiting for a list.
    test::waitFor(controller.checkNow());
    EXPECT_EQ(changes.count(), 0);
    controller.dispose();
}

TEST_F(PingControllerTest, TheTimerSweepsAgainAndNothingIsNotifiedAfterDispose) {
    const QList<Server> list = servers(3);
    ServerPingController controller;
    controller.setRefreshIntervalForTesting(50ms);
    startAndWait(controller, list);
    // A periodic sweep: the engine is stopped and started again for it.
    const int generate204 = service.requestCount(QStringLiteral("/generate_204"));
    ASSERT_TRUE(test::waitUntil([&] { return controller.checking(); }));
    // Waits until the first server is being measured, so that dispose() meets a running engine and
    // not the fetch before it.
    ASSERT_TRUE(test::waitUntil([&] { return controller.progressDone() == 1; }, 30000));
    // Attached only now: the earlier changes are allowed, but one emitted from dispose() on, even
    // by dispose() itself, would be counted.
    QSignalSpy changes(&controller, &ServerPingController::changed);
    controller.dispose();
    EXPECT_FALSE(controller.pingService().isRunning());
    // The interrupted sweep still runs to its end, silently.
    ASSERT_TRUE(test::waitUntil([&] { return !controller.checking(); }, 30000));
    // Reading the stored times after dispose() has to be as silent as the sweep. The 150 ms after
    // it cover three intervals, in which a timer still alive would begin another sweep.
    test::waitFor(controller._restoreActivityTimes());
    test::runFor(150);
    EXPECT_EQ(changes.count(), 0);
    // The measurement under way may or may not have reached the service before the engine stopped,
    // so only a lower bound holds.
    EXPECT_GE(service.requestCount(QStringLiteral("/generate_204")), generate204);
    EXPECT_FALSE(QFile::exists(PingService::_pidFilePath()));
}

TEST_F(PingControllerTest, GeolocationsChangeOnlyBeyondATenthOfADegreeOrWithTheCity) {
    using Service = GeolocationServices::Service;
    ServerPingController controller;
    test::waitFor(controller._restoreActivityTimes());
    QSignalSpy changes(&controller, &ServerPingController::changed);
    // Each call names a new address, because the answer for an address is kept and a repeated one
    // would not show the position set in between.
    const auto resolve = [&](const char *address, const char *code) {
        VlessConfig config = endpoint(1);
        config.address = QString::fromLatin1(address);
        Server located = server(1);
        located.countryCode = QString::fromLatin1(code);
        test::waitFor(controller._resolveGeos({{located, config}}));
    };
    service.geolocation().setPosition(Service::ipWhoIs, 35.6892, 51.389);
    service.geolocation().setPlace(Service::ipWhoIs, QStringLiteral("Tehran"), QStringLiteral("IR"));
    resolve("203.0.113.10", "ir");
    ASSERT_EQ(controller.geos().count(1), 1u);
    EXPECT_EQ(controller.geos().at(1).city, QStringLiteral("Tehran"));
    EXPECT_EQ(changes.count(), 1);

    // Another host for the server, placed in the same tenths of a degree and the same city.
    service.geolocation().setPosition(Service::ipWhoIs, 35.7, 51.41);
    resolve("203.0.113.11", "ir");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_DOUBLE_EQ(controller.geos().at(1).lat, 35.6892);

    // 36.0 is three tenths from the 35.7 the stored latitude rounds to, so the entry is replaced
    // by the exact new values.
    service.geolocation().setPosition(Service::ipWhoIs, 36.0, 51.389);
    resolve("203.0.113.12", "ir");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_DOUBLE_EQ(controller.geos().at(1).lat, 36.0);

    // No geolocation for the server any more: its entry goes.
    resolve("203.0.113.13", "de");
    // The service still answers "IR", which contradicts "de", so there is no usable place.
    // Removing an entry counts as a change as well, the third one.
    EXPECT_EQ(controller.geos().count(1), 0u);
    EXPECT_EQ(changes.count(), 3);
    controller.dispose();
}

TEST_F(PingControllerTest, ServersSharingAnAddressAreLookedUpOnceWithTheLastServersCountry) {
    using Service = GeolocationServices::Service;
    service.geolocation().setPosition(Service::ipWhoIs, 35.6892, 51.389);
    service.geolocation().setPlace(Service::ipWhoIs, QStringLiteral("Tehran"), QStringLiteral("IR"));
    ServerPingController controller;
    test::waitFor(controller._restoreActivityTimes());
    const auto pair = [&](int id, const char *address, const char *code) {
        VlessConfig config = endpoint(id);
        config.address = QString::fromLatin1(address);
        Server located = server(id);
        located.countryCode = QString::fromLatin1(code);
        return ServerPingController::Pair{located, config};
    };
    // The shared address is asked for with the country of its last server ("ir", which the
    // service agrees with) and is then known for every server on it; the first server's "de"
    // disagrees with what is known.
    const QList<ServerPingController::Pair> pairs{
        pair(1, "203.0.113.20", "de"), pair(2, "203.0.113.21", "ir"), pair(3, "203.0.113.20", "ir")};
    // The log is emptied right before the lookups, so what it holds afterwards comes from them
    // alone.
    service.clearRequests();
    test::waitFor(controller._resolveGeos(pairs));
    // One question per address: the country asked for is the one the service agrees with.
    QStringList asked;
    for (const LocalRequest &request : service.requests())
        asked.append(QString::fromLatin1(request.target));
    // Three servers on two addresses make two questions.
    EXPECT_EQ(asked.size(), 2) << asked.join(QLatin1Char(' ')).toStdString();
    // The address of server 1 is known by then, but as a place in "IR"; the agreement with the
    // country is checked for each server and not just for each address.
    EXPECT_EQ(controller.geos().count(1), 0u);
    ASSERT_EQ(controller.geos().count(2), 1u);
    ASSERT_EQ(controller.geos().count(3), 1u);
    EXPECT_EQ(controller.geos().at(3).city, QStringLiteral("Tehran"));
    controller.dispose();
}

TEST_F(PingControllerTest, UpdateServicesFetchesAnewWithoutASweep) {
    ServerPingController controller;
    test::waitFor(controller._restoreActivityTimes());
    // Called for its side effect: the subscription now has two endpoints. The controller is given
    // no server list, and updating the services does not need one.
    servers(2);
    auto updating = controller.updateServices();
    // The flag is set before the first wait inside updateServices(), so an overlapping call sees
    // it and returns false instead of fetching a second time.
    EXPECT_TRUE(controller.updatingServices());
    EXPECT_FALSE(test::waitFor(controller.updateServices())) << "a second update while one runs";
    EXPECT_TRUE(test::waitFor(std::move(updating)));
    EXPECT_FALSE(controller.updatingServices());
    EXPECT_FALSE(controller.checking());
    EXPECT_TRUE(controller.lastServicesUpdateAt().has_value());
    EXPECT_TRUE(controller.pings().empty());

    // An empty subscription keeps the endpoints it had.
    subscription.setLinks({});
    // False tells the caller that the update brought nothing, though the fetch itself worked.
    EXPECT_FALSE(test::waitFor(controller.updateServices()));
    controller.dispose();
}

TEST_F(PingControllerTest, ASweepDisposedBeforeItsEngineStartsStartsNone) {
    const QList<Server> list = servers(3);
    // Holds the second fetch, that of the subscription link, for 300 ms. The sweep is then still
    // busy with endpoints when dispose() is called, before an engine exists.
    service.injectFault(QStringLiteral("/sub/:id"), Fault::delay(300), 1);
    ServerPingController controller;
    controller.start(list);
    ASSERT_TRUE(
        test::waitUntil([&] { return service.requestCount(QStringLiteral("/api/user/subscription")) == 1; }));
    controller.dispose();
    // The sweep has to notice the dispose after its fetch and still come to an end; checking()
    // must not stay true for good.
    ASSERT_TRUE(test::waitUntil([&] { return !controller.checking(); }, 10000));
    // Leaves time for an engine that would be started late, after the sweep has reported its end.
    test::runFor(200);
    EXPECT_FALSE(controller.pingService().isRunning());
    EXPECT_FALSE(QFile::exists(PingService::_pidFilePath()));
    EXPECT_TRUE(controller.pings().empty());
}

TEST_F(PingControllerTest, ARefreshDisposedDuringItsMeasurementStoresNothing) {
    ServerPingController controller;
    test::waitFor(controller._restoreActivityTimes());
    QSignalSpy changes(&controller, &ServerPingController::changed);
    // The screen goes while the measurement's request is at the service, its answer still to come.
    std::optional<qsizetype> changesAtDispose;
    QObject::connect(&service, &LocalService::requestReceived, &controller, [&](const LocalRequest &request) {
        if (!changesAtDispose && request.path == QStringLiteral("/generate_204")) {
            controller.dispose();
            changesAtDispose = changes.count();
        }
    });
    // An id in no list will do here, as a single measurement does not look for the server's
    // endpoint.
    test::waitFor(controller.checkNow(5));

    ASSERT_TRUE(changesAtDispose.has_value()) << "the measurement never reached the service";
    EXPECT_EQ(controller.pings().count(5), 0u);
    EXPECT_FALSE(controller.lastPingCheckAt().has_value());
    EXPECT_EQ(changes.count(), *changesAtDispose) << "notified after dispose";
    EXPECT_FALSE(controller.checking());
    // The file is searched as raw bytes besides being read through Preferences. If it does not
    // exist, nothing was stored, which is just as good.
    QFile stored(home_test::preferencesFile());
    if (stored.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(stored.readAll().contains("lastPingCheckAt"));
    }
    EXPECT_EQ(test::waitFor(Preferences::getLastPingCheckAt()), std::nullopt);
    // The operation has ended: a refresh asked for now does not wait for it.
    auto later = controller.checkNow(5);
    // The task is finished on return. Had the interrupted measurement left its running operation
    // registered, this one would wait for it instead.
    EXPECT_TRUE(later.isReady());
}

TEST_F(PingControllerTest, ARefreshThatFailsEndsAndLetsTheNextOnesRun) {
    const QList<Server> list = servers(2);
    ServerPingController controller;
    test::waitFor(controller._restoreActivityTimes());
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of being carried by the task.
    controller.setTunnelMeasurementForTesting([]() -> QCoro::Task<std::optional<int>> {
        throw AppError(QStringLiteral("the measurement broke"));
        co_return std::nullopt;
    });
    EXPECT_THROW(test::waitFor(controller.checkNow(2)), AppError) << "the failure reaches the caller";
    EXPECT_FALSE(controller.checking());
    EXPECT_EQ(controller.currentServerId(), std::nullopt);
    EXPECT_EQ(controller.progressDone(), 0);
    EXPECT_EQ(controller.progressTotal(), 0);
    // A measurement that throws leaves no entry at all, unlike one that gets no answer, which
    // leaves an empty one.
    EXPECT_EQ(controller.pings().count(2), 0u);
    EXPECT_FALSE(controller.lastPingCheckAt().has_value());

    // Nothing is left running: a sweep and a single measurement after it both run to their ends.
    controller.setTunnelMeasurementForTesting({});
    controller.setServers(list);
    auto sweep = controller.refreshNow();
    // Polled with a limit rather than awaited: if the failed refresh were still counted as
    // running, the test fails here instead of hanging.
    ASSERT_TRUE(test::waitUntil([&] { return sweep.isReady(); }, 60000)) << "the sweep waits for good";
    ASSERT_EQ(controller.pings().count(1), 1u);
    EXPECT_TRUE(controller.pings().at(1).has_value());
    EXPECT_TRUE(controller.lastPingCheckAt().has_value());
    // The sweep has just given server 2 a value. Emptying it makes sure that the value checked
    // below comes from the single measurement.
    controller.recordResultForTesting(2, std::nullopt);
    auto single = controller.checkNow(2);
    ASSERT_TRUE(test::waitUntil([&] { return single.isReady(); }, 30000)) << "the measurement waits for good";
    EXPECT_TRUE(controller.pings().at(2).has_value());
    EXPECT_FALSE(controller.checking());
    controller.dispose();
}
