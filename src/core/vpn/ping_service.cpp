#include "core/vpn/ping_service.h"

#include "core/common/app_error.h"
#include "core/common/atomic_file.h"
#include "core/common/await_process.h"
#include "core/common/lifetime_guard.h"
#include "core/common/socket_connect.h"
#include "core/common/timed_waiter.h"
#include "core/system/engine_process.h"
#include "core/system/loopback_ports.h"
#include "core/system/powershell.h"
#include "core/system/process_runner.h"
#include "core/vpn/engine_temp_dir.h"
#include "core/vpn/real_delay_test.h"
#include "core/vpn/xray_binary_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr auto kApiProbeLimit = 800ms;
constexpr int kReadyAttempts = 40;
constexpr auto kReadyPause = 250ms;
constexpr auto kSettleTime = 800ms;
constexpr int kExitWaitMs = 3000;

const QString kLoopback = QStringLiteral("127.0.0.1");

// A "ping.pid" as read: its text and when it was last written.
struct PidFile {
    QByteArray text;
    QDateTime written;
    bool operator==(const PidFile &) const = default;
};

// What "ping.pid" holds; none when there is no such file.
std::optional<PidFile> readPidFile(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    const QDateTime written = QFileInfo(path).lastModified();
    if (!file.open(QIODevice::ReadOnly))
        return PidFile{QByteArray(), written};
    return PidFile{file.readAll(), written};
}

// Deletes "ping.pid" only while it still names this engine: another run may have written its own
// id since, and its engine must stay findable.
void clearPidFileOf(qint64 processId) {
    const QString path = PingService::_pidFilePath();
    const std::optional<PidFile> named = readPidFile(path);
    if (named && named->text.trimmed() == QByteArray::number(processId))
        QFile::remove(path);
}

} // namespace

void PingService::ProcessDeleter::operator()(QProcess *process) const {
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        if (!process->waitForFinished(kExitWaitMs)) {
            // Left to end alone; it goes once it has.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            return;
        }
    }
    delete process;
}

PingService::~PingService() {
    dispose();
}

std::optional<qint64> PingService::processId() const {
    if (!_process)
        return std::nullopt;
    return _process->processId();
}

QString PingService::_tmpDir() {
    return engineTempDir();
}

QString PingService::_pidFilePath() {
    return QDir(_tmpDir()).filePath(QStringLiteral("ping.pid"));
}

QString PingService::_configPath() {
    return QDir(_tmpDir()).filePath(QStringLiteral("ping_config.json"));
}

QString PingService::_signatureOf(const PingEndpoints &endpoints) {
    QStringList entries;
    entries.reserve(endpoints.size());
    for (const auto &[key, endpoint] : endpoints) {
        entries.append(QStringList{key, endpoint.address, QString::number(endpoint.port), endpoint.shortId,
                                   endpoint.spiderX, endpoint.flow}
                           .join(QLatin1Char(':')));
    }
    return entries.join(QLatin1Char('|'));
}

PingService::ProcessHandle PingService::_release() {
    QObject::disconnect(_exitWatch);
    return std::move(_process);
}

QCoro::Task<> PingService::ensureRunning(PingEndpoints endpoints) {
    const LifetimeGuard self(_life);
    // A key given twice is one endpoint, in its first place, with its last value.
    PingEndpoints unique;
    QHash<QString, qsizetype> positions;
    for (auto &[key, endpoint] : endpoints) {
        const auto known = positions.constFind(key);
        if (known != positions.cend()) {
            unique[*known].second = std::move(endpoint);
        } else {
            positions.insert(key, unique.size());
            unique.append({key, std::move(endpoint)});
        }
    }

    if (unique.isEmpty()) {
        co_await stop();
        co_return;
    }
    const QString signature = _signatureOf(unique);
    if (_process && _signature == signature) {
        if (co_await _isApiAlive())
            co_return;
        if (!self)
            co_return;
        co_await stop();
    }
    if (!self)
        co_return;
    co_await stop();
    if (!self)
        co_return;
    co_await killOrphaned();
    if (!self)
        co_return;

    _signature = signature;
    bool started = false;
    try {
        QCoro::Task<bool> starting = _start(std::move(unique));
        started = co_await std::move(starting);
    } catch (const std::exception &) {
        started = false;
    }
    if (!started && self)
        co_await stop();
}

// Steps that may fail; false (or a failure) leaves the caller to stop the engine.
QCoro::Task<bool> PingService::_start(PingEndpoints endpoints) {
    const LifetimeGuard self(_life);
    const QString executable = co_await XrayBinaryManager::ensureBinary();
    // An instance disposed of meanwhile starts no engine that nobody would end.
    if (!self)
        co_return false;
    if (!QDir().mkpath(_tmpDir()))
        throw AppError(QStringLiteral("Cannot create ") + _tmpDir());

    const QList<int> freePorts = _findFreePorts(int(endpoints.size()));
    _ports.clear();
    QHash<QString, int> portOf;
    for (qsizetype i = 0; i < endpoints.size(); ++i) {
        _ports.append({endpoints[i].first, freePorts[i]});
        portOf.insert(endpoints[i].first, freePorts[i]);
    }
    const QString config = _configPath();
    atomicFile::write(config, XrayPingConfigBuilder::buildUtf8(endpoints, portOf));

    QCoro::Task<ProcessResult> validating = ProcessRunner::run(
        executable, {QStringLiteral("run"), QStringLiteral("-test"), QStringLiteral("-config"), config});
    const ProcessResult validation = co_await std::move(validating);
    if (!self || validation.crashed || validation.exitCode != 0)
        co_return false;

    ProcessHandle process(new QProcess());
    process->setProgram(executable);
    process->setArguments({QStringLiteral("run"), QStringLiteral("-config"), config});
    process->setWorkingDirectory(QFileInfo(executable).absolutePath());
    // Neither output is wanted; the null device takes it without anybody reading.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted())
        throw AppError(QStringLiteral("Cannot start the latency engine: ") + process->errorString());

    QProcess *const running = process.get();
    // Kept here: a process that has ended no longer tells its id.
    const qint64 processId = running->processId();
    _process = std::move(process);
    _savePid(processId);
    // The engine ending by itself takes the process and the signature; the ports stay until stop.
    // Its id file goes too, or a later clean-up would end whatever process gets the number next.
    _exitWatch = QObject::connect(running, &QProcess::finished, running, [this, running, processId] {
        if (_process.get() != running)
            return;
        QObject::disconnect(_exitWatch);
        _process.release()->deleteLater();
        _signature.reset();
        clearPidFileOf(processId);
    });

    if (!co_await _waitUntilReady())
        co_return false;
    co_await TimedWaiter::sleep(kSettleTime);
    co_return true;
}

QCoro::Task<std::optional<int>> PingService::measureBest(QString key) {
    if (!_process)
        co_return std::nullopt;
    const auto entry = std::find_if(_ports.cbegin(), _ports.cend(),
                                    [&key](const QPair<QString, int> &port) { return port.first == key; });
    if (entry == _ports.cend())
        co_return std::nullopt;
    QCoro::Task<std::optional<int>> measurement = RealDelayTest::measureWithFallback(entry->second);
    co_return co_await std::move(measurement);
}

QCoro::Task<> PingService::stop() {
    ProcessHandle process = _release();
    _signature.reset();
    _ports.clear();
    if (process) {
        process->kill();
        if (process->state() != QProcess::NotRunning)
            co_await Await::finished(*process, std::chrono::milliseconds(kExitWaitMs));
    }
    process.reset();
    _clearPid();
}

namespace {

// The engine the file names, if it names one that may be ended: the file is outside input, so
// only an engine is ended by its number, and only one that was running when the file was written
// (a stale file's number may have gone to a later engine, the tunnel's own Xray among them).
std::optional<qint64> engineNamedBy(const PidFile &file) {
    bool isNumber = false;
    const qint64 processId = QString::fromUtf8(file.text).trimmed().toLongLong(&isNumber);
    if (!isNumber || !EngineProcess::isEngineStartedBy(processId, file.written))
        return std::nullopt;
    return processId;
}

QString stopScript(qint64 processId) {
    return QStringLiteral("Stop-Process -Id %1 -Force -ErrorAction SilentlyContinue").arg(processId);
}

} // namespace

QCoro::Task<> PingService::killOrphaned() {
    const QString path = _pidFilePath();
    const std::optional<PidFile> named = readPidFile(path);
    if (named) {
        const std::optional<qint64> processId = engineNamedBy(*named);
        // The current instance's own engine ends through its handle, as forcibly as Stop-Process
        // would end it, without starting PowerShell: on Windows that alone takes longer than the
        // tunnel's whole start, and a connect waits for this.
        if (processId && current != nullptr && current->processId() == processId) {
            auto stopping = current->stop();
            co_await std::move(stopping);
            co_return;
        }
        if (processId) {
            try {
                auto stopping =
                    ProcessRunner::run(PowerShell::program(), PowerShell::arguments(stopScript(*processId)));
                co_await std::move(stopping);
            } catch (const std::exception &) {
            }
        }
        // An engine started while PowerShell ran has written its own id: that file stays.
        if (readPidFile(path) == named)
            QFile::remove(path);
    }
    if (current != nullptr)
        co_await current->_markKilledExternally();
}

void PingService::killOrphanedSync() {
    const QString path = _pidFilePath();
    if (const std::optional<PidFile> named = readPidFile(path)) {
        if (const std::optional<qint64> processId = engineNamedBy(*named)) {
            try {
                ProcessRunner::runSync(PowerShell::program(), PowerShell::arguments(stopScript(*processId)));
            } catch (const std::exception &) {
            }
        }
        QFile::remove(path);
    }
    if (current != nullptr)
        current->_markKilledExternallySync();
}

QCoro::Task<> PingService::_markKilledExternally() {
    _markKilledExternallySync();
    co_return;
}

void PingService::_markKilledExternallySync() {
    _forgetAfterKill();
    _clearPid();
}

// The engine is meant to have ended already; one still running (its number named something
// else, or the stop came too early) is ended through the handle, never left without an owner.
void PingService::_forgetAfterKill() {
    ProcessHandle process = _release();
    _signature.reset();
    _ports.clear();
}

void PingService::dispose() {
    if (current == this)
        current = nullptr;
    ProcessHandle process = _release();
    if (process)
        process->kill();
    process.reset();
    _clearPid();
}

QCoro::Task<bool> PingService::_isApiAlive() {
    if (!_process || _ports.isEmpty())
        co_return false;
    QTcpSocket probe;
    probe.setProxy(QNetworkProxy::NoProxy);
    QCoro::Task<bool> connecting =
        SocketConnect::within(probe, kLoopback, quint16(_ports.first().second), kApiProbeLimit);
    const bool alive = co_await std::move(connecting);
    probe.abort();
    co_return alive;
}

QCoro::Task<bool> PingService::_waitUntilReady() {
    const LifetimeGuard self(_life);
    for (int attempt = 0; attempt < kReadyAttempts && self && _process; ++attempt) {
        if (co_await _isApiAlive())
            co_return true;
        co_await TimedWaiter::sleep(kReadyPause);
    }
    co_return false;
}

QList<int> PingService::_findFreePorts(int count) {
    return loopbackPorts::findFree(count);
}

void PingService::_savePid(qint64 processId) {
    QDir().mkpath(_tmpDir());
    (void)atomicFile::tryWrite(_pidFilePath(), QByteArray::number(processId));
}

void PingService::_clearPid() {
    QFile::remove(_pidFilePath());
}
