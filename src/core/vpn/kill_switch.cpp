#include "core/vpn/kill_switch.h"

#include "core/common/atomic_file.h"

#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/xray_binary_manager.h"

#include "core/common/app_error.h"
#include "core/common/async_mutex.h"
#include "core/common/background.h"
#include "core/common/timed_waiter.h"
#include "core/logging/app_log.h"
#include "core/storage/app_paths.h"
#include "core/system/powershell.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>
#include <optional>

namespace {

const QString kMarkerFileName = QStringLiteral("killswitch.active");

// How long and how often a marker that exists but cannot be opened is tried again.
constexpr std::chrono::milliseconds kMarkerReadPatience{1000};
constexpr std::chrono::milliseconds kMarkerReadStep{50};

const QString kAppRule = QStringLiteral("Zelmo VPN Kill Switch - App");
const QString kXrayRule = QStringLiteral("Zelmo VPN Kill Switch - Xray");
const QString kTunnelRule = QStringLiteral("Zelmo VPN Kill Switch - Tunnel");
const QString kDnsUdpRule = QStringLiteral("Zelmo VPN Kill Switch - DNS UDP");
const QString kDnsTcpRule = QStringLiteral("Zelmo VPN Kill Switch - DNS TCP");

// One queue for the whole process, because recovery at start runs without a tunnel service.
AsyncMutex &queue() {
    static AsyncMutex mutex;
    return mutex;
}

QString &executablePathOverride() {
    static QString path;
    return path;
}

std::chrono::milliseconds &scriptTimeoutOverride() {
    static std::chrono::milliseconds timeout{0};
    return timeout;
}

QString executablePath() {
    const QString &override = executablePathOverride();
    return override.isEmpty() ? QCoreApplication::applicationFilePath() : override;
}

// Where the engine installation keeps an engine: LOCALAPPDATA (else the system temporary folder),
// then "ZelmoVPN/xray/xray.exe" or "ZelmoVPN/bin/sing-box.exe". The same layout as
// XrayBinaryManager::exePath() and SingboxBinaryManager::exePath().
QString scriptOf(const QStringList &lines) {
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

const QString kStopOnError = QStringLiteral("$ErrorActionPreference = 'Stop'");

QString ruleRemovalLine() {
    QStringList names;
    for (const QString &name : {kAppRule, kXrayRule, kTunnelRule, kDnsUdpRule, kDnsTcpRule})
        names << PowerShell::quote(name);
    return QStringLiteral("Get-NetFirewallRule -DisplayName ") + names.join(QLatin1Char(',')) +
           QStringLiteral(" -ErrorAction SilentlyContinue | Remove-NetFirewallRule");
}

QString allowProgramLine(const QString &rule, const QString &program) {
    return QStringLiteral("New-NetFirewallRule -DisplayName ") + PowerShell::quote(rule) +
           QStringLiteral(" -Direction Outbound -Action Allow -Program ") +
           PowerShell::quote(QDir::toNativeSeparators(program)) + QStringLiteral(" -Profile Any | Out-Null");
}

// Checked at the moment the script is built: an engine that is not installed gets no rule.
QString allowInstalledEngineLine(const QString &rule, const QString &program) {
    return QFileInfo::exists(program) ? allowProgramLine(rule, program) : QString();
}

QString allowDnsLine(const QString &rule, const QString &protocol) {
    return QStringLiteral("New-NetFirewallRule -DisplayName ") + PowerShell::quote(rule) +
           QStringLiteral(" -Direction Outbound -Action Allow -Protocol ") + protocol +
           QStringLiteral(" -RemotePort 53 -Profile Any | Out-Null");
}

QString restoreLines(const FirewallSnapshot &snapshot) {
    QStringList lines;
    for (const FirewallProfileState &profile : snapshot.profiles) {
        QString line = QStringLiteral("Set-NetFirewallProfile -Profile ") + PowerShell::quote(profile.name) +
                       QStringLiteral(" -DefaultOutboundAction ") + PowerShell::quote(profile.outboundAction);
        if (profile.enabled)
            line += QStringLiteral(" -Enabled ") +
                    (*profile.enabled ? QStringLiteral("True") : QStringLiteral("False"));
        lines << line;
    }
    lines << ruleRemovalLine();
    return scriptOf(lines);
}

// The block script's last step. When the app died while this script ran and a later start has
// already recovered (restored and deleted the marker), nothing would ever lift the block this
// script has just set, so the script lifts it itself, with the snapshot it was built with.
QString markerGuardLines(const QString &markerPath, const FirewallSnapshot &snapshot) {
    QString guard = QStringLiteral("$marker = ") + PowerShell::quote(QDir::toNativeSeparators(markerPath)) +
                    QStringLiteral("\nif (-not (Test-Path -LiteralPath $marker) -or "
                                   "(Get-Item -LiteralPath $marker).Length -eq 0) {\n");
    for (const QString &line : restoreLines(snapshot).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        guard += QStringLiteral("  ") + line + QLatin1Char('\n');
    return guard + QStringLiteral("}");
}

QString activationScript(const QString &markerPath, const FirewallSnapshot &snapshot) {
    return scriptOf({
        kStopOnError,
        ruleRemovalLine(),
        allowProgramLine(kAppRule, executablePath()),
        allowInstalledEngineLine(kXrayRule, XrayBinaryManager::exePath()),
        allowInstalledEngineLine(kTunnelRule, SingboxBinaryManager::exePath()),
        allowDnsLine(kDnsUdpRule, QStringLiteral("UDP")),
        allowDnsLine(kDnsTcpRule, QStringLiteral("TCP")),
        QStringLiteral("Set-NetFirewallProfile -Profile Domain,Private,Public -Enabled True "
                       "-DefaultOutboundAction Block"),
        markerGuardLines(markerPath, snapshot),
    });
}

QString restoreScript(const FirewallSnapshot &snapshot) {
    return kStopOnError + QLatin1Char('\n') + restoreLines(snapshot);
}

QString profileQueryScript() {
    return scriptOf({
        kStopOnError,
        QStringLiteral("Get-NetFirewallProfile |"),
        QStringLiteral("  Select-Object Name, @{Name='DefaultOutboundAction'; "
                       "Expression={$_.DefaultOutboundAction.ToString()}}, @{Name='Enabled'; "
                       "Expression={$_.Enabled.ToString()}} |"),
        QStringLiteral("  ConvertTo-Json -Compress"),
    });
}

QCoro::Task<ProcessResult> runScript(QString script) {
    ProcessOptions options;
    const std::chrono::milliseconds override = scriptTimeoutOverride();
    options.timeout = override.count() > 0 ? override : KillSwitch::scriptTimeout;
    auto running = PowerShell::run(std::move(script), std::move(options));
    co_return co_await std::move(running);
}

// A script that was killed has not done its work, whatever its exit code says.
bool failed(const ProcessResult &result) {
    return result.crashed || result.exitCode != 0;
}

QCoro::Task<> logError(QString message, std::optional<QString> failure = std::nullopt) {
    auto logged = AppLog::error(std::move(message), std::move(failure));
    co_await std::move(logged);
}

// Replaced whole and synced to disk before it counts as written: the marker is either absent or
// complete, and it survives a power cut that follows the firewall change.
void writeMarkerFile(const QString &path, const QByteArray &content) {
    atomicFile::write(path, content);
}

// What one look at the marker found. A marker that is gone gives empty text, which restores the
// default snapshot: the block may still be in force, and nothing else would lift it.
struct MarkerRead {
    bool unreadable = false;
    QString text;
    QString error; // why it could not be read
};

MarkerRead readMarkerOnce(const QString &path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray content = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return {false, QString::fromUtf8(content), {}};
    }
    if (!QFileInfo::exists(path))
        return {};
    return {true, {}, file.errorString()};
}

// A scanner or a backup tool may hold the marker for a moment (a sharing violation on Windows):
// the saved policy is worth a short wait. Waiting for good is not, as the block would stay.
QCoro::Task<MarkerRead> readMarker(QString path) {
    const QDeadlineTimer patience(kMarkerReadPatience);
    MarkerRead read = readMarkerOnce(path);
    while (read.unreadable && !patience.hasExpired()) {
        auto pause = TimedWaiter::sleep(kMarkerReadStep);
        co_await std::move(pause);
        read = readMarkerOnce(path);
    }
    co_return read;
}

// A marker that cannot be deleted is emptied instead, which counts as no marker; one left whole
// would make every later activation answer true without blocking anything.
void deleteMarkerFile(const QString &path) {
    QFile file(path);
    if (file.remove() || !QFileInfo::exists(path))
        return;
    const QString reason = file.errorString();
    QFile emptied(path);
    if (QFileInfo(path).isFile() && emptied.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        emptied.flush())
        return;
    throw AppError(QStringLiteral("Could not delete %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

// Present with something in it: an empty marker is one that a restore could not delete.
bool markerPresent(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && (!info.isFile() || info.size() > 0);
}

QCoro::Task<bool> activate() {
    std::optional<QString> marker;
    std::optional<QString> failure;
    std::optional<QString> scriptError;
    try {
        marker = co_await KillSwitch::_killSwitchMarker();
        // Never overwrite a saved policy that has not been restored yet.
        if (markerPresent(*marker))
            co_return true;
        const FirewallSnapshot snapshot = co_await KillSwitch::_captureFirewallSnapshot();
        const auto write = [path = *marker, content = snapshot.toMarkerJson().toUtf8()] {
            writeMarkerFile(path, content);
        };
        auto writing = runInBackground(write);
        co_await std::move(writing);
        auto running = runScript(activationScript(*marker, snapshot));
        const ProcessResult result = co_await std::move(running);
        if (failed(result))
            scriptError = result.errorText();
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }

    if (failure) {
        auto logged = logError(QStringLiteral("Failed to activate kill switch"), failure);
        co_await std::move(logged);
        if (marker && markerPresent(*marker)) {
            auto restoring = KillSwitch::_restoreFirewall(*marker);
            co_await std::move(restoring);
        }
        co_return false;
    }
    if (scriptError) {
        auto logged = logError(QStringLiteral("Failed to activate kill switch: ") + *scriptError);
        co_await std::move(logged);
        auto restoring = KillSwitch::_restoreFirewall(*marker);
        co_await std::move(restoring);
        co_return false;
    }
    auto logged = AppLog::warn(QStringLiteral("Kill switch activated; original firewall policy saved"));
    co_await std::move(logged);
    co_return true;
}

// The marker's path, or none (logged) when the app data folder cannot be found.
QCoro::Task<std::optional<QString>> markerForRestore() {
    std::optional<QString> failure;
    try {
        co_return co_await KillSwitch::_killSwitchMarker();
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    auto logged = logError(QStringLiteral("Failed to restore Windows Firewall"), failure);
    co_await std::move(logged);
    co_return std::nullopt;
}

} // namespace

QCoro::Task<bool> KillSwitch::activateKillSwitch() {
    const AsyncMutex::Guard turn = co_await queue().lock();
    auto activating = activate();
    co_return co_await std::move(activating);
}

QCoro::Task<bool> KillSwitch::deactivateKillSwitch() {
    const AsyncMutex::Guard turn = co_await queue().lock();
    auto locating = markerForRestore();
    const std::optional<QString> marker = co_await std::move(locating);
    if (!marker)
        co_return false;
    if (!markerPresent(*marker))
        co_return true;
    auto restoring = _restoreFirewall(*marker);
    const bool restored = co_await std::move(restoring);
    if (restored) {
        auto logged = AppLog::info(QStringLiteral("Kill switch deactivated"));
        co_await std::move(logged);
    }
    co_return restored;
}

QCoro::Task<bool> KillSwitch::recoverKillSwitchIfNeeded() {
    const AsyncMutex::Guard turn = co_await queue().lock();
    auto locating = markerForRestore();
    const std::optional<QString> marker = co_await std::move(locating);
    if (!marker || !markerPresent(*marker))
        co_return false;
    auto restoring = _restoreFirewall(*marker);
    const bool restored = co_await std::move(restoring);
    if (restored) {
        auto logged = AppLog::warn(QStringLiteral("Recovered stuck kill switch from previous session"));
        co_await std::move(logged);
    }
    co_return restored;
}

QCoro::Task<bool> KillSwitch::_restoreFirewall(QString markerPath) {
    std::optional<QString> failure;
    try {
        auto reading = readMarker(markerPath);
        const MarkerRead marker = co_await std::move(reading);
        // Keeping the marker until it can be read could keep the machine blocked for good.
        if (marker.unreadable) {
            auto warned = AppLog::warn(
                QStringLiteral("Could not read the saved firewall policy; restoring the defaults: ") +
                marker.error);
            co_await std::move(warned);
        }
        const FirewallSnapshot snapshot = FirewallSnapshot::fromMarker(marker.text);
        auto running = runScript(restoreScript(snapshot));
        const ProcessResult result = co_await std::move(running);
        if (failed(result)) {
            // The marker stays, so the next deactivation or start tries again.
            auto logged =
                logError(QStringLiteral("Failed to restore Windows Firewall: ") + result.errorText());
            co_await std::move(logged);
            co_return false;
        }
        deleteMarkerFile(markerPath);
        co_return true;
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    auto logged = logError(QStringLiteral("Failed to restore Windows Firewall"), failure);
    co_await std::move(logged);
    co_return false;
}

QCoro::Task<FirewallSnapshot> KillSwitch::_captureFirewallSnapshot() {
    auto running = runScript(profileQueryScript());
    const ProcessResult result = co_await std::move(running);
    if (failed(result))
        throw AppError(QStringLiteral("Could not read Windows Firewall policy: ") + result.errorText());
    co_return FirewallSnapshot::fromPowerShell(result.outputText());
}

QCoro::Task<QString> KillSwitch::_killSwitchMarker() {
    const QDir folder = co_await AppPaths::appDataDir();
    co_return folder.filePath(kMarkerFileName);
}

#ifndef ZELMO_PRODUCTION
void KillSwitch::setExecutablePathForTesting(QString path) {
    executablePathOverride() = std::move(path);
}
#endif

#ifndef ZELMO_PRODUCTION
void KillSwitch::setScriptTimeoutForTesting(std::chrono::milliseconds timeout) {
    scriptTimeoutOverride() = timeout;
}
#endif
