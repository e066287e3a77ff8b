#pragma once

#include "core/models/app_version_info.h"
#include "core/updates/startup_update.h"
#include "core/updates/update_outcome.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

// Compares the running version with the backend's version record and installs an update: the
// installer is downloaded over HTTPS only, checked against its size limit, its SHA-256 digest
// and, when the record names a signer, its Authenticode signature, and only then started. When
// the download cannot be verified twice in a row, its address is opened in the browser instead.
//
// One download request runs at a time in the process: a request made while another runs gets
// that request's outcome.
class UpdateChecker {
public:
    enum class _AttemptResult { installed, transientFailure, signatureRejected };

    // Reads the backend's version record; may fail by throwing.
    using VersionFetch = std::function<QCoro::Task<AppVersionInfo>()>;

    static constexpr int maxAttempts = 2;
    // The first request and up to 5 redirects.
    static constexpr int maxRequestsPerAttempt = 6;
    static constexpr std::chrono::milliseconds connectTimeout{15000};
    static constexpr std::chrono::milliseconds headTimeout{20000};
    static constexpr std::chrono::milliseconds idleTimeout{30000};
    static constexpr qint64 maxInstallerBytes = 262144000; // 250 MiB

    UpdateChecker() = delete;

    // The decision of the startup check: fetches the record and gives the update to offer
    // (required when the minimum version is above the running one, else offered when the latest
    // is), or none when there is nothing newer. Never fails: a failure is logged and gives none.
    static QCoro::Task<std::optional<StartupUpdate>> findStartupUpdate(VersionFetch fetchVersion);

    // Shows the startup update dialog over the context's window. The screens give it, as this
    // library has no widgets; a failure of it is logged.
    using ShowStartupUpdate = std::function<QCoro::Task<>(QObject *context, StartupUpdate update)>;

    // The check after the home screen's first frame: shows the startup update dialog when there
    // is something newer and the context still lives. Never fails.
    static QCoro::Task<void> checkOnStartup(QObject *context, ShowStartupUpdate show);

    // The log lines of a failed startup check.
    static QCoro::Task<> _logCheckFailure(QString errorText);

    // Downloads, verifies and starts the installer the record names. Fails (AppError) only when
    // the download address cannot be parsed at all; every other ending is the outcome.
    static QCoro::Task<UpdateOutcome> downloadOrOpen(AppVersionInfo info);

    // One download of the installer to installerPath(); `digest` is lower-case and trimmed.
    static QCoro::Task<_AttemptResult> _attemptDownload(QString digest, bool checkSigner, QString thumbprint,
                                                        QUrl url);

    // True when the file exists and its SHA-256 (lower-case hexadecimal) equals the expected
    // digest, trimmed and lower-cased.
    static QCoro::Task<bool> verifySha256(QString path, QString expectedDigest);

    // True when PowerShell reports the file's Authenticode signature as valid and made by the
    // certificate with this thumbprint (40 hexadecimal digits); false on anything else.
    static QCoro::Task<bool> verifyAuthenticode(QString path, QString thumbprint);

    // The script that reads the signature of the file at `path` (given in native form).
    static QString _authenticodeScript(const QString &path);

    // Scheme "https" (any case) and a host.
    static bool isTrustedHttpsUri(const QUrl &url);

    // The order of `version` relative to appVersion (negative: lower, 0: equal, positive:
    // higher), comparing the runs of digits 0-9 from the left; missing runs count as 0.
    static int _cmp(const QString &version);

    // The system temporary folder's "ZelmoVPN-update.exe", in native form.
    static QString installerPath();

private:
    static QCoro::Task<UpdateOutcome> _downloadOrOpen(AppVersionInfo info);
};
