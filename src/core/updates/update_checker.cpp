/*
 * Compares the running version with a fetched version record, and downloads, checks and starts the
 * installer such a record names. checkOnStartup() gets the offer from findStartupUpdate() and
 * passes it to the given show function; failures there end in the log. downloadOrOpen() lets
 * callers share one running request, whose work is done by _downloadOrOpen(): up to maxAttempts
 * rounds of _attemptDownload(), then the browser. Within an attempt the order matters: write and
 * close the file, hold it, compare its digest, check its signer if asked to, start it, let go.
 */
#include "core/updates/update_checker.h"

#include "core/api/app_api.h"
#include "core/app_version.h"
#include "core/common/app_error.h"
#include "core/common/await_future.h"
#include "core/common/background.h"
#include "core/common/http_client.h"
#include "core/common/sha256.h"
#include "core/logging/app_log.h"
#include "core/system/powershell.h"
#include "core/updates/held_installer.h"
#include "core/vpn/diagnostics_service.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

#include <exception>
#include <memory>

namespace {

// Bodies of redirects are read and dropped; past this they are not worth waiting for.
constexpr qint64 kMaxDrainedBytes = 1024 * 1024;

// Anchored, so the whole text has to be 64 hexadecimal digits, the length of a SHA-256 digest.
const QRegularExpression &digestForm() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9]{64}")));
    return pattern;
}

// 40 hexadecimal digits are the length of a SHA-1 certificate thumbprint, the form in which
// PowerShell reports the signer.
const QRegularExpression &thumbprintForm() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9]{40}")));
    return pattern;
}

// The runs of digits, each without its leading zeros, so that runs of any length compare as
// numbers (shorter is smaller, then digit by digit) and nothing can overflow.
QStringList digitRuns(const QString &version) {
    // Whatever is not a digit separates, so "v1.02.0-3" ends up as 1, 2, 0 and 3.
    static const QRegularExpression separators(QStringLiteral("[^0-9]+"));
    QStringList runs = version.split(separators, Qt::SkipEmptyParts);
    for (QString &run : runs) {
        qsizetype zeros = 0;
        // Stops before the last digit, so "000" becomes "0" and not an empty run.
        while (zeros < run.size() - 1 && run.at(zeros) == QLatin1Char('0'))
            ++zeros;
        run.remove(0, zeros);
    }
    return runs;
}

// Relies on digitRuns() having removed leading zeros: "9" is below "10" by length alone, and for
// equal lengths the order of the characters is the order of the numbers.
int compareRuns(const QString &a, const QString &b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Other codes of the 300 range are not followed; onHead refuses them with everything else outside
// 200 to 299.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void removeIfPresent(const QString &path) {
    if (QFile::exists(path))
        QFile::remove(path); // a file that cannot be removed is overwritten by the next attempt
}

// The request that runs, shared with whoever asks while it does.
std::shared_ptr<QFuture<UpdateOutcome>> &runningRequest() {
    // Null while no request runs. It is handed out by reference so that downloadOrOpen() can both
    // set and clear it.
    static std::shared_ptr<QFuture<UpdateOutcome>> running;
    return running;
}

} // namespace

QString UpdateChecker::installerPath() {
    // The name is fixed, so an attempt replaces whatever an earlier one left behind. Two downloads
    // at once would write the same file, which the shared request in downloadOrOpen() prevents
    // within this process.
    return QDir::toNativeSeparators(QDir(QDir::tempPath()).filePath(QStringLiteral("ZelmoVPN-update.exe")));
}

// Asked of the first address, of each redirect target and of the address handed to the browser.
bool UpdateChecker::isTrustedHttpsUri(const QUrl &url) {
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

// Positive when the given version is newer than the running one, negative when it is older.
// Missing parts count as 0, so "1.2" equals "1.2.0", and a text without digits compares as version
// 0.
int UpdateChecker::_cmp(const QString &version) {
    const QStringList mine = digitRuns(appVersion);
    const QStringList theirs = digitRuns(version);
    const qsizetype parts = qMax(mine.size(), theirs.size());
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < parts; ++i) {
        const int order = compareRuns(theirs.value(i, zero), mine.value(i, zero));
        if (order != 0)
            return order;
    }
    return 0;
}

QCoro::Task<std::optional<StartupUpdate>> UpdateChecker::findStartupUpdate(VersionFetch fetchVersion) {
    QString failure;
    try {
        if (!fetchVersion)
            throw AppError(QStringLiteral("No way to fetch the version record"));
        auto fetching = fetchVersion();
        const AppVersionInfo info = co_await std::move(fetching);
        // The two tests are independent: a minimum above the running version makes an offer, and a
        // required one, even if latestVersion is not newer.
        const bool required = _cmp(info.minVersion) > 0;
        const bool newer = _cmp(info.latestVersion) > 0;
        if (required || newer)
            co_return StartupUpdate{info, required};
        co_return std::nullopt;
    } catch (...) {
        // co_await is not allowed inside a catch block, so the text is kept and logged after it.
        failure = errorMessage(std::current_exception());
    }
    co_await _logCheckFailure(failure);
    co_return std::nullopt;
}

QCoro::Task<void> UpdateChecker::checkOnStartup(QObject *context, ShowStartupUpdate show) {
    // The object may be destroyed while the record is fetched; the pointer is then null and
    // nothing is shown.
    QPointer<QObject> view(context);
    auto finding = findStartupUpdate(&AppApi::fetchVersion);
    const std::optional<StartupUpdate> update = co_await std::move(finding);
    if (!update || !view || !show)
        co_return;
    // A failure while showing the offer is logged like a failed check and does not reach the
    // caller.
    std::optional<QString> failure;
    try {
        auto showing = show(view.data(), *update);
        co_await std::move(showing);
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (failure)
        co_await _logCheckFailure(*failure);
}

QCoro::Task<> UpdateChecker::_logCheckFailure(QString errorText) {
    auto warned = AppLog::warn(QStringLiteral("Update check failed: ") + errorText);
    co_await std::move(warned);
    // C++ failures carry no stack, so the entry has the error alone.
    auto logged = AppLog::error(QStringLiteral("update check"), errorText);
    co_await std::move(logged);
}

QCoro::Task<UpdateOutcome> UpdateChecker::downloadOrOpen(AppVersionInfo info) {
    // Whoever calls while a request runs gets the outcome or the exception of that request; the
    // info passed in is not looked at.
    if (const std::shared_ptr<QFuture<UpdateOutcome>> running = runningRequest()) {
        const QFuture<UpdateOutcome> result = *running;
        co_return co_await Await::future(result);
    }

    QPromise<UpdateOutcome> promise;
    promise.start();
    // Set before anything is awaited, so on one thread no second caller can come between the check
    // above and this line.
    runningRequest() = std::make_shared<QFuture<UpdateOutcome>>(promise.future());

    std::exception_ptr failure;
    UpdateOutcome outcome = UpdateOutcome::failed;
    try {
        auto request = _downloadOrOpen(std::move(info));
        outcome = co_await std::move(request);
        promise.addResult(outcome);
    } catch (...) {
        failure = std::current_exception();
        // Gives the failure to those waiting on the shared future; the caller who started the
        // request gets it from the rethrow below.
        promise.setException(failure);
    }
    promise.finish();
    // Reached after success and failure alike. If the finished request stayed here, later calls
    // would get its old outcome instead of starting a new download.
    runningRequest().reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

QCoro::Task<UpdateOutcome> UpdateChecker::_downloadOrOpen(AppVersionInfo info) {
    const QString address = info.downloadUrl.trimmed();
    // Lower case because the computed digest is lower case and the two are compared as text.
    const QString digest = info.sha256.trimmed().toLower();
    const QString thumbprint = info.signerThumbprint.trimmed();
    const bool checkSigner = thumbprintForm().match(thumbprint).hasMatch();

    // Without an address or a complete digest there is nothing to download or to check it against,
    // so neither an attempt nor the browser follows.
    if (address.isEmpty() || !digestForm().match(digest).hasMatch())
        co_return UpdateOutcome::failed;
    const QUrl url(address);
    if (!url.isValid())
        throw AppError(QStringLiteral("Invalid download address: ") + url.errorString());
    // Only the path counts, so an address ending in "setup.exe?id=1" passes.
    if (!url.path().toLower().endsWith(QLatin1String(".exe")))
        co_return UpdateOutcome::failed;

    // Only a transient failure leads to another round. A rejected signature ends the request at
    // once and does not fall back to the browser.
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        auto attempting = _attemptDownload(digest, checkSigner, thumbprint, url);
        const _AttemptResult result = co_await std::move(attempting);
        if (result == _AttemptResult::installed)
            co_return UpdateOutcome::installed;
        if (result == _AttemptResult::signatureRejected)
            co_return UpdateOutcome::signatureRejected;
    }

    const QString warning = QStringLiteral(
        "Update verification failed after 2 attempts; falling back to opening the download in the browser");
    auto warned = AppLog::warn(warning);
    co_await std::move(warned);
    // The browser gets only an encrypted address, in the form that was checked.
    if (!isTrustedHttpsUri(url))
        co_return UpdateOutcome::failed;
    auto opening = DiagnosticsService::openInBrowser(url.toString(QUrl::FullyEncoded));
    const bool opened = co_await std::move(opening);
    co_return opened ? UpdateOutcome::openedInBrowser : UpdateOutcome::failed;
}

QCoro::Task<UpdateChecker::_AttemptResult> UpdateChecker::_attemptDownload(QString digest, bool checkSigner,
                                                                           QString thumbprint, QUrl url) {
    const QString path = installerPath();
    // Set whenever the attempt reaches a decision. Still empty after the try block, it means that
    // an exception ended the attempt, which is then logged and counted as transient.
    std::optional<_AttemptResult> result;
    QString failure;
    try {
        removeIfPresent(path);
        if (!isTrustedHttpsUri(url))
            co_return _AttemptResult::transientFailure;

        // Opened only when a success status arrives, so redirects and refused answers create no
        // file.
        QFile file(path);
        qint64 total = 0;
        QUrl current = url;
        // Each turn sends one request, and the first counts too: with a limit of 5, four redirects
        // can be followed before the answer that has to bring the body.
        for (int requests = 0; !result; ++requests) {
            if (requests == maxRequestsPerAttempt) {
                result = _AttemptResult::transientFailure;
                break;
            }
            HttpRequest request;
            request.url = current;
            // The declared length is then the installer's own size.
            request.headers = {{"Accept-Encoding", "identity"}};
            request.connectTimeout = connectTimeout;
            request.headTimeout = headTimeout;
            request.idleTimeout = idleTimeout;

            // Starts as refused, so an answer stopped in onHead needs no step of its own; only an
            // accepted redirect or body changes it.
            enum class Step { redirect, refused, body } step = Step::refused;
            QUrl next;
            // Tells a stop asked for by the callbacks from an abort with another cause. The
            // callbacks use these locals by reference, which works because the stream is awaited
            // before they go out of scope.
            bool stoppedOnPurpose = false;
            qint64 drained = 0;
            const auto onHead = [&](const HttpHead &head) {
                if (isRedirect(head.status)) {
                    // The transport keeps only the last Location header of an answer: a redirect
                    // that names two addresses arrives as one naming the last, which is checked
                    // like any other.
                    const QByteArray location = head.header("location").trimmed();
                    if (location.isEmpty()) {
                        stoppedOnPurpose = true;
                        return false;
                    }
                    // A relative Location is completed from the current address: "/b/setup.exe"
                    // keeps its scheme and host.
                    next = current.resolved(QUrl(QString::fromUtf8(location)));
                    // A redirect to plain http ends the attempt here, before anything is requested
                    // from that address.
                    if (!isTrustedHttpsUri(next)) {
                        stoppedOnPurpose = true;
                        return false;
                    }
                    step = Step::redirect;
                    return true;
                }
                if (head.status < 200 || head.status > 299) {
                    stoppedOnPurpose = true;
                    return false;
                }
                bool declared = false;
                const qint64 length = head.header("content-length").trimmed().toLongLong(&declared);
                // Saves a download that is bound to fail. The header may be missing or wrong, so
                // onChunk counts the received bytes as well.
                if (declared && length > maxInstallerBytes) {
                    stoppedOnPurpose = true;
                    return false;
                }
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
                    throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
                step = Step::body;
                return true;
            };
            const auto onChunk = [&](const QByteArray &chunk) {
                if (step == Step::redirect) {
                    drained += chunk.size();
                    // Stopping here does not refuse the redirect: step stays as it is, the abort
                    // is swallowed below and the next address is requested.
                    if (drained > kMaxDrainedBytes) {
                        stoppedOnPurpose = true;
                        return false;
                    }
                    return true;
                }
                // Counted before the write, so the file never grows past the limit; exactly
                // maxInstallerBytes is still accepted.
                total += chunk.size();
                if (total > maxInstallerBytes)
                    throw AppError(QStringLiteral("Update exceeds size limit"));
                if (file.write(chunk) != chunk.size())
                    throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
                return true;
            };

            try {
                auto streaming = HttpClient::stream(std::move(request), onChunk, onHead);
                co_await std::move(streaming);
            } catch (const HttpError &error) {
                // A stop on purpose is a normal end, and step says what follows. Other errors go
                // on to the outer catch.
                if (!(stoppedOnPurpose && error.kind() == HttpError::Kind::aborted))
                    throw;
            }
            if (step == Step::redirect) {
                current = next;
                continue;
            }
            if (step == Step::refused) {
                result = _AttemptResult::transientFailure;
                break;
            }
            // Closing writes out what QFile still buffers, so a full disk may show only now, and
            // the error has to be read afterwards. On Windows the hold would also fail while the
            // file is open for writing.
            file.close();
            if (file.error() != QFileDevice::NoError)
                throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
            // From here to the start nothing can change what is started.
            auto holding =
                runInBackground([path] { return std::shared_ptr<HeldInstaller>(HeldInstaller::hold(path)); });
            const std::shared_ptr<HeldInstaller> held = co_await std::move(holding);
            if (!held)
                throw AppError(QStringLiteral("Cannot hold %1 for its check").arg(path));
            auto hashing = runInBackground([held] { return held->sha256(); });
            const std::optional<QByteArray> actual = co_await std::move(hashing);
            // Counts as transient, because a damaged download may arrive whole the next time.
            if (!actual || QString::fromLatin1(*actual) != digest) {
                // Explicit, because the background work may still own a copy of the shared
                // pointer, and on Windows a held file cannot be removed.
                held->release();
                removeIfPresent(path);
                result = _AttemptResult::transientFailure;
                break;
            }
            bool signatureAccepted = true;
            if (checkSigner) {
                auto checking = verifyAuthenticode(held->checkPath(), thumbprint);
                signatureAccepted = co_await std::move(checking);
            }
            if (!signatureAccepted) {
                held->release();
                removeIfPresent(path);
                // The digest already matched, so another download would bring the same bytes and
                // the same signer; _downloadOrOpen() therefore does not retry.
                result = _AttemptResult::signatureRejected;
                break;
            }
            // The installer outlives the client: it replaces it.
            const bool started = held->startDetached();
            // Comes before the throw, so that the clean-up at the end can remove the file when the
            // start failed.
            held->release();
            if (!started)
                throw AppError(QStringLiteral("Cannot start the installer %1").arg(path));
            result = _AttemptResult::installed;
        }
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (result)
        co_return *result;
    auto logged = AppLog::error(QStringLiteral("Failed to download update: ") + failure);
    co_await std::move(logged);
    removeIfPresent(path);
    co_return _AttemptResult::transientFailure;
}

QCoro::Task<bool> UpdateChecker::verifySha256(QString path, QString expectedDigest) {
    const QString expected = expectedDigest.trimmed().toLower();
    // Runs in the background and returns an empty text for a file that cannot be read; the final
    // test turns that into false whatever digest was expected.
    const auto work = [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return QString();
        const std::optional<QByteArray> digest = sha256::hexOf(file);
        return digest ? QString::fromLatin1(*digest) : QString();
    };
    if (!QFile::exists(path))
        co_return false;
    auto hashing = runInBackground(work);
    const QString actual = co_await std::move(hashing);
    co_return !actual.isEmpty() && actual == expected;
}

QString UpdateChecker::_authenticodeScript(const QString &path) {
    // quote() makes the path a PowerShell literal. The casts to string matter: ConvertTo-Json
    // would write the status as a number, and a file without a signer gives an empty thumbprint.
    return QStringLiteral("$s = Get-AuthenticodeSignature -LiteralPath ") + PowerShell::quote(path) +
           QStringLiteral("; [PSCustomObject]@{ Status = [string]$s.Status; Thumbprint = "
                          "[string]$s.SignerCertificate.Thumbprint } | ConvertTo-Json -Compress");
}

QCoro::Task<bool> UpdateChecker::verifyAuthenticode(QString path, QString thumbprint) {
    // Upper case, as the script's output is before the comparison, so the case of either does not
    // matter.
    const QString expected = thumbprint.trimmed().toUpper();
    // Without an expected signer any valid signature would pass.
    if (!thumbprintForm().match(expected).hasMatch() || !QFile::exists(path))
        co_return false;
    try {
        auto running = PowerShell::run(_authenticodeScript(path));
        const ProcessResult result = co_await std::move(running);
        if (result.crashed || result.exitCode != 0)
            co_return false;
        const QString output = result.outputText().toUpper();
        // Searches the text instead of parsing it, which relies on the member name in the script
        // and on -Compress leaving no space after the colon. Both the valid status and the
        // expected thumbprint have to be there.
        co_return output.contains(QLatin1String("\"STATUS\":\"VALID\"")) && output.contains(expected);
    } catch (...) {
    }
    // An exception, for instance when PowerShell cannot be started, counts as a signature that was
    // not accepted.
    co_return false;
}
