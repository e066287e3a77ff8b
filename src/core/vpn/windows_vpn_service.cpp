#include "core/vpn/windows_vpn_service.h"

#include "core/api/service_hosts.h"
#include "core/common/app_error.h"
#include "core/common/async_mutex.h"
#include "core/common/await_future.h"
#include "core/common/await_process.h"
#include "core/common/date_time.h"
#include "core/common/detached_task.h"
#include "core/common/http_client.h"
#include "core/common/lifetime_guard.h"
#include "core/common/socket_connect.h"
#include "core/common/timed_waiter.h"
#include "core/logging/app_log.h"
#include "core/system/powershell.h"
#include "core/vpn/ad_block.h"
#include "core/vpn/engine_output_reader.h"
#include "core/vpn/engine_temp_dir.h"
#include "core/vpn/kill_switch.h"
#include "core/vpn/readiness_poll.h"
#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/singbox_config_builder.h"
#include "core/vpn/xray_binary_manager.h"
#include "core/vpn/xray_config_builder.h"
#include "core/vpn/xray_traffic.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHostInfo>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <coroutine>
#include <cstdlib>
#include <exception>

using namespace std::chrono_literals;

namespace {

constexpr quint16 kXraySocksPort = 2081;
constexpr quint16 kHealthProxyPort = 2080;
// Xray listens some milliseconds after its start, and sing-box's proxy likewise: a refused port
// is tried again almost at once (a refusal on loopback costs next to nothing), for as long as 40
// tries a quarter of a second apart would have taken.
constexpr auto kPortWaitLimit = 10s;
constexpr auto kPortRetryPause = 2ms;
constexpr auto kStatsInterval = 1s;
// How long a killed engine gets to be seen ending before the kill counts as failed.
constexpr int kKillWaitMs = 2000;

const QString kXrayPrefix = QStringLiteral("[xray] ");
const QString kTunnelPrefix = QStringLiteral("[tunnel] ");

// Resumes the awaiting coroutine from an event posted now, so it runs after every event posted
// before it (events of one thread are delivered in the order they were posted).
struct PostedTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        auto *context = new QObject();
        QMetaObject::invokeMethod(
            context,
            [context, handle] {
                context->deleteLater();
                handle.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

bool isRunning(const QProcess &process) {
    return process.state() != QProcess::NotRunning;
}

// True once the process has ended, false when it still runs after timeoutMs.
QCoro::Task<bool> ended(QProcess &process, int timeoutMs) {
    if (!isRunning(process))
        co_return true;
    co_await Await::finished(process, std::chrono::milliseconds(timeoutMs));
    co_return !isRunning(process);
}

int exitCodeOf(const QProcess &process) {
    // A crash (a signal on Unix) is never a clean exit, whatever number the platform reports.
    return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
}

// Lets the engine judge its own configuration; its error output is the failure's text.
QCoro::Task<> validate(QString exePath, QStringList arguments, QString fallbackMessage) {
    ProcessOptions options;
    options.workingDirectory = QFileInfo(exePath).absolutePath();
    auto running = ProcessRunner::run(exePath, arguments, options);
    const ProcessResult result = co_await std::move(running);
    if (result.crashed || result.exitCode != 0) {
        const QString message = result.errorText().trimmed();
        throw AppError(message.isEmpty() ? fallbackMessage : message);
    }
}

// Replaces the file as a whole: a failed write leaves the earlier file, never half of a new one.
void writeTextFile(const QString &path, const QString &text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()));
}

} // namespace

void WindowsVpnService::ProcessDeleter::operator()(QProcess *process) const {
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    if (isRunning(*process))
        process->kill();
    process->deleteLater();
}

WindowsVpnService::WindowsVpnService(QObject *parent)
    : QObject(parent), _readiness(new ReadinessPoll(this)), _statsTimer(new QTimer(this)),
      _disconnecting(std::make_shared<AsyncMutex>()) {
    // A coarse timer may move a 1 s tick by 5 %, which the traffic figures would show.
    _statsTimer->setTimerType(Qt::PreciseTimer);
}

WindowsVpnService::~WindowsVpnService() {
    dispose();
}

// ---- Paths and process-id files -------------------------------------------------------------

QString WindowsVpnService::_tempDir() {
    return engineTempDir();
}

QString WindowsVpnService::_xrayPidFilePath() {
    return QDir(_tempDir()).filePath(QStringLiteral("xray.pid"));
}

QString WindowsVpnService::_tunPidFilePath() {
    return QDir(_tempDir()).filePath(QStringLiteral("singbox.pid"));
}

void WindowsVpnService::_savePid(const QString &path, qint64 processId) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QByteArray::number(processId));
}

void WindowsVpnService::_clearPid(const QString &path) {
    QFile::remove(path);
}

// ---- PowerShell, administrator rights -------------------------------------------------------

QCoro::Task<ProcessResult> WindowsVpnService::_runPowerShell(QString script) {
    return PowerShell::run(std::move(script));
}

QString WindowsVpnService::_psQuote(const QString &value) {
    return PowerShell::quote(value);
}

QCoro::Task<bool> WindowsVpnService::isAdminMode() {
    const QString script = QStringLiteral(
        "[Console]::Out.Write(([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::"
        "GetCurrent()).IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator))");
    try {
        auto running = _runPowerShell(script);
        const ProcessResult result = co_await std::move(running);
        co_return !result.crashed && result.exitCode == 0 &&
            result.outputText().trimmed().toLower() == QLatin1String("true");
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> WindowsVpnService::relaunchAsAdmin() {
    // Taken now: the service may be gone when the script returns.
    ProcessExit exitProcess = _processExit ? _processExit : ProcessExit([](int code) { std::exit(code); });
    const QString script = QStringLiteral("Start-Process -FilePath ") +
                           _psQuote(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())) +
                           QStringLiteral(" -Verb RunAs");
    try {
        auto running = _runPowerShell(script);
        co_await std::move(running);
    } catch (...) {
        // A declined prompt or a missing PowerShell changes nothing: this instance ends anyway.
    }
    exitProcess(0);
}

QCoro::Task<bool> WindowsVpnService::activateKillSwitch() {
    return KillSwitch::activateKillSwitch();
}

QCoro::Task<bool> WindowsVpnService::deactivateKillSwitch() {
    return KillSwitch::deactivateKillSwitch();
}

QCoro::Task<bool> WindowsVpnService::recoverKillSwitchIfNeeded() {
    return KillSwitch::recoverKillSwitchIfNeeded();
}

#ifndef ZELMO_PRODUCTION
void WindowsVpnService::setReadinessPollIntervalForTesting(std::chrono::milliseconds interval) {
    ReadinessPoll::Cadence cadence = _readiness->cadence();
    cadence.interval = interval;
    _readiness->setCadence(cadence);
}

void WindowsVpnService::setReadinessQuickPhaseForTesting(std::chrono::milliseconds length) {
    ReadinessPoll::Cadence cadence = _readiness->cadence();
    cadence.quickPhase = length;
    _readiness->setCadence(cadence);
}
#endif

#ifndef ZELMO_PRODUCTION
void WindowsVpnService::setProcessExitForTesting(ProcessExit exit) {
    _processExit = std::move(exit);
}
#endif

// ---- Events ---------------------------------------------------------------------------------

void WindowsVpnService::_emitStatus(VpnStatus status) {
    if (_disposed)
        return;
    QMetaObject::invokeMethod(
        this, [this, status] { emit statusStream(status); }, Qt::QueuedConnection);
}

void WindowsVpnService::_emitStats(VpnStats stats) {
    if (_disposed)
        return;
    QMetaObject::invokeMethod(
        this, [this, stats] { emit statsStream(stats); }, Qt::QueuedConnection);
}

void WindowsVpnService::_emitProgress(SingboxProgress progress) {
    if (_disposed)
        return;
    QMetaObject::invokeMethod(
        this, [this, progress] { emit binaryProgressStream(progress); }, Qt::QueuedConnection);
}

QCoro::Task<> WindowsVpnService::_eventsDelivered() {
    const PostedTurn turn;
    co_await turn;
}

// ---- Connect --------------------------------------------------------------------------------

QCoro::Task<> WindowsVpnService::connect(VlessConfig config, SplitTunnelConfig splitTunnel) {
    EnginesAhead notBegun;
    auto connecting = connect(std::move(config), std::move(splitTunnel), std::move(notBegun));
    co_await std::move(connecting);
}

QCoro::Task<> WindowsVpnService::connect(VlessConfig config, SplitTunnelConfig splitTunnel,
                                         EnginesAhead engines) {
    if (_disposed)
        co_return;
    const LifetimeGuard self(this);
    {
        // A disconnect still stopping the engines reports first: its "disconnected" and zero
        // sample come before this connect's "connecting". (The lock is held by the frame, so it
        // outlives the service if need be.)
        const std::shared_ptr<AsyncMutex> lock = _disconnecting;
        co_await lock->lock();
        if (!self || _disposed)
            co_return;
    }
    if (_xrayProcess || _singboxProcess) {
        auto stopping = disconnect();
        co_await std::move(stopping);
        if (!self || _disposed)
            co_return;
    }

    const quint64 run = ++_run;
    const auto overtaken = [&self, this, run] { return !self || !_current(run); };
    _emitStatus(VpnStatus::connecting);
    _fatalSeen = false;

    std::exception_ptr failure;
    try {
        // A preparation goes on after a disconnect (a later connect may join it): only the run
        // that asked for it reports its progress, so none arrives after disconnected and none
        // twice.
        const EngineProgressCallback onProgress = [this, self, run](std::optional<double> fraction,
                                                                    const QString &stage) {
            if (self && _current(run))
                _emitProgress(SingboxProgress{fraction, stage});
        };
        auto preparingXray = engines.xray(onProgress);
        const QString xrayPath = co_await std::move(preparingXray);
        if (overtaken())
            co_return;
        auto preparingSingbox = engines.singbox(onProgress);
        const QString singboxPath = co_await std::move(preparingSingbox);
        if (overtaken())
            co_return;

        auto writing = _writeConfigs(config, splitTunnel);
        const WrittenConfigs configs = co_await std::move(writing);
        if (overtaken())
            co_return;
        _statsPort = configs.statsPort;

        // Each engine judges its own file, independently of the other, so both run at once.
        // Xray's verdict is taken first, as when they ran one after the other: when both reject
        // their files, the failure is Xray's.
        auto validatingXray = validate(
            xrayPath,
            {QStringLiteral("run"), QStringLiteral("-test"), QStringLiteral("-config"), configs.xrayPath},
            QStringLiteral("Invalid Xray config"));
        auto validatingSingbox =
            validate(singboxPath, {QStringLiteral("check"), QStringLiteral("-c"), configs.tunnelPath},
                     QStringLiteral("Invalid tunnel config"));
        co_await std::move(validatingXray);
        if (overtaken())
            co_return;
        co_await std::move(validatingSingbox);
        if (overtaken())
            co_return;

        _xrayProcess =
            _startEngine(xrayPath, {QStringLiteral("run"), QStringLiteral("-config"), configs.xrayPath},
                         kXrayPrefix, true);
        _xrayExePath = xrayPath;
        _savePid(_xrayPidFilePath(), _xrayProcess->processId());
        _connected = false;

        auto waiting = _waitForPort(run);
        const bool ready = co_await std::move(waiting);
        if (overtaken())
            co_return;
        if (!ready)
            throw AppError(QStringLiteral("Xray upstream did not become ready"));

        _singboxProcess =
            _startEngine(singboxPath, {QStringLiteral("run"), QStringLiteral("-c"), configs.tunnelPath},
                         kTunnelPrefix, false);
        _savePid(_tunPidFilePath(), _singboxProcess->processId());

        _pollForConnection();
        _attachExitWatcher(_xrayProcess.get(), run);
        _attachExitWatcher(_singboxProcess.get(), run);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // Work that a disconnect or a newer connect has overtaken leaves the state to it.
        if (overtaken())
            co_return;
        auto stopping = _forceStopProcess();
        co_await std::move(stopping);
        if (overtaken())
            co_return;
        _emitStatus(VpnStatus::error);
        co_await _eventsDelivered();
        std::rethrow_exception(failure);
    }
    co_await _eventsDelivered();
}

QCoro::Task<WindowsVpnService::WrittenConfigs>
WindowsVpnService::_writeConfigs(VlessConfig config, SplitTunnelConfig splitTunnel) {
    const QString folder = _tempDir();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Could not create the folder \"%1\"").arg(folder));

    auto resolving = _resolveServerIp(config.address);
    const std::optional<QString> resolved = co_await std::move(resolving);
    WrittenConfigs written;
    written.statsPort = _findFreePort();
    const QString xrayConfig = XrayConfigBuilder::buildProxyCore(config, resolved, written.statsPort);

    auto loadingAdBlock = AdBlockList::load();
    co_await std::move(loadingAdBlock);
    const QString tunnelConfig = SingboxConfigBuilder::buildWithXrayUpstream(
        config, splitTunnel, AdBlockList::activeDomains(), resolved);

    written.xrayPath = QDir(folder).filePath(QStringLiteral("xray_config.json"));
    written.tunnelPath = QDir(folder).filePath(QStringLiteral("tunnel_config.json"));
    writeTextFile(written.xrayPath, xrayConfig);
    writeTextFile(written.tunnelPath, tunnelConfig);
    co_return written;
}

QCoro::Task<std::optional<QString>> WindowsVpnService::_resolveServerIp(QString address) {
    static const QRegularExpression dottedIpv4(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\d{1,3}(\.\d{1,3}){3})")));
    if (dottedIpv4.match(address).hasMatch())
        co_return address;

    auto promise = std::make_shared<QPromise<QHostInfo>>();
    QFuture<QHostInfo> future = promise->future();
    promise->start();
    auto *context = new QObject();
    QHostInfo::lookupHost(address, context, [promise, context](const QHostInfo &info) {
        promise->addResult(info);
        promise->finish();
        context->deleteLater();
    });
    const QHostInfo info = co_await Await::future(future);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        co_return std::nullopt;
    for (const QHostAddress &candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            co_return candidate.toString();
    }
    co_return info.addresses().first().toString();
}

std::optional<int> WindowsVpnService::_findFreePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return std::nullopt;
    const int port = server.serverPort();
    server.close();
    return port;
}

WindowsVpnService::EngineProcess WindowsVpnService::_startEngine(const QString &exePath,
                                                                 const QStringList &arguments,
                                                                 const QString &prefix, bool isXray) {
    EngineProcess process(new QProcess());
    QProcess *raw = process.get();
    raw->setProgram(exePath);
    raw->setArguments(arguments);
    raw->setWorkingDirectory(QFileInfo(exePath).absolutePath());
    EngineOutputReader::LineHandler onErrorLine;
    if (isXray)
        onErrorLine = [this, raw](const QString &line) { _onXrayErrorLine(raw, line); };
    EngineOutputReader::attach(raw, this, prefix, _engineLog, std::move(onErrorLine));
    raw->start();
    if (!raw->waitForStarted())
        throw ProcessError(ProcessError::Kind::failedToStart,
                           QStringLiteral("Could not start \"%1\": %2").arg(exePath, raw->errorString()));
    return process;
}

QCoro::Task<bool> WindowsVpnService::_waitForPort(quint64 run) {
    const LifetimeGuard self(this);
    const QDeadlineTimer deadline(kPortWaitLimit, Qt::PreciseTimer);
    const auto wanted = [this, self, run] { return self && _current(run) && _xrayProcess; };
    auto waiting = SocketConnect::untilLoopbackAccepts(kXraySocksPort, deadline, kPortRetryPause, wanted);
    co_return co_await std::move(waiting);
}

// ---- Supervision ----------------------------------------------------------------------------

void WindowsVpnService::_onXrayErrorLine(QProcess *process, const QString &line) {
    // Only the running Xray of this run speaks for the tunnel; a stopped one's last words do not.
    if (process != _xrayProcess.get() || _connected)
        return;
    if (!line.contains(QLatin1String("FATAL")) && !line.contains(QLatin1String("fatal error")))
        return;
    _fatalSeen = true;
    _readiness->stop();
    _emitStatus(VpnStatus::error);
}

void WindowsVpnService::_attachExitWatcher(QProcess *process, quint64 run) {
    const auto onExit = [this, process, run] {
        if (!_current(run) || (process != _xrayProcess.get() && process != _singboxProcess.get()))
            return;
        detached::start(_engineExited(exitCodeOf(*process)));
    };
    QObject::connect(process, &QProcess::finished, this, onExit);
    // An engine that ended before its watcher existed (Xray during the port wait, say) is
    // handled as if its end were seen now.
    if (!isRunning(*process))
        QMetaObject::invokeMethod(this, onExit, Qt::QueuedConnection);
}

QCoro::Task<> WindowsVpnService::_engineExited(int exitCode) {
    const LifetimeGuard self(this);
    const quint64 run = _run;
    _statsTimer->stop();
    const bool isError = !_fatalSeen && exitCode != 0;
    auto stopping = _forceStopProcess();
    co_await std::move(stopping);
    if (!self || !_current(run))
        co_return;
    _emitStatus(isError ? VpnStatus::error : VpnStatus::disconnected);
}

void WindowsVpnService::_pollForConnection() {
    const quint64 run = _run;
    ReadinessPoll::Handlers handlers;
    handlers.probe = [] { return _measureTunnelProxy(); };
    handlers.accepting = [] {
        return ReadinessPoll::accepts(kHealthProxyPort, SocketConnect::kLoopbackTryLimit);
    };
    handlers.stillWanted = [this, run] { return _current(run) && !_connected && _bothHeld() && !_fatalSeen; };
    handlers.onReady = [this] {
        _connected = true;
        _emitStatus(VpnStatus::connected);
        _startStatsPolling();
    };
    handlers.onRanOut = [this, run] { detached::start(_pollRanOut(run)); };
    _readiness->start(std::move(handlers));
}

QCoro::Task<> WindowsVpnService::_pollRanOut(quint64 run) {
    const LifetimeGuard self(this);
    auto stopping = _forceStopProcess();
    co_await std::move(stopping);
    if (self && _current(run))
        _emitStatus(VpnStatus::error);
}

QCoro::Task<std::optional<qint64>> WindowsVpnService::_measureTunnelProxy() {
    return ReadinessPoll::measureThroughProxy(QUrl(ServiceHosts::ipEchoUrl()), kHealthProxyPort);
}

// ---- Traffic --------------------------------------------------------------------------------

void WindowsVpnService::_startStatsPolling() {
    _statsTimer->stop();
    QObject::disconnect(_statsTimer, nullptr, this, nullptr);
    // A reading of an earlier run still under way keeps the busy flag until it ends, so two
    // statistics clients never run at once.
    _meter.reset();
    const quint64 run = _run;
    QObject::connect(_statsTimer, &QTimer::timeout, this, [this, run] { detached::start(_statsTick(run)); });
    _statsTimer->start(kStatsInterval);
}

QCoro::Task<> WindowsVpnService::_statsTick(quint64 run) {
    if (_statsBusy)
        co_return;
    _statsBusy = true;
    const LifetimeGuard self(this);
    std::optional<XrayTrafficReading> reading;
    if (_statsPort) {
        auto querying = readXrayTraffic(_xrayExePath, *_statsPort);
        reading = co_await std::move(querying);
    }
    if (!self)
        co_return;
    _statsBusy = false;
    if (!_current(run) || !_bothHeld() || !_connected)
        co_return;
    const TrafficMeter::Outcome outcome = reading ? _meter.record(*reading, DateTime::now())
                                                  : _meter.fail(QStringLiteral("Xray stats read failed"));
    if (outcome.warning)
        detached::start(AppLog::warn(*outcome.warning));
    if (outcome.sample)
        _emitStats(*outcome.sample);
}

// ---- Stopping -------------------------------------------------------------------------------

void WindowsVpnService::_stopTimers() {
    _readiness->stop();
    _statsTimer->stop();
}

QCoro::Task<> WindowsVpnService::_forceStopProcess() {
    const LifetimeGuard self(this);
    const quint64 run = _run;
    // Both fields at once, so the exit watchers and the readiness poll see both engines gone.
    EngineProcess singbox = std::move(_singboxProcess);
    EngineProcess xray = std::move(_xrayProcess);
    // Killed through the handles held; the kills go out before any wait.
    for (QProcess *process : {singbox.get(), xray.get()}) {
        if (process && isRunning(*process))
            process->kill();
    }
    auto stoppingSingbox = _stopEngine(std::move(singbox));
    co_await std::move(stoppingSingbox);
    auto stoppingXray = _stopEngine(std::move(xray));
    co_await std::move(stoppingXray);

    // A newer run writes its own process-id files; they are not this stop's to delete.
    if (!self || !_current(run))
        co_return;
    _clearPid(_xrayPidFilePath());
    _clearPid(_tunPidFilePath());
    _connected = false;
    _statsPort.reset();
}

QCoro::Task<> WindowsVpnService::_stopEngine(EngineProcess process) {
    if (!process)
        co_return;
    auto waiting = ended(*process, kKillWaitMs);
    if (co_await std::move(waiting))
        co_return;
    // The kill did not take. Only a process that still runs is stopped by its id: the id of one
    // that has ended may already belong to another program.
    try {
        const QString script = QStringLiteral("Stop-Process -Id ") + QString::number(process->processId()) +
                               QStringLiteral(" -Force -ErrorAction SilentlyContinue");
        auto running = _runPowerShell(script);
        co_await std::move(running);
        auto waitingAgain = ended(*process, kKillWaitMs);
        co_await std::move(waitingAgain);
    } catch (...) {
        if (isRunning(*process))
            process->terminate();
    }
}

QCoro::Task<> WindowsVpnService::disconnect() {
    if (_disposed)
        co_return;
    const LifetimeGuard self(this);
    const std::shared_ptr<AsyncMutex> lock = _disconnecting;
    const AsyncMutex::Guard turn = co_await lock->lock();
    if (!self || _disposed)
        co_return;
    const quint64 run = ++_run;
    _stopTimers();
    auto stopping = _forceStopProcess();
    co_await std::move(stopping);
    if (!self || !_current(run))
        co_return;
    _emitStatus(VpnStatus::disconnected);
    _emitStats(VpnStats::zero);
    co_await _eventsDelivered();
}

void WindowsVpnService::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    ++_run;
    _stopTimers();
    EngineProcess singbox = std::move(_singboxProcess);
    EngineProcess xray = std::move(_xrayProcess);
    for (QProcess *process : {singbox.get(), xray.get()}) {
        if (!process)
            continue;
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        if (isRunning(*process))
            process->kill();
    }
    // Waited for here, so nothing of the engines outlives the owner.
    for (QProcess *process : {singbox.get(), xray.get()}) {
        if (process && isRunning(*process))
            process->waitForFinished(kKillWaitMs);
    }
    _clearPid(_xrayPidFilePath());
    _clearPid(_tunPidFilePath());
    _connected = false;
    _statsPort.reset();
}
