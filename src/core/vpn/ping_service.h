#pragma once

#include "core/common/lifetime_guard.h"
#include "core/vpn/xray_ping_config_builder.h"

#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QProcess;

// The latency engine: one extra Xray process whose configuration gives every server to be
// measured a loopback mixed inbound of its own, so that one server's delay is a real HTTPS request
// through that server's port (RealDelayTest) and a whole sweep costs a single engine start. A
// running engine that still serves the same endpoints is reused. The process id is kept in
// "ping.pid" in the engine temporary folder, so that a leftover engine can be ended by the app
// (killOrphaned) and by the host's clean-up. Nothing here fails or logs: whatever goes wrong ends
// with the engine stopped.
//
// Runs on the app's thread. One caller drives ensureRunning, measureBest and stop; killOrphaned
// may come at any moment and works through the pid file and the current instance.
class PingService {
public:
    using Ports = QList<QPair<QString, int>>;

    PingService() = default;
    // Disposes of the instance (dispose()).
    ~PingService();
    PingService(const PingService &) = delete;
    PingService &operator=(const PingService &) = delete;

    // The instance made last, which its maker sets; cleared by that instance's dispose().
    static inline PingService *current = nullptr;

    // Afterwards the engine serves exactly these keys (in this order), or is stopped. An empty
    // map stops it. Never fails.
    QCoro::Task<> ensureRunning(PingEndpoints endpoints);
    // The real delay through the key's port; none when no engine runs or the key has no port.
    QCoro::Task<std::optional<int>> measureBest(QString key);
    // Never fails.
    QCoro::Task<> stop();
    // Ends the process that "ping.pid" names (when it is an engine that had started by the time
    // the file was last written, not a later one with the same number), deletes the file and marks
    // the current instance's engine as stopped. Never fails. PowerShell runs without holding up
    // the event loop, so this can go on beside other work; a file that names another process by
    // the time it is done stays.
    static QCoro::Task<> killOrphaned();
    // The same, synchronously: blocks while PowerShell runs.
    static void killOrphanedSync();
    // Ends the engine at once and deletes "ping.pid"; the instance is not used again.
    void dispose();

    bool isRunning() const { return _process != nullptr; }
    std::optional<qint64> processId() const;
    const std::optional<QString> &signature() const { return _signature; }
    // Endpoint key → port of its inbound, in the order of the keys given to ensureRunning.
    const Ports &ports() const { return _ports; }

    // key ":" address ":" port ":" shortId ":" spiderX ":" flow for each entry, joined with "|".
    static QString _signatureOf(const PingEndpoints &endpoints);
    QCoro::Task<bool> _waitUntilReady();
    QCoro::Task<bool> _isApiAlive();
    // n distinct free loopback ports; fails with AppError when one cannot be bound.
    static QList<int> _findFreePorts(int count);
    static void _savePid(qint64 processId);
    static void _clearPid();
    QCoro::Task<> _markKilledExternally();
    void _markKilledExternallySync();
    static QString _pidFilePath();
    static QString _configPath();
    // The engine temporary folder (engineTempDir), which the tunnel uses too.
    static QString _tmpDir();

private:
    struct ProcessDeleter {
        void operator()(QProcess *process) const;
    };
    using ProcessHandle = std::unique_ptr<QProcess, ProcessDeleter>;

    QCoro::Task<bool> _start(PingEndpoints endpoints);
    // Takes the process away from this instance: nothing it does later reaches the instance.
    ProcessHandle _release();
    void _forgetAfterKill();

    ProcessHandle _process;
    QMetaObject::Connection _exitWatch;
    std::optional<QString> _signature;
    Ports _ports;
    // Its coroutines ask it after each wait: the owner may have ended the instance meanwhile.
    LifetimeToken _life;
};
