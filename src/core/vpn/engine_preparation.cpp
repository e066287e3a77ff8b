/*
 * Gets an engine's executable ready and gives its path. ensureBinary lets callers for the same
 * engine share one run, and _prepare carries it out: an installation whose digest matches is used
 * first, then a copy shipped with the application, and otherwise a release is downloaded,
 * verified, extracted and given a digest file that the next readiness test reads. Hashing and
 * extraction run in the background, while the table of runs has no lock, so calls to ensureBinary
 * belong on one thread.
 */
#include "core/vpn/engine_preparation.h"

#include "core/common/atomic_file.h"

#include "core/api/service_hosts.h"
#include "core/common/app_error.h"
#include "core/common/await_future.h"
#include "core/common/background.h"
#include "core/common/http_client.h"
#include "core/common/json.h"
#include "core/common/sha256.h"
#include "core/vpn/download_progress.h"
#include "core/vpn/engine_archive.h"
#include "core/vpn/singbox_download_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>

#include <chrono>
#include <exception>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QByteArray kUserAgent = QByteArrayLiteral("ZelmoVPN-App");
// Release download hosts answer with a redirect to their storage; longer chains are not theirs.
constexpr int kMaxRedirects = 5;
// A release record is some hundred kilobytes; anything far larger is not one.
constexpr qsizetype kMaxReleaseRecordBytes = 8 * 1024 * 1024;
// Bodies of redirects and errors are read and dropped; past this they are not worth waiting for.
constexpr qint64 kMaxDrainedBytes = 1024 * 1024;

// Empty unless a test has set it; shippedCopyPath then takes the "engines" folder beside the
// application.
QString &shippedEnginesDirOverride() {
    static QString folder;
    return folder;
}

// The failure texts carry "%1" and "%2" only where they show the values.
QString fillIn(QString text, const QString &first, const QString &second = {}) {
    // Unlike QString::arg, replace accepts a text without the marks. The values passed are
    // numbers, so the first cannot bring in a "%2" for the second step to fill.
    text.replace(QLatin1String("%1"), first);
    text.replace(QLatin1String("%2"), second);
    return text;
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// The version names the temporary archive: a tag that is not a plain version could lead that
// path anywhere.
bool isPlainVersion(const QString &version) {
    // "26.3.27" passes; a slash or ".." does not. An empty version passes as well: a record
    // without a tag can still match an asset pattern that has no "%1".
    static const QRegularExpression pattern(QStringLiteral("^([0-9A-Za-z][0-9A-Za-z._+-]*)?$"));
    return pattern.match(version).hasMatch() && !version.contains(QLatin1String(".."));
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The length the answer announces for the bytes the receiver gets. A compressed body arrives
// decoded, so its announced length says nothing about what is received.
std::optional<qint64> announcedLength(const HttpHead &head) {
    const QByteArray encoding = head.header("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return std::nullopt;
    if (!head.hasHeader("Content-Length"))
        return std::nullopt;
    // A length that is negative or not a number counts as not announced, so progress is reported
    // once, without a fraction.
    bool ok = false;
    const qint64 length = head.header("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

// Gives none for a record that cannot be used. What the JSON helpers throw is caught by
// fetchLatestRelease, so both ways lead to the pinned release.
std::optional<EngineRelease> parseRelease(const EngineConstants &constants, const QByteArray &body) {
    const Json record = json::parse(body);
    if (!record.is_object())
        return std::nullopt;
    // The tag "v1.13.16" becomes "1.13.16", the form that the asset pattern and the temporary
    // archive's name use.
    QString version = json::optionalString(record, "tag_name").value_or(QString());
    if (version.startsWith(QLatin1Char('v')))
        version.remove(0, 1);
    if (!isPlainVersion(version))
        return std::nullopt;
    const QString assetName = QString(constants.assetNamePattern).replace(QLatin1String("%1"), version);

    const auto assets = record.find("assets");
    if (assets == record.end() || assets->is_null())
        return std::nullopt;
    for (const Json &asset : json::requireArray(*assets, "assets")) {
        if (!asset.is_object())
            continue;
        const auto name = asset.find("name");
        if (name == asset.end() || !name->is_string() || json::fromStd(name->get<std::string>()) != assetName)
            continue;
        // Missing fields become an empty text or 0 and fail the tests below, so the loop goes on
        // to the next asset of that name.
        const QString url = json::optionalString(asset, "browser_download_url").value_or(QString());
        const QString digest = json::optionalString(asset, "digest").value_or(QString());
        const qint64 size = json::optionalInt(asset, "size").value_or(0);
        if (url.isEmpty())
            continue;
        static const QString kPrefix = QStringLiteral("sha256:");
        // Only an archive whose digest and size are published can be verified; the pinned release
        // is better than an unverified one.
        if (digest.startsWith(kPrefix) && size > 0)
            return EngineRelease{version, url, digest.mid(kPrefix.size()).toLower(), size};
    }
    return std::nullopt;
}

// One preparation in flight per engine; the callers that join it hear its progress from then on.
struct Flight {
    // Callers that join wait on this and get the first caller's path or its exception.
    QFuture<QString> result;
    QList<EngineProgressCallback> listeners;
};

// Keyed by EngineConstants::key, so the two engines can be prepared at the same time. An entry
// stays from before the run's first suspension until its promise is finished.
QHash<QString, std::shared_ptr<Flight>> &flights() {
    static QHash<QString, std::shared_ptr<Flight>> running;
    return running;
}

// AppError gives its text as a QString; other exceptions have only what(), read as UTF-8.
QString failureText(const std::exception &error) {
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        return appError->message();
    return QString::fromUtf8(error.what());
}

} // namespace

#ifndef ZELMO_PRODUCTION
void EnginePreparation::setShippedEnginesDirForTesting(const QString &folder) {
    shippedEnginesDirOverride() = folder;
}
#endif

// Only builds the path, for example "<LOCALAPPDATA>/ZelmoVPN/bin"; the folder itself is created by
// EngineArchive::extract.
QString EnginePreparation::installDir(const EngineConstants &constants) {
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("ZelmoVPN/") + constants.folderName);
}

QString EnginePreparation::exePath(const EngineConstants &constants) {
    return QDir(installDir(constants)).filePath(constants.exeName);
}

QString EnginePreparation::digestPath(const EngineConstants &constants) {
    return QDir(installDir(constants)).filePath(constants.digestName);
}

// Gives the path whether or not a file is there; _prepare tests for it.
QString EnginePreparation::shippedCopyPath(const EngineConstants &constants) {
    QString folder = shippedEnginesDirOverride();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/engines");
    return QDir(folder).filePath(constants.exeName);
}

// Version "26.3.27" gives "zelmovpn_xray_26.3.27.zip". The name is the same for each run of one
// version, so two runs at once would write to the same file; the table of flights prevents that
// within the process.
QString EnginePreparation::temporaryArchivePath(const EngineConstants &constants, const QString &version) {
    return QDir(QDir::tempPath()).filePath(constants.archivePrefix + version + QStringLiteral(".zip"));
}

EngineRelease EnginePreparation::pinnedRelease(const EngineConstants &constants) {
    return EngineRelease{constants.pinnedVersion,
                         ServiceHosts::releaseDownloadUrl() + constants.pinnedArchivePath,
                         constants.pinnedSha256, constants.pinnedSize};
}

// `constants` is held by reference across suspensions, so it must outlive the run, as the static
// sets of EngineConstants do.
QCoro::Task<QString> EnginePreparation::ensureBinary(const EngineConstants &constants,
                                                     EngineProgressCallback onProgress) {
    // Nothing suspends between this look-up and the insert below, so two callers on one thread
    // cannot both start a run.
    if (const std::shared_ptr<Flight> running = flights().value(constants.key)) {
        if (onProgress)
            running->listeners.append(std::move(onProgress));
        const QFuture<QString> result = running->result;
        co_return co_await Await::future(result);
    }

    auto flight = std::make_shared<Flight>();
    QPromise<QString> promise;
    // The promise is started and its future stored before the flight enters the table, so a
    // joining caller finds a future to wait on.
    promise.start();
    flight->result = promise.future();
    if (onProgress)
        flight->listeners.append(std::move(onProgress));
    flights().insert(constants.key, flight);
    const EngineProgressCallback report = [flight](std::optional<double> fraction, const QString &stage) {
        // A copy: a listener may join while another one runs.
        const QList<EngineProgressCallback> listeners = flight->listeners;
        for (const EngineProgressCallback &listener : listeners)
            listener(fraction, stage);
    };

    // The exception is kept instead of leaving the handler at once, so that the promise is
    // finished and the flight removed on failure too. Without that, joined callers would not get
    // this failure through a finished result.
    std::exception_ptr failure;
    QString path;
    try {
        path = co_await _prepare(constants, report);
        promise.addResult(path);
    } catch (...) {
        failure = std::current_exception();
        promise.setException(failure);
    }
    promise.finish();
    // Removed after success and failure alike: a flight left behind would hand its old result or
    // exception to later callers instead of letting them start a new run.
    flights().remove(constants.key);
    if (failure)
        std::rethrow_exception(failure);
    co_return path;
}

QCoro::Task<QString> EnginePreparation::_prepare(const EngineConstants &constants,
                                                 EngineProgressCallback report) {
    // The cheapest source comes first. An installation or a shipped copy ends the run before any
    // progress is reported.
    if (co_await installationReady(constants))
        co_return exePath(constants);
    const QString shipped = shippedCopyPath(constants);
    // The shipped copy is started from where it lies; it is not copied into the installation
    // folder.
    if (QFileInfo(shipped).isFile())
        co_return shipped;

    report(std::nullopt, QStringLiteral("checking-version"));
    const EngineRelease release = (co_await fetchLatestRelease(constants)).value_or(pinnedRelease(constants));
    const QString archivePath = temporaryArchivePath(constants, release.version);

    // The steps depend on their order: the archive is verified before anything is extracted, and
    // the digest file is written only after the engine file is in place. A failure is held back
    // until the temporary archive has been removed.
    std::exception_ptr failure;
    try {
        co_await download(constants, release, archivePath, report);
        co_await verifyArchive(constants, archivePath, release);
        report(std::nullopt, QStringLiteral("extracting"));
        // No digest for an engine file this archive did not bring: it would vouch for whatever
        // file was there before.
        if (co_await extract(constants, archivePath))
            co_await _writeDigestFile(constants);
    } catch (const std::exception &error) {
        // Only the text survives the change of type, so callers handle one exception type for
        // download, verification and extraction.
        failure = std::make_exception_ptr(SingboxDownloadException(failureText(error)));
    } catch (...) {
        failure =
            std::make_exception_ptr(SingboxDownloadException(QStringLiteral("Engine preparation failed")));
    }
    // The result is ignored: after an early failure there may be no archive to remove.
    QFile::remove(archivePath);
    if (failure)
        std::rethrow_exception(failure);

    // Checks the outcome as a later start would: companions present, digest file readable and
    // matching. It stands outside the try above, so an AppError thrown here reaches the caller
    // unchanged.
    if (!co_await installationReady(constants))
        throw SingboxDownloadException(constants.notReadyFailure);
    report(1.0, QStringLiteral("ready"));
    co_return exePath(constants);
}

// A missing file or a malformed digest gives false, which lets _prepare go on to another source. A
// digest file that exists but cannot be read throws, which ends the preparation.
QCoro::Task<bool> EnginePreparation::installationReady(const EngineConstants &constants) {
    const QDir folder(installDir(constants));
    QStringList required{exePath(constants)};
    for (const QString &companion : constants.companions)
        required.append(folder.filePath(companion));
    required.append(digestPath(constants));
    // Presence is tested for all files first, so the engine is not hashed when a companion is
    // missing.
    for (const QString &path : required) {
        if (!QFileInfo(path).isFile())
            co_return false;
    }

    QFile digestFile(digestPath(constants));
    if (!digestFile.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2")
                           .arg(native(digestFile.fileName()), digestFile.errorString()));
    const QString expected = QString::fromUtf8(digestFile.readAll()).trimmed().toLower();
    // readAll returns what it got even when reading failed, so the error has to be asked for
    // separately.
    if (digestFile.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read %1: %2")
                           .arg(native(digestFile.fileName()), digestFile.errorString()));
    static const QRegularExpression digestPattern(QStringLiteral("^[a-f0-9]{64}$"));
    if (!digestPattern.match(expected).hasMatch())
        co_return false;
    // Hashed anew on each call, so an engine file changed since its digest was written is noticed.
    const QString actual = co_await fileDigest(exePath(constants));
    co_return actual == expected;
}

QCoro::Task<std::optional<EngineRelease>>
EnginePreparation::fetchLatestRelease(const EngineConstants &constants) {
    HttpRequest request;
    request.url = QUrl(ServiceHosts::releaseApiUrl() + constants.releaseApiPath);
    request.headers = {{"User-Agent", kUserAgent}, {"Accept", "application/vnd.github+json"}};
    request.connectTimeout = 8s;
    // Without these a release host that accepts and then stalls would hold up every connect.
    request.headTimeout = 8s;
    request.idleTimeout = 8s;

    std::optional<EngineRelease> release;
    try {
        QByteArray body;
        // Giving false past the limit asks the client to stop. The body is captured by reference
        // and lives in this coroutine until the transfer has ended.
        const auto onChunk = [&body](const QByteArray &chunk) {
            body += chunk;
            return body.size() <= kMaxReleaseRecordBytes;
        };
        const HttpHead head = co_await HttpClient::stream(std::move(request), onChunk);
        // Any other status: the body has been drained, and gives none.
        if (head.status == 200)
            release = parseRelease(constants, body);
    } catch (...) {
        // Unreachable, stalled, refused or malformed: the pinned release serves instead.
        release.reset();
    }
    co_return release;
}

// Redirects are followed by this loop, one request per pass, so each new address meets the HTTPS
// test before it is requested. The release, the path and the callback are taken by value and stay
// valid while the coroutine is suspended. On return the archive is complete on the client's side
// but not yet verified.
QCoro::Task<> EnginePreparation::download(const EngineConstants &constants, EngineRelease release,
                                          QString archivePath, EngineProgressCallback onProgress) {
    // The state of one request, made anew for each pass so that nothing of a redirect's answer
    // carries over. `file` is set only after a head with status 200; its absence tells onChunk to
    // count and drop the body. Status 0 means that no head has arrived.
    struct Transfer {
        int status = 0;
        QByteArray location;
        std::unique_ptr<QFile> file;
        DownloadProgress progress{std::nullopt};
        qint64 received = 0;
        qint64 drained = 0;
    };

    QUrl url(release.downloadUrl);
    for (int redirects = 0;; ++redirects) {
        // QUrl keeps the scheme in lower case, so "HTTPS" in capitals passes. An address without a
        // scheme is refused.
        if (url.scheme() != QLatin1String("https"))
            throw AppError(
                redirects == 0
                    ? QStringLiteral("Download address is not HTTPS: %1").arg(url.toString())
                    : QStringLiteral("Redirect to a non-HTTPS address refused: %1").arg(url.toString()));
        HttpRequest request;
        request.url = url;
        request.headers = {{"User-Agent", kUserAgent}};
        request.connectTimeout = 20s;
        // A transfer that stalls fails instead of holding the connect forever.
        request.headTimeout = 20s;
        request.idleTimeout = 30s;

        Transfer transfer;
        const auto onHead = [&](const HttpHead &head) {
            transfer.status = head.status;
            transfer.location = head.header("Location").trimmed();
            if (head.status != 200)
                return true;
            transfer.progress = DownloadProgress(announcedLength(head));
            // Whatever is at this path is replaced by a file of our own making, never written
            // through (it could be a link planted in a shared temporary folder).
            QFile::remove(archivePath);
            transfer.file = std::make_unique<QFile>(archivePath);
            // NewOnly makes the open fail if something has appeared at the path since the removal,
            // instead of writing into it.
            if (!transfer.file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw AppError(QStringLiteral("Cannot create %1: %2")
                                   .arg(native(archivePath), transfer.file->errorString()));
            return true;
        };
        const auto onChunk = [&](const QByteArray &chunk) {
            if (!transfer.file) {
                // A redirect's or an error's body is drained, up to a limit.
                transfer.drained += chunk.size();
                return transfer.drained <= kMaxDrainedBytes;
            }
            // Counted before the write: for a release of 1000 bytes, a chunk that raises the total
            // from 990 to 1001 is not stored. A transfer that ends short passes here and fails in
            // verifyArchive.
            transfer.received += chunk.size();
            // Anything beyond the release's size cannot be the archive: stop before storing it.
            if (transfer.received > release.size)
                throw AppError(fillIn(constants.sizeFailure, QString::number(release.size),
                                      QString::number(transfer.received)));
            if (transfer.file->write(chunk) != chunk.size())
                throw AppError(QStringLiteral("Cannot write %1: %2")
                                   .arg(native(archivePath), transfer.file->errorString()));
            // Called for each stored chunk; DownloadProgress decides which of them give an event.
            if (const auto event = transfer.progress.received(transfer.received); event && onProgress)
                onProgress(event->fraction, QStringLiteral("downloading"));
            return true;
        };

        try {
            co_await HttpClient::stream(request, onChunk, onHead);
        } catch (const HttpError &error) {
            // A redirect's or an error's body too long to drain: the status decides.
            const bool refusedBody = error.kind() == HttpError::Kind::aborted && transfer.status != 0 &&
                                     transfer.status != 200 && !transfer.file;
            if (!refusedBody)
                throw;
        }
        if (transfer.status == 200) {
            // Writes are buffered, so a full disk may show only at the flush; close gives no
            // result to test.
            if (!transfer.file->flush())
                throw AppError(QStringLiteral("Cannot write %1: %2")
                                   .arg(native(archivePath), transfer.file->errorString()));
            transfer.file->close();
            co_return;
        }
        if (isRedirect(transfer.status) && !transfer.location.isEmpty()) {
            // `redirects` counts those already followed: with a limit of 5, the fifth is still
            // followed and the sixth fails.
            if (redirects == kMaxRedirects)
                throw AppError(QStringLiteral("Too many redirects (more than %1)").arg(kMaxRedirects));
            // A relative Location is completed from the current address: "/b.zip" keeps its scheme
            // and host.
            url = url.resolved(QUrl::fromEncoded(transfer.location));
            continue;
        }
        // Reached by every other status, and by a redirect that names no Location.
        throw AppError(fillIn(constants.statusFailure, QString::number(transfer.status)));
    }
}

QCoro::Task<> EnginePreparation::verifyArchive(const EngineConstants &constants, QString archivePath,
                                               EngineRelease release) {
    // The size first: a file of the wrong size is not worth hashing.
    const qint64 size = QFileInfo(archivePath).size();
    if (size != release.size)
        throw AppError(fillIn(constants.sizeFailure, QString::number(release.size), QString::number(size)));
    const QString digest = co_await fileDigest(archivePath);
    // The texts are compared exactly; parseRelease lower-cases a published digest for this, and a
    // pinned one has to be written in lower case.
    if (digest != release.sha256)
        throw AppError(constants.digestFailure);
}

// Tells whether the engine file itself was among the files written; _prepare writes a digest file
// only then.
QCoro::Task<bool> EnginePreparation::extract(const EngineConstants &constants, QString archivePath) {
    const QString folder = installDir(constants);
    const EngineArchive::Selection selection =
        constants.selection == EngineConstants::Selection::byLastPathPart
            ? EngineArchive::Selection::byLastPathPart
            : EngineArchive::Selection::firstEndingWith;
    const QStringList names = constants.extractedNames;
    // Captures copies because it runs on another thread, and nothing there touches `constants`.
    const auto work = [archivePath, folder, selection, names] {
        return EngineArchive::extract(archivePath, folder, selection, names);
    };
    const QStringList written = co_await runInBackground(work);
    // Without a text for this case an empty result is no error here: false is returned and the
    // readiness test decides.
    if (written.isEmpty() && constants.nothingExtractedFailure)
        throw AppError(*constants.nothingExtractedFailure);
    co_return written.contains(constants.exeName);
}

// Hashes the extracted engine, because the release's digest covers the archive. If the run is cut
// off before this point, the digest file is missing or belongs to the earlier engine file, so a
// new engine that differs is not taken as ready.
QCoro::Task<> EnginePreparation::_writeDigestFile(const EngineConstants &constants) {
    const QString digest = co_await fileDigest(exePath(constants));
    const QString path = digestPath(constants);
    const auto work = [path, digest] {
        // Replaced whole or not at all.
        atomicFile::write(path, digest.toLatin1());
    };
    co_await runInBackground(work);
}

// Callers compare the result with lower-case digests, so it must stay lower-case hexadecimal text.
// The file is opened, read and closed inside the background work, away from the calling thread.
QCoro::Task<QString> EnginePreparation::fileDigest(QString path) {
    const auto work = [path] {
        // Unbuffered: the pieces go from the file straight into the hash.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw AppError(QStringLiteral("Cannot read %1: %2").arg(native(path), file.errorString()));
        // No digest means that reading failed part way; the error text is then taken from the
        // file.
        const std::optional<QByteArray> digest = sha256::hexOf(file);
        if (!digest)
            throw AppError(QStringLiteral("Cannot read %1: %2").arg(native(path), file.errorString()));
        return QString::fromLatin1(*digest);
    };
    co_return co_await runInBackground(work);
}
