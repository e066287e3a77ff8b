// Bringing the tunnel up through the two real (stand-in) engine processes.
#include "tunnel_fixture.h"

#include "core/common/app_error.h"
#include "core/system/process_runner.h"
#include "support/installed_engines.h"
#include "support/scheduler_delay.h"
#include "support/task_failure.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

namespace {

using Connect = TunnelTest;

QString failureMessage(const std::exception_ptr &failure) {
    try {
        test::rethrow(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST_F(Connect, ComesUpOnlyAfterARequestHasPassedThroughTheTunnel) {
    connectAndWait();
    EXPECT_EQ(described().mid(0, 2),
              (QStringList{QStringLiteral("connecting"), QStringLiteral("connected")}));
    EXPECT_EQ(progressCount(), 0) << "installed engines are used as they are";
    EXPECT_GE(local.requestCount(kIpEchoPath), 1);
    EXPECT_GE(vless.relayed(), 1) << "the probe went through the VLESS server";

    const EnginePids engines = pidFiles();
    ASSERT_TRUE(engines.xray && engines.singbox);
    EXPECT_TRUE(isAlive(*engines.xray));
    EXPECT_TRUE(isAlive(*engines.singbox));
    EXPECT_TRUE(isListening(2080));
    EXPECT_TRUE(isListening(2081));
    const QDir temp(WindowsVpnService::_tempDir());
    EXPECT_TRUE(temp.exists(QStringLiteral("xray_config.json")));
    EXPECT_TRUE(temp.exists(QStringLiteral("tunnel_config.json")));

    events.clear();
    test::waitFor(service->disconnect());
    EXPECT_EQ(described(), (QStringList{QStringLiteral("disconnected"), QStringLiteral("zero")}))
        << "delivered before disconnect resumes its caller";
    expectNothingLeft(engines);
}

TEST_F(Connect, WhileConnectedDisconnectsFirst) {
    connectAndWait();
    const EnginePids first = pidFiles();
    events.clear();
    connectAndWait();
    const QStringList seen = described();
    ASSERT_GE(seen.size(), 4);
    EXPECT_EQ(seen.mid(0, 4), (QStringList{QStringLiteral("disconnected"), QStringLiteral("zero"),
                                           QStringLiteral("connecting"), QStringLiteral("connected")}));
    EXPECT_FALSE(isAlive(*first.xray));
    EXPECT_FALSE(isAlive(*first.singbox));
    const EnginePids second = pidFiles();
    ASSERT_TRUE(second.xray && second.singbox);
    EXPECT_NE(*second.xray, *first.xray);
    EXPECT_TRUE(isAlive(*second.xray));
}

// The user disconnects and connects again before the engines have stopped: the disconnect still
// reports, so the dashboard drops the last figures, and its events come before the new connect's.
TEST_F(Connect, ADisconnectOvertakenByAConnectStillReportsFirst) {
    connectAndWait();
    const EnginePids first = pidFiles();
    events.clear();

    bool disconnected = false;
    const auto disconnect = [&]() -> QCoro::Task<> {
        auto task = service->disconnect();
        co_await std::move(task);
        disconnected = true;
    };
    auto disconnecting = disconnect();
    test::waitFor(service->connect(endpoint(), SplitTunnelConfig()));
    ASSERT_TRUE(waitForStatus(VpnStatus::connected));
    EXPECT_TRUE(disconnected);
    const QStringList seen = described();
    ASSERT_GE(seen.size(), 4);
    EXPECT_EQ(seen.mid(0, 4), (QStringList{QStringLiteral("disconnected"), QStringLiteral("zero"),
                                           QStringLiteral("connecting"), QStringLiteral("connected")}));
    EXPECT_EQ(statuses().count(VpnStatus::disconnected), 1);
    EXPECT_FALSE(isAlive(*first.xray));
    EXPECT_FALSE(isAlive(*first.singbox));
}

TEST_F(Connect, ARejectedConfigurationFailsWithTheEnginesWords) {
    struct Case {
        const char *variable;
        const char *stream; // where the engine prints its complaint
        QByteArray text;
        QString message;
    };
    const std::vector<Case> cases = {
        {"ZELMO_STANDIN_XRAY_", "stderr", "", QStringLiteral("Invalid Xray config")},
        {"ZELMO_STANDIN_XRAY_", "stderr", "  infra/conf: unknown field \"bogus\"\n",
         QStringLiteral("infra/conf: unknown field \"bogus\"")},
        {"ZELMO_STANDIN_XRAY_", "stdout", "only on standard output", QStringLiteral("Invalid Xray config")},
        {"ZELMO_STANDIN_SINGBOX_", "stderr", "", QStringLiteral("Invalid tunnel config")},
        {"ZELMO_STANDIN_SINGBOX_", "stderr", "FATAL[0000] decode config: bad route",
         QStringLiteral("FATAL[0000] decode config: bad route")},
    };
    for (const Case &c : cases) {
        const QByteArray prefix(c.variable);
        setEnv(prefix + "VALIDATE_FAIL", c.text);
        setEnv(prefix + "VALIDATE_FAIL_STREAM", c.stream);
        events.clear();
        const std::exception_ptr failure = test::failureOf(service->connect(endpoint(), SplitTunnelConfig()));
        ASSERT_TRUE(failure) << c.variable << c.text.constData();
        EXPECT_THROW(test::rethrow(failure), AppError);
        EXPECT_EQ(failureMessage(failure), c.message);
        EXPECT_EQ(described(), (QStringList{QStringLiteral("connecting"), QStringLiteral("error")}));
        expectNothingLeft({});
        unsetEnv(prefix + "VALIDATE_FAIL");
        unsetEnv(prefix + "VALIDATE_FAIL_STREAM");
    }

    // Both engines judge their files at once; when both reject them, Xray's words are the ones.
    for (const char *prefix : {"ZELMO_STANDIN_XRAY_", "ZELMO_STANDIN_SINGBOX_"}) {
        setEnv(QByteArray(prefix) + "VALIDATE_FAIL", QByteArray(prefix) + "rejects");
        setEnv(QByteArray(prefix) + "VALIDATE_FAIL_STREAM", "stderr");
    }
    events.clear();
    const std::exception_ptr failure = test::failureOf(service->connect(endpoint(), SplitTunnelConfig()));
    EXPECT_EQ(failureMessage(failure), QStringLiteral("ZELMO_STANDIN_XRAY_rejects"));
    EXPECT_EQ(described(), (QStringList{QStringLiteral("connecting"), QStringLiteral("error")}));
    expectNothingLeft({});
}

TEST_F(Connect, XrayThatNeverOpensItsPortFailsTheConnect) {
    struct Case {
        const char *name;
        const char *variable;
        QByteArray value;
    };
    // An Xray that exits during the wait is not seen as an exit: the wait goes on while the
    // process is held, and ends with the same failure as one that never listens.
    const std::vector<Case> cases = {
        {"exits at once", "ZELMO_STANDIN_XRAY_EXIT_CODE", "3"},
        {"never listens", "ZELMO_STANDIN_XRAY_NEVER_LISTEN", "1"},
    };
    for (const Case &c : cases) {
        setEnv(c.variable, c.value);
        events.clear();
        QElapsedTimer clock;
        clock.start();
        const std::exception_ptr failure = test::failureOf(service->connect(endpoint(), SplitTunnelConfig()));
        EXPECT_EQ(failureMessage(failure), QStringLiteral("Xray upstream did not become ready")) << c.name;
        EXPECT_GE(clock.elapsed(), 40 * 250)
            << c.name << ": as long as forty attempts a quarter second apart";
        EXPECT_EQ(described(), (QStringList{QStringLiteral("connecting"), QStringLiteral("error")}))
            << c.name;
        EXPECT_FALSE(QFile::exists(WindowsVpnService::_tunPidFilePath())) << "sing-box never started";
        expectNothingLeft({});
        test::runFor(200);
        EXPECT_EQ(statuses().size(), 2) << c.name << ": no late exit event";
        unsetEnv(c.variable);
    }
}

// A server that takes connections and reads them but never answers, like one that has gone quiet.
class SilentServer {
public:
    SilentServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                ++connections;
                socket->setParent(&_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    int connections = 0;

private:
    QTcpServer _server;
};

TEST_F(Connect, AServerThatNeverAnswersRunsOutAtTheSeventySixthTick) {
    SilentServer silent;
    VlessConfig config = endpoint();
    config.port = silent.port();
    // Wide enough that each probe reaches the server before the next tick, even on a busy machine.
    constexpr int kIntervalMs = 300;
    service->setReadinessPollIntervalForTesting(std::chrono::milliseconds(kIntervalMs));
    const SchedulerDelay waited;
    test::waitFor(service->connect(config, SplitTunnelConfig()));
    QElapsedTimer clock;
    clock.start();
    const EnginePids engines = pidFiles();
    ASSERT_TRUE(engines.xray && engines.singbox);
    EXPECT_EQ(described(), QStringList{QStringLiteral("connecting")})
        << "connect completes before the tunnel is up";

    ASSERT_TRUE(waitForStatus(VpnStatus::error, 1, 60000));
    const qint64 elapsed = clock.elapsed();
    // A tick the machine holds back moves every later one along, and a probe takes its time
    // through both engines: a probe of the last ticks may still be on its way when the poll gives
    // up and the engines go. Either costs about what the machine kept this process waiting.
    const qint64 heldBackMs = waited.sinceStart().count();
    // The 76th tick gives up.
    EXPECT_GE(elapsed, 75 * kIntervalMs);
    EXPECT_LT(elapsed, 76 * kIntervalMs + 5000 + heldBackMs);
    // One probe per tick, none on the last, and the first probe right after sing-box started:
    // it stays in flight through the quick phase, so no other quick probe follows it.
    const int probes = silent.connections;
    EXPECT_LE(probes, 76);
    EXPECT_GE(probes, 75 - heldBackMs / kIntervalMs);
    EXPECT_FALSE(statuses().contains(VpnStatus::connected));
    expectNothingLeft(engines);
    test::runFor(1000);
    EXPECT_EQ(silent.connections, probes) << "no probe after the error";
    EXPECT_EQ(statuses(), (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::error}));
}

TEST_F(Connect, AProbeAnswerOtherThanOkNeverCounts) {
    // A captive portal's redirect, for every probe.
    local.injectFault(kIpEchoPath, Fault::withStatus(302), 0);
    service->setReadinessPollIntervalForTesting(std::chrono::milliseconds(100));
    test::waitFor(service->connect(endpoint(), SplitTunnelConfig()));
    const EnginePids engines = pidFiles();
    ASSERT_TRUE(waitForStatus(VpnStatus::error, 1, 30000));
    EXPECT_FALSE(statuses().contains(VpnStatus::connected));
    EXPECT_GE(local.requestCount(kIpEchoPath), 1) << "the probes did reach the service";
    // 75 ticks, and at most one probe every 50 ms in the first two seconds.
    EXPECT_LE(local.requestCount(kIpEchoPath), 75 + 41);
    expectNothingLeft(engines);
}

TEST_F(Connect, AnEngineEndingDuringTheQuickProbesStopsThem) {
    // Every probe passes the tunnel and is refused at the end, so the quick probes follow each
    // other until sing-box goes. The quick phase outlasts the test: the engine ends inside it
    // however slowly the machine runs.
    service->setReadinessQuickPhaseForTesting(std::chrono::minutes(5));
    local.injectFault(kIpEchoPath, Fault::withStatus(302), 0);
    test::waitFor(service->connect(endpoint(), SplitTunnelConfig()));
    const EnginePids engines = pidFiles();
    ASSERT_TRUE(engines.singbox);
    ASSERT_TRUE(test::waitUntil([&] { return local.requestCount(kIpEchoPath) >= 3; }));
    ASSERT_EQ(::kill(pid_t(*engines.singbox), SIGKILL), 0);
    ASSERT_TRUE(waitForStatus(VpnStatus::error));
    expectNothingLeft(engines);
    const int probes = local.requestCount(kIpEchoPath);
    // Dozens of quick ticks and several regular ones would have come meanwhile.
    test::runFor(2500);
    EXPECT_EQ(local.requestCount(kIpEchoPath), probes) << "no probe after the engine ended";
    EXPECT_EQ(statuses(), (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::error}));
}

TEST_F(Connect, ProbesInFlightTogetherGiveOneConnected) {
    // Each answer takes three ticks, so several probes are under way when the first one passes.
    service->setReadinessPollIntervalForTesting(std::chrono::milliseconds(200));
    local.injectFault(kIpEchoPath, Fault::delay(600), 0);
    test::waitFor(service->connect(endpoint(), SplitTunnelConfig()));
    ASSERT_TRUE(waitForStatus(VpnStatus::connected));
    EXPECT_GE(local.requestCount(kIpEchoPath), 2) << "the probes overlapped";
    // Let the probes still in flight answer too.
    test::runFor(1500);
    EXPECT_EQ(statuses(), (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));
}

TEST_F(Connect, AnEngineFileThatCannotStartFailsTheConnect) {
    // A verified installation whose engine file is not a program.
    const QString xray = installed_engines::xrayPath();
    QFile::setPermissions(xray, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::exception_ptr failure = test::failureOf(service->connect(endpoint(), SplitTunnelConfig()));
    EXPECT_THROW(test::rethrow(failure), ProcessError);
    EXPECT_EQ(described(), (QStringList{QStringLiteral("connecting"), QStringLiteral("error")}));
    expectNothingLeft({});
}

TEST_F(Connect, AConfigurationThatCannotBeWrittenFailsTheConnect) {
    // A folder where the file should go.
    const QString path = QDir(WindowsVpnService::_tempDir()).filePath(QStringLiteral("tunnel_config.json"));
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    const std::exception_ptr failure = test::failureOf(service->connect(endpoint(), SplitTunnelConfig()));
    EXPECT_THROW(test::rethrow(failure), AppError);
    EXPECT_TRUE(failureMessage(failure).contains(QStringLiteral("tunnel_config.json")));
    EXPECT_EQ(described(), (QStringList{QStringLiteral("connecting"), QStringLiteral("error")}));
    expectNothingLeft({});
}

TEST_F(Connect, ADisconnectDuringTheConnectStopsItWithoutStartingTheTunnel) {
    setEnv("ZELMO_STANDIN_XRAY_LISTEN_DELAY_MS", "3000");
    bool finished = false;
    std::exception_ptr failure;
    // Kept in a variable: the coroutine refers to the closure until it ends.
    const auto connect = [&]() -> QCoro::Task<> {
        try {
            auto task = service->connect(endpoint(), SplitTunnelConfig());
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto connecting = connect();
    ASSERT_TRUE(test::waitUntil([] { return QFile::exists(WindowsVpnService::_xrayPidFilePath()); }, 10000));
    const EnginePids engines = pidFiles();
    test::waitFor(service->disconnect());
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, 15000));
    EXPECT_FALSE(failure) << failureMessage(failure).toStdString();
    EXPECT_EQ(described(), (QStringList{QStringLiteral("connecting"), QStringLiteral("disconnected"),
                                        QStringLiteral("zero")}));
    test::runFor(3500); // past the time Xray would have listened
    expectNothingLeft(engines);
    EXPECT_EQ(statuses().size(), 2);
}

} // namespace

namespace {

TEST_F(Connect, AServerNameIsResolvedBeforeTheEnginesDialIt) {
    VlessConfig config = endpoint();
    config.address = QStringLiteral("localhost");
    test::waitFor(service->connect(config, SplitTunnelConfig()));
    ASSERT_TRUE(waitForStatus(VpnStatus::connected)) << described().join(", ").toStdString();
    QFile file(QDir(WindowsVpnService::_tempDir()).filePath(QStringLiteral("xray_config.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json document = Json::parse(file.readAll().toStdString());
    // The first IPv4 answer, although the name may resolve to ::1 first.
    EXPECT_EQ(document["outbounds"][0]["settings"]["vnext"][0]["address"], "127.0.0.1");
}

} // namespace
