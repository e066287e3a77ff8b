/*
 * Runs a WindowsVpnService against local test servers and records what it emits. SetUp points the
 * environment at the local server and then builds the service, whose status, stats and progress
 * signals all land in one ordered event list. The query helpers filter that list, and the waiting
 * helpers poll it until an expected status shows up. TearDown disposes of the service before the
 * variables are removed. The remaining helpers look at the system itself, through PID files,
 * processes and ports, to tell whether engines are still there.
 */
#include "tunnel_fixture.h"

#include "support/daily_log.h"
#include "support/installed_engines.h"
#include "support/process_table.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include <csignal>

QString ServiceEvent::describe() const {
    switch (kind) {
    case Kind::status:
        switch (status) {
        case VpnStatus::disconnected:
            return QStringLiteral("disconnected");
        case VpnStatus::connecting:
            return QStringLiteral("connecting");
        case VpnStatus::connected:
            return QStringLiteral("connected");
        case VpnStatus::error:
            return QStringLiteral("error");
        }
        // Reached only when the value matches none of the cases above.
        return QStringLiteral("status?");
    case Kind::stats:
        // Upload comes first: an upload of 400 and a download of 2'000 read "stats 400/2000".
        return stats == VpnStats::zero ? QStringLiteral("zero")
                                       : QStringLiteral("stats %1/%2").arg(stats.upload).arg(stats.download);
    case Kind::progress:
        return QStringLiteral("progress ") + progress.stage;
    }
    return {};
}

void TunnelTest::SetUp() {
    // A failed assertion leaves SetUp at once, with no service created; TearDown therefore has to
    // cope with a null one.
    ASSERT_FALSE(isListening(2080)) << "another tunnel holds the fixed ports";
    ASSERT_FALSE(isListening(2081)) << "another tunnel holds the fixed ports";
    daily_log::clear();
    ASSERT_TRUE(installed_engines::install());
    local.start();
    setEnv("ZELMO_TEST_CA_FILE", local.caCertificateFile().toUtf8());
    setEnv("ZELMO_IP_ECHO_URL", local.url(kIpEchoPath).toString().toUtf8());
    // The ad-block list a connect loads is refreshed from the backend.
    setEnv("ZELMO_BACKEND_URL", local.baseUrl().toString().toUtf8());
    recreateService();
}

void TunnelTest::TearDown() {
    if (service)
        service->dispose();
    service.reset();
    // Variables are removed, not put back to a value they had before the test.
    for (const QByteArray &name : _variables)
        qunsetenv(name.constData());
}

void TunnelTest::recreateService() {
    // The old service must be disposed of here, because the assignment below constructs the new
    // one before it destroys the old. Events are not cleared, so those of the new service follow
    // the earlier ones.
    if (service)
        service->dispose();
    service = std::make_unique<WindowsVpnService>();
    service->setReadinessPollIntervalForTesting(kFastPoll);
    WindowsVpnService *raw = service.get();
    // Passing the service as context ties the connection to its lifetime. The lambda writes to the
    // fixture's list, so the fixture must outlive the service.
    QObject::connect(raw, &WindowsVpnService::statusStream, raw, [this](VpnStatus status) {
        events.append({.kind = ServiceEvent::Kind::status, .status = status});
    });
    QObject::connect(raw, &WindowsVpnService::statsStream, raw, [this](VpnStats stats) {
        events.append({.kind = ServiceEvent::Kind::stats, .stats = stats});
    });
    QObject::connect(raw, &WindowsVpnService::binaryProgressStream, raw, [this](SingboxProgress progress) {
        events.append({.kind = ServiceEvent::Kind::progress, .progress = progress});
    });
}

VlessConfig TunnelTest::endpoint() const {
    VlessConfig config = vless.endpoint();
    config.remark = QStringLiteral("Loopback test server");
    return config;
}

void TunnelTest::setEnv(const QByteArray &name, const QByteArray &value) {
    qputenv(name.constData(), value);
    _variables.append(name);
}

// The name stays in _variables if setEnv added it; unsetting it again in TearDown does no harm.
void TunnelTest::unsetEnv(const QByteArray &name) {
    qunsetenv(name.constData());
}

QStringList TunnelTest::described() const {
    QStringList list;
    for (const ServiceEvent &event : events)
        list.append(event.describe());
    return list;
}

QList<VpnStatus> TunnelTest::statuses() const {
    QList<VpnStatus> list;
    for (const ServiceEvent &event : events) {
        if (event.kind == ServiceEvent::Kind::status)
            list.append(event.status);
    }
    return list;
}

QList<VpnStats> TunnelTest::samples() const {
    QList<VpnStats> list;
    for (const ServiceEvent &event : events) {
        if (event.kind == ServiceEvent::Kind::stats)
            list.append(event.stats);
    }
    return list;
}

int TunnelTest::progressCount() const {
    int n = 0;
    for (const ServiceEvent &event : events)
        n += event.kind == ServiceEvent::Kind::progress ? 1 : 0;
    return n;
}

// Counts from the start of the event list, so a status that was already seen often enough
// satisfies the wait immediately.
bool TunnelTest::waitForStatus(VpnStatus status, int times, int timeoutMs) {
    return test::waitUntil([&] { return statuses().count(status) >= times; }, timeoutMs);
}

void TunnelTest::connectAndWait() {
    // Counted before connecting, so that an earlier connection is not taken for this one: with one
    // "connected" already recorded, the wait needs two.
    const int before = statuses().count(VpnStatus::connected);
    test::waitFor(service->connect(endpoint(), SplitTunnelConfig()));
    ASSERT_TRUE(waitForStatus(VpnStatus::connected, before + 1)) << described().join(", ").toStdString();
}

// Read these while the engines run: expectNothingLeft needs the PIDs after the files are gone.
EnginePids TunnelTest::pidFiles() {
    return {process_table::pidInFile(WindowsVpnService::_xrayPidFilePath()),
            process_table::pidInFile(WindowsVpnService::_tunPidFilePath())};
}

bool TunnelTest::isAlive(qint64 pid) {
    return process_table::isRunning(pid);
}

// Tries a real loopback connection for up to 500 ms, so a listener counts whichever process owns
// it.
bool TunnelTest::isListening(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(500);
    socket.abort();
    return connected;
}

// Takes PIDs collected earlier and skips an engine that had none. The checks are EXPECTs, so one
// leftover does not hide the others.
void TunnelTest::expectNothingLeft(const EnginePids &engines) {
    EXPECT_FALSE(QFile::exists(WindowsVpnService::_xrayPidFilePath()));
    EXPECT_FALSE(QFile::exists(WindowsVpnService::_tunPidFilePath()));
    if (engines.xray) {
        EXPECT_FALSE(isAlive(*engines.xray)) << "Xray " << *engines.xray << " still runs";
    }
    if (engines.singbox) {
        EXPECT_FALSE(isAlive(*engines.singbox)) << "sing-box " << *engines.singbox << " still runs";
    }
    EXPECT_FALSE(isListening(2080));
    EXPECT_FALSE(isListening(2081));
}
