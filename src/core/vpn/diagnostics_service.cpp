#include "core/vpn/diagnostics_service.h"

#include "core/common/atomic_file.h"

#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/xray_binary_manager.h"

#include "core/api/service_hosts.h"
#include "core/common/app_error.h"
#include "core/common/http_client.h"
#include "core/storage/app_paths.h"
#include "core/system/browser_opener.h"
#include "core/system/diagnostics_redaction.h"
#include "core/system/process_runner.h"
#include "core/system/system_programs.h"

#ifdef Q_OS_WIN
#include "core/common/background.h"
#include "core/system/desktop_shell.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

namespace {

const QString kProductFolder = QStringLiteral("ZelmoVPN");

// Nothing that could not be read whole and as valid UTF-8 may go into an export.
QString readUtf8File(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw AppError(QStringLiteral("%1 is not valid UTF-8").arg(path));
    return text;
}

// Appends the section of one source; a missing source, or one that is blank once redacted,
// adds nothing.
void appendSection(QString &buffer, const QString &name, const QString &path) {
    if (!QFileInfo(path).isFile())
        return;
    const QString text = redactDiagnostics(readUtf8File(path));
    if (text.trimmed().isEmpty())
        return;
    buffer += QStringLiteral("===== ") + name + QStringLiteral(" =====\n");
    buffer += text;
    buffer += QStringLiteral("\n\n");
}

} // namespace

QString DiagnosticsService::redactDiagnostics(const QString &text) {
    return ::redactDiagnostics(text);
}

QString DiagnosticsService::_xrayEngineFolder() {
    return XrayBinaryManager::installDir();
}

QString DiagnosticsService::_singboxEngineFolder() {
    return SingboxBinaryManager::_installDir();
}

QString DiagnosticsService::_exportFileName(const DateTime &localTime) {
    QString stamp = localTime.toLocal().toIso8601String();
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    const qsizetype dot = stamp.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        stamp.truncate(dot);
    return QStringLiteral("zelmo-logs-") + stamp + QStringLiteral(".txt");
}

bool DiagnosticsService::_isDailyLogName(const QString &fileName) {
    // Windows compares file names without case.
    return fileName.size() >= 8 && fileName.startsWith(QStringLiteral("app-"), Qt::CaseInsensitive) &&
           fileName.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive);
}

QCoro::Task<std::optional<QString>> DiagnosticsService::exportLogs() {
    try {
        const QDir logs = co_await AppPaths::logsDir();

        QString buffer;
        appendSection(buffer, QStringLiteral("xray"),
                      QDir(_xrayEngineFolder()).filePath(QStringLiteral("xray.log")));
        appendSection(buffer, QStringLiteral("tunnel"),
                      QDir(_singboxEngineFolder()).filePath(QStringLiteral("box.log")));

        // An unreadable folder lists as empty; it must fail instead of exporting less.
        if (!QFileInfo(logs.absolutePath()).isReadable())
            co_return std::nullopt;
        // Earlier exports are not daily logs: taking them in would make every export carry all
        // the ones before it. Links are not followed out of the folder.
        const QFileInfoList entries =
            logs.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (_isDailyLogName(entry.fileName()))
                appendSection(buffer, QStringLiteral("app"), entry.filePath());
        }

        if (buffer.isEmpty())
            co_return std::nullopt;

        const QString path = logs.filePath(_exportFileName(DateTime::now().toLocal()));
        // Written aside and renamed over the target once complete and on disk, so a failed write
        // leaves neither a partial export nor a damaged earlier one.
        if (!atomicFile::tryWrite(path, buffer.toUtf8()))
            co_return std::nullopt;
        co_return QFileInfo(path).absoluteFilePath();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> DiagnosticsService::revealInExplorer(QString path) {
#ifdef Q_OS_WIN
    // Through the desktop's shell, so that the folder window is the signed-in user's, not one of
    // this elevated program's; started here only when there is no desktop shell to ask.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    auto asking = runInBackground([native] { return DesktopShell::revealInExplorer(native); });
    if (co_await std::move(asking))
        co_return;
#endif
    const QString program = SystemPrograms::path(QStringLiteral("explorer"));
    // Explorer selects nothing when given forward slashes.
    const QStringList arguments = {QStringLiteral("/select,"), QDir::toNativeSeparators(path)};
    try {
        co_await ProcessRunner::run(program, arguments);
    } catch (...) {
        // Best effort: the user simply sees no window.
    }
}

bool DiagnosticsService::_isWebAddress(const QString &url) {
    // The scheme is read from the text itself, not from a repaired parse of it.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(url);
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1).toLower();
    if (name != QStringLiteral("http") && name != QStringLiteral("https"))
        return false;
    const QUrl parsed(url);
    return parsed.isValid() && !parsed.host().isEmpty();
}

QCoro::Task<bool> DiagnosticsService::openInBrowser(QString url) {
    if (!_isWebAddress(url))
        co_return false;
    try {
        co_return co_await BrowserOpener::open(std::move(url));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<SpeedTestResult>> DiagnosticsService::measureDownload() {
    return _measureDownload(&std::chrono::steady_clock::now);
}

QCoro::Task<std::optional<SpeedTestResult>> DiagnosticsService::_measureDownload(Clock now) {
    try {
        HttpRequest request;
        request.url = QUrl(ServiceHosts::speedTestUrl() + QStringLiteral("/__down?bytes=25000000"));
        request.connectTimeout = speedTestConnectTimeout;
        request.headTimeout = speedTestHeadTimeout;
        // The limit on the transfer: the client stops it, whether the body still flows or stalls.
        request.bodyTimeout = speedTestTransferLimit;

        qint64 bytes = 0;
        bool accepted = false;
        // Named handlers: this compiler destroys a handler converted inside the awaited call twice.
        HttpClient::ChunkHandler countChunk = [&bytes](const QByteArray &chunk) {
            bytes += chunk.size();
            return true;
        };
        HttpClient::HeadHandler checkHead = [&accepted](const HttpHead &head) {
            accepted = head.status == 200;
            return accepted;
        };

        // Connection set-up and the wait for the head are part of the measured time.
        const std::chrono::steady_clock::time_point started = now();
        try {
            auto streaming =
                HttpClient::stream(std::move(request), std::move(countChunk), std::move(checkHead));
            co_await std::move(streaming);
        } catch (const HttpError &) {
            // Before an accepted head this is a failure. After it, the body broke off or reached
            // the transfer limit: what arrived until then is the measurement.
            if (!accepted)
                co_return std::nullopt;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now() - started);
        co_return SpeedTestResult::fromTransfer(bytes, elapsed);
    } catch (...) {
        co_return std::nullopt;
    }
}
