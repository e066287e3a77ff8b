#include "core/vpn/ping_service.h"

#include "core/vpn/engine_preparation.h"
#include "latency_fixture.h"
#include "support/process_table.h"
#include "support/stand_in_commands.h"
#include "support/vless_relay.h"
#include "support/wait_for.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>

using namespace std::chrono_literals;

namespace {

const char *const kUserId = engine_documents::kUserId;

// A file that cannot be opened reads as empty, so a comparison with an expected process id fails
// instead of stopping the test.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The latency engine is the stand-in Xray; its VLESS outbounds reach a relay that carries the
// measurements on to the local service.
class PingServiceTest : public LatencyTest {
protected:
    void SetUp() override {
        LatencyTest::SetUp();
        EnginePreparation::setShippedEnginesDirForTesting(QStringLiteral(ZELMO_TEST_BIN_DIR));
    }
    void TearDown() override {
        // The pointer is static and may name a service that was local to the test, so it must not
        // reach the next one.
        PingService::current = nullptr;
        EnginePreparation::setShippedEnginesDirForTesting({});
        // Cleared here rather than in the tests, so that a test that stops early at an ASSERT
        // cannot pass its fault on to the engines of later tests.
        for (const char *name : {"ZELMO_STANDIN_XRAY_VALIDATE_FAIL", "ZELMO_STANDIN_XRAY_VALIDATE_EXIT_CODE",
                                 "ZELMO_STANDIN_XRAY_EXIT_CODE", "ZELMO_STANDIN_XRAY_EXIT_AFTER_MS",
                                 "ZELMO_STANDIN_XRAY_NEVER_LISTEN", "ZELMO_STANDIN_XRAY_FAULT_CONFIG"})
            qunsetenv(name);
        LatencyTest::TearDown();
    }

    // Each endpoint leads to the same relay; what tells two of them apart is the key they are
    // listed under. A different short id is enough to make the set count as changed, because it is
    // part of the signature.
    VlessConfig endpoint(const QString &shortId = {}) const {
        VlessConfig config;
        config.id = QString::fromLatin1(kUserId);
        config.address = QStringLiteral("127.0.0.1");
        config.port = relay.port();
        config.network = QStringLiteral("tcp");
        config.security = QStringLiteral("none");
        config.shortId = shortId;
        return config;
    }

    PingEndpoints twoEndpoints() const {
        return {{QStringLiteral("server-1"), endpoint()}, {QStringLiteral("server-2"), endpoint()}};
    }

    // Returns when the attempt is over, whether or not an engine runs. A failed start shows only
    // in the state of the service, so callers check isRunning() themselves.
    void ensureRunning(PingService &service, const PingEndpoints &endpoints) {
        test::waitFor(service.ensureRunning(endpoints));
    }

    static QString pidFile() { return PingService::_pidFilePath(); }

    VlessRelay relay{QString::fromLatin1(kUserId)};
};

} // namespace

// The paths are fixed, not unique to an instance: two services, or two runs of the program, meet
// in the same id file. Several tests below depend on that.
TEST(PingServiceFiles, EngineTemporaryFolderIsUnderTemp) {
    const QString temp = qEnvironmentVariable("TEMP");
    EXPECT_EQ(PingService::_tmpDir(), QDir(temp).filePath(QStringLiteral("zelmovpn")));
    EXPECT_EQ(PingService::_pidFilePath(), QDir(temp).filePath(QStringLiteral("zelmovpn/ping.pid")));
    EXPECT_EQ(PingService::_configPath(), QDir(temp).filePath(QStringLiteral("zelmovpn/ping_config.json")));
}

TEST(PingServiceSignature, SixFieldsOfEachEndpointInOrder) {
    VlessConfig a;
    a.address = QStringLiteral("a.example");
    a.port = 443;
    a.shortId = QStringLiteral("ab");
    a.spiderX = QStringLiteral("/x");
    a.flow = QStringLiteral("xtls-rprx-vision");
    VlessConfig b;
    b.address = QStringLiteral("b.example");
    b.port = 8443;
    // Colons part the fields and a bar parts the endpoints. Fields that are not set keep their
    // place: b has no short id, spiderX or flow, hence the three colons after 8443.
    EXPECT_EQ(PingService::_signatureOf({{QStringLiteral("k1"), a}, {QStringLiteral("k2"), b}}),
              QStringLiteral("k1:a.example:443:ab:/x:xtls-rprx-vision|k2:b.example:8443:::"));

    // The remark, the SNI and the user id are not among the six fields, so changing them leaves
    // the signature as it was.
    VlessConfig renamed = a;
    renamed.remark = QStringLiteral("other");
    renamed.sni = QStringLiteral("other.example");
    renamed.id = QStringLiteral("other-id");
    EXPECT_EQ(PingService::_signatureOf({{QStringLiteral("k1"), renamed}}),
              PingService::_signatureOf({{QStringLiteral("k1"), a}}));
}

TEST(PingServicePorts, FreePortsAreDistinctAndFreeWhenHandedOut) {
    // Some ports are taken already; none of them is handed out.
    std::vector<std::unique_ptr<QTcpServer>> taken;
    QSet<int> takenPorts;
    for (int i = 0; i < 5; ++i) {
        auto server = std::make_unique<QTcpServer>();
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        takenPorts.insert(server->serverPort());
        // Kept listening until the test ends; a server closed earlier would free its port and make
        // the check below meaningless.
        taken.push_back(std::move(server));
    }
    for (const int count : {0, 1, 20, 400}) {
        const QList<int> ports = PingService::_findFreePorts(count);
        ASSERT_EQ(ports.size(), count);
        // A set drops duplicates, so equal sizes mean distinct ports. For a count of 0 both are
        // empty.
        EXPECT_EQ(QSet<int>(ports.cbegin(), ports.cend()).size(), count);
        // (Listening on them afterwards would race with the other tests beside this one, which
        // take loopback ports of the same range all the time.)
        for (const int port : ports) {
            EXPECT_GT(port, 0);
            EXPECT_FALSE(takenPorts.contains(port)) << port;
        }
    }
}

// Counts what the system's proxy settings are asked.
class CountingProxyFactory : public QNetworkProxyFactory {
public:
    explicit CountingProxyFactory(int &queries) : _queries(queries) {}
    // Answers "no proxy", so that a search that did ask would still work and show up in the count
    // alone.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override {
        ++_queries;
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    int &_queries;
};

TEST(PingServicePorts, FindingPortsAsksNoProxy) {
    // Looking a proxy up for every port cost more than the port itself, and a loopback port never
    // goes through one.
    int queries = 0;
    // Qt takes ownership of the factory and deletes it when another is set. The counter therefore
    // lives in the test, where it can still be read after the reset to nullptr.
    QNetworkProxyFactory::setApplicationProxyFactory(new CountingProxyFactory(queries));
    const QList<int> ports = PingService::_findFreePorts(50);
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    EXPECT_EQ(ports.size(), 50);
    EXPECT_EQ(queries, 0);
}

// An event loop that only counts the sockets it is asked to watch. The thread it is given to
// deletes it when the thread ends, so the count is kept by whoever reads it afterwards.
class CountingDispatcher : public QAbstractEventDispatcher {
public:
    // The counter is atomic because the thread under test raises it while the test's own thread
    // holds it.
    explicit CountingDispatcher(std::atomic<int> &watched) : _watched(watched) {}

    // Handles nothing and says so. QThread::create runs the function directly without entering an
    // event loop, so the search has to finish without any event being delivered.
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier *) override { ++_watched; }
    void unregisterSocketNotifier(QSocketNotifier *) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject *) override {}
    bool unregisterTimer(int) override { return true; }
    bool unregisterTimers(QObject *) override { return true; }
    QList<TimerInfo> registeredTimers(QObject *) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override {}
    void interrupt() override {}

private:
    std::atomic<int> &_watched;
};

TEST(PingServicePorts, FindingPortsGivesTheEventLoopNothingToWatch) {
    // The records of watched sockets grow with every socket, each one costlier than the last: a
    // search that left its sockets to be watched grew with the square of the ports.
    std::atomic<int> watched = 0;
    auto *dispatcher = new CountingDispatcher(watched);
    QList<int> ports;
    std::unique_ptr<QThread> search(QThread::create([&ports] { ports = PingService::_findFreePorts(50); }));
    // A dispatcher can only be given to a thread that has none yet, which means before start().
    search->setEventDispatcher(dispatcher);
    search->start();
    // Besides limiting a hang to a minute, the wait makes the list written by the other thread
    // ready to be read here.
    ASSERT_TRUE(search->wait(60000));
    EXPECT_EQ(QSet<int>(ports.cbegin(), ports.cend()).size(), 50);
    EXPECT_EQ(watched, 0);
}

TEST_F(PingServiceTest, ServesEveryKeyOnItsOwnPortAndMeasuresThroughIt) {
    PingService service;
    ensureRunning(service, twoEndpoints());
    ASSERT_TRUE(service.isRunning());
    ASSERT_EQ(service.ports().size(), 2);
    EXPECT_EQ(service.ports()[0].first, QStringLiteral("server-1"));
    EXPECT_EQ(service.ports()[1].first, QStringLiteral("server-2"));
    EXPECT_NE(service.ports()[0].second, service.ports()[1].second);
    // The file holds the bare decimal number, with no line end.
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(*service.processId()));
    // The ports are chosen at run time, so the expected document is built again from those the
    // service reports. This also proves that the reported ports are the ones the engine was told
    // to use.
    EXPECT_EQ(QString::fromUtf8(readFile(PingService::_configPath())),
              XrayPingConfigBuilder::build(twoEndpoints(),
                                           {{QStringLiteral("server-1"), service.ports()[0].second},
                                            {QStringLiteral("server-2"), service.ports()[1].second}}));
    EXPECT_EQ(service.signature(), PingService::_signatureOf(twoEndpoints()));

    for (const QString &key : {QStringLiteral("server-1"), QStringLiteral("server-2")})
        EXPECT_TRUE(test::waitFor(service.measureBest(key)).has_value()) << key.toStdString();
    EXPECT_EQ(relay.relayed(), 2) << "one connection through each server's outbound";
    // Two keys with two requests each make 4, while the relay saw only 2 connections: both
    // requests of a measurement share one connection.
    EXPECT_EQ(generate204Count(), 4);

    // A key that is not served costs nothing.
    const int connections = relay.connections();
    EXPECT_EQ(test::waitFor(service.measureBest(QStringLiteral("server-9"))), std::nullopt);
    EXPECT_EQ(relay.connections(), connections);
    EXPECT_EQ(generate204Count(), 4);
}

TEST_F(PingServiceTest, SameEndpointsReuseTheRunningEngineWithoutValidatingAgain) {
    PingService service;
    ensureRunning(service, twoEndpoints());
    ASSERT_TRUE(service.isRunning());
    const qint64 first = *service.processId();

    // From now on a validation run would fail and stop the engine.
    qputenv("ZELMO_STANDIN_XRAY_VALIDATE_FAIL", "validation must not run again");
    qputenv("ZELMO_STANDIN_XRAY_VALIDATE_EXIT_CODE", "1");
    // The remark is not part of the signature, so this set counts as the one already served.
    PingEndpoints renamed = twoEndpoints();
    renamed[0].second.remark = QStringLiteral("only the remark differs");
    ensureRunning(service, renamed);
    ASSERT_TRUE(service.isRunning());
    // The same process id shows that the engine was kept, not replaced by an equal one.
    EXPECT_EQ(*service.processId(), first);
    EXPECT_TRUE(process_table::isRunning(first));
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(first));

    // Another endpoint set means a new start, whose validation now fails: nothing is left.
    ensureRunning(service, {{QStringLiteral("server-1"), endpoint(QStringLiteral("ab"))}});
    // The short id "ab" and the missing second server both change the signature. The old engine is
    // gone although the new one failed: a failed change does not fall back to the earlier set.
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(process_table::isRunning(first));
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_TRUE(service.ports().isEmpty());
    EXPECT_EQ(service.signature(), std::nullopt);
}

TEST_F(PingServiceTest, FailedValidationLeavesNoProcessNoPidFileAndNoPorts) {
    qputenv("ZELMO_STANDIN_XRAY_VALIDATE_FAIL", "bad document");
    qputenv("ZELMO_STANDIN_XRAY_VALIDATE_EXIT_CODE", "1");
    PingService service;
    ensureRunning(service, twoEndpoints());
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_TRUE(service.ports().isEmpty());
    // Without ports there is nothing to measure through; the result is none at once or after the
    // wait, but not an error.
    EXPECT_EQ(test::waitFor(service.measureBest(QStringLiteral("server-1"))), std::nullopt);
}

TEST_F(PingServiceTest, EngineThatNeverListensIsGivenUp) {
    qputenv("ZELMO_STANDIN_XRAY_NEVER_LISTEN", "1");
    PingService service;
    QElapsedTimer clock;
    clock.start();
    ensureRunning(service, twoEndpoints());
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(QFile::exists(pidFile()));
    // The product is 10000 ms: the start has to hold out for more than ten seconds before it gives
    // up on the engine. There is no upper bound here.
    EXPECT_GT(clock.elapsed(), 40 * 250);
}

TEST_F(PingServiceTest, EngineThatEndsByItselfMakesEveryMeasurementNone) {
    qputenv("ZELMO_STANDIN_XRAY_EXIT_CODE", "3");
    // The exit is delayed so that the start can succeed first; the test is about an engine lost
    // later, not one that fails to start.
    qputenv("ZELMO_STANDIN_XRAY_EXIT_AFTER_MS", "2500");
    PingService service;
    ensureRunning(service, twoEndpoints());
    // The wait keeps the event loop running, through which the end of a process is noticed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isRunning(); }, 10000));
    EXPECT_FALSE(QFile::exists(pidFile())) << "its number may go to any later process";
    EXPECT_EQ(service.ports().size(), 2) << "the ports stay until the next stop";
    // With the signature gone, asking for the same endpoints again no longer matches a running
    // set. Ports and signature thus part ways here, unlike after a stop, which clears both.
    EXPECT_EQ(service.signature(), std::nullopt);
    for (const QString &key : {QStringLiteral("server-1"), QStringLiteral("server-2")})
        EXPECT_EQ(test::waitFor(service.measureBest(key)), std::nullopt);
    // The measurements ended before any request went out; none of them reached the local service
    // by another way.
    EXPECT_EQ(generate204Count(), 0);
}

// An engine that ends without being stopped (here it is killed from outside) takes its id file
// along, but not a file that another run has written its own id to since.
TEST_F(PingServiceTest, EngineThatEndsByItselfDeletesOnlyItsOwnPidFile) {
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "another id written since" : "its own id");
        PingService service;
        ensureRunning(service, twoEndpoints());
        ASSERT_TRUE(service.isRunning());
        const qint64 processId = *service.processId();
        ASSERT_EQ(readFile(pidFile()), QByteArray::number(processId));
        // Any number other than the engine's own will do; no process needs to have it, as the file
        // is only compared.
        const QByteArray otherId = QByteArray::number(processId + 1);
        if (rewritten)
            writeFile(pidFile(), otherId);

        // SIGKILL cannot be caught, so the engine has no chance to tidy up: if the file
        // disappears, the service deleted it.
        ASSERT_EQ(::kill(pid_t(processId), SIGKILL), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isRunning(); }, 10000));
        if (rewritten)
            EXPECT_EQ(readFile(pidFile()), otherId);
        else
            EXPECT_FALSE(QFile::exists(pidFile()));
        // In the rewritten case the file is still there and, the path being fixed, would be found
        // by the next test.
        QFile::remove(pidFile());
    }
}

TEST_F(PingServiceTest, EmptyMapAndStopEndTheEngineAndDeleteThePidFile) {
    // An empty endpoint set is a request to stop, not a start with nothing to serve, so both ways
    // must leave the same state.
    for (const bool viaEmptyMap : {true, false}) {
        PingService service;
        ensureRunning(service, twoEndpoints());
        ASSERT_TRUE(service.isRunning());
        const qint64 processId = *service.processId();
        if (viaEmptyMap)
            ensureRunning(service, {});
        else
            test::waitFor(service.stop());
        EXPECT_FALSE(service.isRunning()) << viaEmptyMap;
        EXPECT_FALSE(process_table::isRunning(processId)) << viaEmptyMap;
        EXPECT_FALSE(QFile::exists(pidFile())) << viaEmptyMap;
        EXPECT_TRUE(service.ports().isEmpty()) << viaEmptyMap;
    }
}

TEST_F(PingServiceTest, MissingEngineLeavesTheServiceStopped) {
    // An empty folder stands in for the shipped engines, so no engine can be found locally.
    QTemporaryDir nothingShipped;
    EnginePreparation::setShippedEnginesDirForTesting(nothingShipped.path());
    qputenv("ZELMO_RELEASE_API_URL", service.baseUrl().toString().toUtf8());
    qputenv("ZELMO_RELEASE_DOWNLOAD_URL", service.baseUrl().toString().toUtf8());
    // The release addresses lead to the local service, which answers 503, so a download fails too
    // and the test needs no network. "this->" makes clear that the fixture's HTTP service is
    // meant; in other tests a PingService of the same name hides it.
    this->service.injectFault(Fault::withStatus(503), 0);
    PingService ping;
    ensureRunning(ping, twoEndpoints());
    // TearDown does not know these two variables, so they are removed here, once the attempt is
    // over.
    qunsetenv("ZELMO_RELEASE_API_URL");
    qunsetenv("ZELMO_RELEASE_DOWNLOAD_URL");
    EXPECT_FALSE(ping.isRunning());
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_TRUE(ping.ports().isEmpty());
}

TEST_F(PingServiceTest, DisposeEndsTheEngineAndClearsOnlyItsOwnCurrentPlace) {
    PingService first;
    PingService second;
    PingService::current = &second;
    // The first service is not the current one, so ending it must leave the pointer to the second
    // alone.
    first.dispose();
    EXPECT_EQ(PingService::current, &second);

    ensureRunning(second, twoEndpoints());
    const qint64 processId = *second.processId();
    second.dispose();
    // Checked right after the call, without waiting: dispose() has ended the process and deleted
    // the file by the time it returns.
    EXPECT_EQ(PingService::current, nullptr);
    EXPECT_FALSE(second.isRunning());
    EXPECT_FALSE(process_table::isRunning(processId));
    EXPECT_FALSE(QFile::exists(pidFile()));
}

// The one who made it may end it while it prepares the engine: nothing starts afterwards, so no
// engine is left that nobody would stop.
TEST_F(PingServiceTest, AServiceEndedWhileItPreparesStartsNoEngine) {
    const auto engines = [] {
        return process_table::countRunning([](const QByteArray &commandLine) {
            return commandLine.contains("xray") && commandLine.contains(PingService::_configPath().toUtf8());
        });
    };
    auto ping = std::make_unique<PingService>();
    QCoro::Task<> starting = ping->ensureRunning(twoEndpoints());
    // The coroutine has run up to its first wait and is suspended there. Had it finished already,
    // the next line would destroy an idle service and the test would prove nothing.
    ASSERT_FALSE(starting.isReady());
    ping.reset();
    // The task outlives its service and still has to be run to its end; only then would an engine
    // started too late show up.
    test::waitFor(std::move(starting));
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_EQ(engines(), 0);
}

// Adds a PowerShell that records its calls and ends no process. A test can thus see which process
// id would have been stopped, and the engine's survival shows that nothing else touched it.
class PingServiceOrphans : public PingServiceTest {
protected:
    void SetUp() override {
        PingServiceTest::SetUp();
        commands.add(StandInRule::forProgram(QStringLiteral("powershell")));
    }

    QList<StandInCall> powerShellCalls() const { return commands.calls(QStringLiteral("powershell")); }

    // The whole text is compared, so a change to the command in the service has to be repeated
    // here. SilentlyContinue keeps an id whose process has ended meanwhile from raising an error.
    static QString stopScript(qint64 processId) {
        return QStringLiteral("Stop-Process -Id %1 -Force -ErrorAction SilentlyContinue").arg(processId);
    }

    StandInCommands commands;
};

TEST_F(PingServiceOrphans, LeftoverEngineNamedWithBlanksIsStoppedAndTheFileDeleted) {
    const quint16 port = startRelayEngine(); // a stand-in engine that nobody here owns
    Q_UNUSED(port);
    const qint64 processId = engine->processId();
    // Blanks and a line end around the number are ignored: "  123 \r\n" names process 123.
    writeFile(pidFile(), "  " + QByteArray::number(processId) + " \r\n");

    PingService::killOrphanedSync();
    const QList<StandInCall> calls = powerShellCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, StandInCall::standardPowerShellArgs(stopScript(processId)));
    EXPECT_FALSE(QFile::exists(pidFile()));
}

// Process ids are reused: an engine that started after "ping.pid" was last written only has the
// number of the one the file named (it may be the tunnel's own Xray) and is left running.
TEST_F(PingServiceOrphans, OnlyAnEngineThatRanWhenTheFileWasWrittenIsStopped) {
    struct Case {
        const char *name;
        bool sync;
        bool writtenBeforeTheStart; // the file's time lies an hour before the engine started
    };
    // Both ways of cleaning up are crossed with both orders of file and engine. They must judge
    // alike, since either may meet a leftover file.
    const Case cases[] = {
        {"written after the start", false, false},
        {"written after the start, synchronously", true, false},
        {"written before the start", false, true},
        {"written before the start, synchronously", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder keeps calls across rounds; without this the second round would count the
        // first one's call as well.
        commands.clearCalls();
        startRelayEngine(); // a stand-in engine that nobody here owns
        ASSERT_TRUE(engine->isRunning());
        const qint64 processId = engine->processId();
        writeFile(pidFile(), QByteArray::number(processId));
        if (c.writtenBeforeTheStart) {
            QFile file(pidFile());
            // ReadWrite without Truncate keeps the number in the file, so only its time changes.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                         QFileDevice::FileModificationTime));
        }

        if (c.sync)
            PingService::killOrphanedSync();
        else
            test::waitFor(PingService::killOrphaned());

        const QList<StandInCall> calls = powerShellCalls();
        if (c.writtenBeforeTheStart) {
            EXPECT_TRUE(calls.isEmpty());
        } else {
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].args, StandInCall::standardPowerShellArgs(stopScript(processId)));
        }
        // The file goes in all four cases. Once judged it has no further use, and kept it could
        // name yet another process later.
        EXPECT_FALSE(QFile::exists(pidFile()));
        // The stand-in PowerShell ends nothing: whatever runs now, nothing else ended it.
        EXPECT_TRUE(engine->isRunning());
        EXPECT_TRUE(process_table::isRunning(processId));
        // Lets this round's engine go before the next round starts one.
        engine.reset();
    }
}

TEST_F(PingServiceOrphans, FileNamingAnotherProgramIsOnlyDeleted) {
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    // The number belongs to a live process that is no engine, so being alive is not enough to be
    // stopped.
    writeFile(pidFile(), QByteArray::number(sleeper.processId()));

    PingService::killOrphanedSync();
    EXPECT_TRUE(powerShellCalls().isEmpty());
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    EXPECT_TRUE(process_table::isRunning(sleeper.processId()));
    // Ended and waited for by the test itself, since nothing else stops it before its 30 seconds
    // are over.
    sleeper.kill();
    sleeper.waitForFinished();
}

TEST_F(PingServiceOrphans, FileWithoutANumberIsOnlyDeleted) {
    // The text has to be a number as a whole: "12abc" is not read as 12, nor "1.5" as 1. The last
    // one has twenty digits and is too large for a 64-bit integer.
    for (const QByteArray &text : {QByteArray("abc"), QByteArray(""), QByteArray("12abc"), QByteArray("1.5"),
                                   QByteArray("99999999999999999999")}) {
        writeFile(pidFile(), text);
        PingService::killOrphanedSync();
        EXPECT_FALSE(QFile::exists(pidFile())) << text.toStdString();
    }
    // Looked at once after the loop, as the calls of all rounds add up.
    EXPECT_TRUE(powerShellCalls().isEmpty());
}

TEST_F(PingServiceOrphans, NoFileNoCurrentInstanceNothingHappens) {
    PingService::killOrphanedSync();
    // The waiting form has to finish as well when it has nothing to do.
    test::waitFor(PingService::killOrphaned());
    EXPECT_TRUE(powerShellCalls().isEmpty());
}

TEST_F(PingServiceOrphans, KillOrphanedStopsTheCurrentInstancesEngine) {
    for (const bool sync : {false, true}) {
        PingService service;
        // The static functions take no service; this pointer is how they find the one whose engine
        // they should end.
        PingService::current = &service;
        ensureRunning(service, twoEndpoints());
        ASSERT_TRUE(service.isRunning());
        const qint64 processId = *service.processId();
        // Calls made during the start do not count; only those of the clean-up are of interest.
        commands.clearCalls();

        if (sync)
            PingService::killOrphanedSync();
        else
            test::waitFor(PingService::killOrphaned());
        // The waiting connect's way ends the engine it owns through its handle; only the
        // synchronous way at exit still asks PowerShell.
        if (sync) {
            ASSERT_EQ(powerShellCalls().size(), 1);
            // One call, and for the engine's own id: the id file names the same process and must
            // not lead to a second one.
            EXPECT_EQ(powerShellCalls()[0].script(), stopScript(processId));
        } else {
            EXPECT_TRUE(powerShellCalls().isEmpty());
        }
        EXPECT_FALSE(service.isRunning()) << sync;
        EXPECT_TRUE(service.ports().isEmpty()) << sync;
        EXPECT_EQ(service.signature(), std::nullopt) << sync;
        EXPECT_FALSE(QFile::exists(pidFile())) << sync;
        // The stand-in PowerShell ends nothing: the handle did.
        EXPECT_FALSE(process_table::isRunning(processId)) << sync;
        // The object outlives its engine and stays usable: a measurement now ends with none
        // instead of waiting on a closed port.
        EXPECT_EQ(test::waitFor(service.measureBest(QStringLiteral("server-1"))), std::nullopt) << sync;
    }
}

TEST_F(PingServiceOrphans, StartReplacesAStalePidFileWithItsOwn) {
    // The start meets this file before it writes its own, and so has to judge and replace it
    // without being asked to clean up.
    writeFile(pidFile(), "12345678");
    PingService service;
    ensureRunning(service, twoEndpoints());
    ASSERT_TRUE(service.isRunning());
    EXPECT_TRUE(powerShellCalls().isEmpty()) << "the stale number names no engine";
    EXPECT_EQ(readFile(pidFile()), QByteArray::number(*service.processId()));
}
