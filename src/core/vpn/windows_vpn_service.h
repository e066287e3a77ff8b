#pragma once

#include "core/models/split_tunnel_config.h"
#include "core/models/vpn_stats.h"
#include "core/models/vpn_status.h"
#include "core/system/process_runner.h"
#include "core/vpn/engine_log_writer.h"
#include "core/vpn/engines_ahead.h"
#include "core/vpn/singbox_progress.h"
#include "core/vpn/traffic_meter.h"
#include "core/vpn/vless_config.h"
#include "core/vpn/vpn_service.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AsyncMutex;
class ReadinessPoll;
class QProcess;
class QTimer;

// Brings the tunnel up and down: prepares both engines, writes and validates their
// configurations, starts Xray (the VLESS client behind the loopback SOCKS port 2081) and sing-box
// (the TUN engine, with its "health-in" proxy on 2080), declares the tunnel connected only once an
// HTTPS request has gone through sing-box, Xray and the server, then reports traffic once a second
// and watches both engines until they stop. One instance per connection controller, which
// disposes it.
//
// The three signals are the service's event streams. Each event is delivered in a later turn of
// the event loop than the call that emits it, never inside it, and events keep the order in which
// they were emitted, across all three signals. `connect` and `disconnect` resume their caller only
// after the events they emitted have been delivered, so a listener has seen a user disconnect's
// "disconnected" before the code that asked for it goes on.
//
// Every way a run ends (disconnect, an engine exiting or crashing, a failed step, a readiness poll
// that runs out) leaves both engines stopped and both process-id files deleted.
class WindowsVpnService : public QObject, public VpnService {
    Q_OBJECT
public:
    explicit WindowsVpnService(QObject *parent = nullptr);
    // Disposes the service when that has not been done.
    ~WindowsVpnService() override;

    // Starts the tunnel for the endpoint. Completes once both engines run and the readiness poll
    // has started; "connected" (or "error") follows on statusStream. A failure has already stopped
    // both engines and emitted "error", and is passed on: SingboxDownloadException when an engine
    // cannot be prepared, AppError with the engine's own text (or "Invalid Xray config", "Invalid
    // tunnel config") for a configuration an engine rejects, "Xray upstream did not become ready"
    // when the SOCKS port never answers, ProcessError when an engine cannot be started, the I/O
    // failure when a configuration cannot be written. A connect overtaken by a disconnect, a newer
    // connect or dispose stops at its next step without starting anything more and completes
    // without an event of its own. The engines are prepared first, or their preparation begun
    // ahead is taken over (EnginesAhead).
    QCoro::Task<> connect(VlessConfig config, SplitTunnelConfig splitTunnel);
    QCoro::Task<> connect(VlessConfig config, SplitTunnelConfig splitTunnel, EnginesAhead engines);
    // Stops everything; emits "disconnected" and the zero sample.
    QCoro::Task<> disconnect();
    // Synchronous teardown at the end of the owner's life: engines killed, process-id files
    // deleted, no event, no PowerShell. The streams emit nothing afterwards.
    void dispose();

    // The firewall kill switch (KillSwitch), reached through the tunnel service as its owner does.
    QCoro::Task<bool> activateKillSwitch();
    QCoro::Task<bool> deactivateKillSwitch();
    static QCoro::Task<bool> recoverKillSwitchIfNeeded();

    // Whether the process runs with administrator rights (false when that cannot be told).
    static QCoro::Task<bool> isAdminMode();
    // Asks Windows to start this executable again elevated, waits for the request, then ends the
    // process with exit code 0 whatever came of it.
    QCoro::Task<> relaunchAsAdmin();

    // The engine temporary folder (engineTempDir): holds the engines' configurations and
    // process-id files; the latency engine and the host's clean-up use it too.
    static QString _tempDir();
    static QString _xrayPidFilePath();
    static QString _tunPidFilePath();
    // Writes the id as decimal digits, nothing else; errors are ignored.
    static void _savePid(const QString &path, qint64 processId);
    // Errors are ignored.
    static void _clearPid(const QString &path);

    // The PowerShell launcher of the tunnel engine (shared with the kill switch): "powershell"
    // hidden, without profile or prompts, the script as one argument, waited for to its end.
    static QCoro::Task<ProcessResult> _runPowerShell(QString script);
    // A value placed in a script: single quotes, with every character that ends such a string
    // doubled, so the value stays text.
    static QString _psQuote(const QString &value);

#ifndef ZELMO_PRODUCTION
    // Test seams, per instance. The readiness poll's regular tick interval (800 ms unless set;
    // the quick phase at its start stays as it is), so that a test of the 75 ticks does not take
    // a minute.
    void setReadinessPollIntervalForTesting(std::chrono::milliseconds interval);
    // The length of the quick phase (2 s unless set), so that a test can be sure of what happens
    // inside it however slowly the machine runs.
    void setReadinessQuickPhaseForTesting(std::chrono::milliseconds length);
#endif
    // What ends the process at the end of relaunchAsAdmin (std::exit unless set).
    using ProcessExit = std::function<void(int exitCode)>;
#ifndef ZELMO_PRODUCTION
    void setProcessExitForTesting(ProcessExit exit);
#endif

signals:
    void statusStream(VpnStatus status);
    void statsStream(VpnStats stats);
    void binaryProgressStream(SingboxProgress progress);

private:
    // Engine processes are never deleted in place: the last word about one may come from inside
    // its own signal. The deleter cuts every connection, kills a process still running and leaves
    // the deletion to the event loop.
    struct ProcessDeleter {
        void operator()(QProcess *process) const;
    };
    using EngineProcess = std::unique_ptr<QProcess, ProcessDeleter>;

    struct WrittenConfigs {
        QString xrayPath;
        QString tunnelPath;
        std::optional<int> statsPort;
    };

    bool _current(quint64 run) const {
        return !_disposed && _run == run;
    }
    bool _bothHeld() const {
        return _xrayProcess && _singboxProcess;
    }

    static QCoro::Task<WrittenConfigs> _writeConfigs(VlessConfig config, SplitTunnelConfig splitTunnel);
    static QCoro::Task<std::optional<QString>> _resolveServerIp(QString address);
    static std::optional<int> _findFreePort();
    QCoro::Task<bool> _waitForPort(quint64 run);
    EngineProcess _startEngine(const QString &exePath, const QStringList &arguments, const QString &prefix,
                               bool isXray);
    void _attachExitWatcher(QProcess *process, quint64 run);
    void _onXrayErrorLine(QProcess *process, const QString &line);
    // The readiness poll (ReadinessPoll) for the current run.
    void _pollForConnection();
    QCoro::Task<> _pollRanOut(quint64 run);
    static QCoro::Task<std::optional<qint64>> _measureTunnelProxy();
    void _startStatsPolling();
    QCoro::Task<> _statsTick(quint64 run);
    QCoro::Task<> _engineExited(int exitCode);
    QCoro::Task<> _forceStopProcess();
    static QCoro::Task<> _stopEngine(EngineProcess process);
    void _stopTimers();

    void _emitStatus(VpnStatus status);
    void _emitStats(VpnStats stats);
    void _emitProgress(SingboxProgress progress);
    // Resumes once every event emitted so far has been delivered.
    static QCoro::Task<> _eventsDelivered();

    EngineProcess _xrayProcess;
    EngineProcess _singboxProcess;
    bool _connected = false;
    bool _fatalSeen = false;
    std::optional<int> _statsPort;
    // The Xray engine file this run started: the statistics client runs the same file.
    QString _xrayExePath;

    ReadinessPoll *_readiness = nullptr;

    QTimer *_statsTimer = nullptr;
    TrafficMeter _meter;
    bool _statsBusy = false;

    // Held by a disconnect until it has reported; a connect waits for it first. Shared with the
    // coroutines that hold it, which may end after the service.
    std::shared_ptr<AsyncMutex> _disconnecting;

    // Moves on with every connect, disconnect and dispose: work of an earlier run that resumes
    // later sees that it is no longer current and changes nothing.
    quint64 _run = 0;
    bool _disposed = false;
    EngineLogWriter _engineLog;
    ProcessExit _processExit;
};
