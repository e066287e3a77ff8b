#include "core/storage/token_storage.h"

#include "core/common/atomic_file.h"

#include "core/storage/app_paths.h"
#include "core/storage/dpapi.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>

namespace {

const QString kSessionFileName = QStringLiteral("session.dat");
const QString kLegacyFileName = QStringLiteral("session.json");

// Both process-wide by design: the remembered path of "session.dat" (forgotten by clear), and a
// session that could not be stored protected, which lasts until the process ends or clear.
std::optional<QString> g_sessionFile;
std::optional<Json> g_unsavedSession;
// Counts sign-outs: a save that began before the latest one must not bring the session back.
quint64 g_clears = 0;

std::optional<QByteArray> readWhole(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

// In one piece: a reader sees the earlier content or the new one, never half of either. Only the
// user may read it, protected or not.
bool writeWhole(const QString &path, const QByteArray &content) {
    return atomicFile::tryWritePrivate(path, content);
}

// Deleted, or else emptied so that it reads as absent.
void removeOrEmpty(const QString &path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (QFile::remove(path))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

std::optional<QString> optionalToken(const Json &session, const char *key) {
    return json::optionalString(session, key);
}

} // namespace

#ifndef ZELMO_PRODUCTION
void TokenStorage::forgetForTesting() {
    g_sessionFile.reset();
    g_unsavedSession.reset();
}
#endif

QCoro::Task<QString> TokenStorage::_getFile() {
    if (!g_sessionFile) {
        const QDir folder = co_await AppPaths::appDataDir();
        g_sessionFile = folder.filePath(kSessionFileName);
    }
    // A copy on purpose: QCoro moves from an lvalue given to co_return.
    co_return QString(*g_sessionFile);
}

QCoro::Task<QString> TokenStorage::_legacyPlainFile() {
    const QDir folder = co_await AppPaths::appDataDir();
    co_return folder.filePath(kLegacyFileName);
}

QCoro::Task<std::optional<QString>> TokenStorage::getAccessToken() {
    const Json session = co_await _read();
    co_return optionalToken(session, "accessToken");
}

QCoro::Task<std::optional<QString>> TokenStorage::getRefreshToken() {
    const Json session = co_await _read();
    co_return optionalToken(session, "refreshToken");
}

QCoro::Task<void> TokenStorage::saveTokens(QString accessToken, QString refreshToken) {
    Json changes = Json::object();
    changes["accessToken"] = json::toStd(accessToken);
    changes["refreshToken"] = json::toStd(refreshToken);
    co_await _update(std::move(changes));
}

QCoro::Task<void> TokenStorage::saveAccessToken(QString accessToken) {
    Json changes = Json::object();
    changes["accessToken"] = json::toStd(accessToken);
    co_await _update(std::move(changes));
}

QCoro::Task<void> TokenStorage::clear() {
    ++g_clears;
    QString sessionFile;
    QString legacyFile;
    try {
        sessionFile = co_await _getFile();
    } catch (const std::exception &) {
    }
    try {
        legacyFile = co_await _legacyPlainFile();
    } catch (const std::exception &) {
    }
    removeOrEmpty(sessionFile);
    removeOrEmpty(legacyFile);
    g_sessionFile.reset();
    g_unsavedSession.reset();
}

QCoro::Task<Json> TokenStorage::_read() {
    if (g_unsavedSession)
        co_return Json(*g_unsavedSession); // a copy: QCoro moves from an lvalue given to co_return
    const Stored stored = co_await _readFile();
    co_return stored.session;
}

QCoro::Task<TokenStorage::Stored> TokenStorage::_readFile() {
    const quint64 clears = g_clears;
    Stored stored;
    QString sessionFile;
    try {
        sessionFile = co_await _getFile();
    } catch (const std::exception &) {
        co_return stored; // no folder: nothing stored, and nothing can be
    }

    if (QFileInfo::exists(sessionFile)) {
        const std::optional<QByteArray> content = readWhole(sessionFile);
        if (!content) {
            stored.fileReplaceable = false;
            co_return stored;
        }
        const QString text = QString::fromUtf8(*content).trimmed();
        // Empty, or not a protected form at all: nothing there to keep, as if absent.
        if (Dpapi::decodeProtected(text)) {
            Dpapi::Unprotected unprotected;
            try {
                unprotected = co_await Dpapi::unprotectWithVerdict(text);
            } catch (const std::exception &) {
                stored.fileReplaceable = false;
                co_return stored;
            }
            const std::optional<QString> &plain = unprotected.text;
            if (plain && !plain->isEmpty()) {
                try {
                    Json session = json::parse(*plain);
                    if (session.is_object())
                        stored.session = std::move(session);
                } catch (const std::exception &) {
                }
                // Opened, so nothing is lost by writing over it, even when it held no object.
                co_return stored;
            }
            // A protected session that cannot be opened now may open later (the host's channel
            // back, PowerShell working again): it is kept, and so is its refresh token. One the
            // host refused outright never will: keeping it would only sign the user in at every
            // start.
            stored.fileReplaceable = unprotected.refused;
        }
    }

    try {
        const QString legacyFile = co_await _legacyPlainFile();
        if (!QFileInfo::exists(legacyFile))
            co_return stored;
        const std::optional<QByteArray> content = readWhole(legacyFile);
        if (!content)
            co_return stored;
        Json session = json::parse(*content);
        if (!session.is_object())
            co_return stored;
        co_await _write(session, stored.fileReplaceable, clears);
        // The plain copy goes whether or not the protected one could be written.
        QFile::remove(legacyFile);
        stored.session = std::move(session);
    } catch (const std::exception &) {
    }
    co_return stored;
}

QCoro::Task<void> TokenStorage::_write(Json session, bool fileReplaceable, quint64 clears) {
    try {
        if (fileReplaceable) {
            const std::optional<QString> protectedText = co_await Dpapi::protect(json::compact(session));
            if (protectedText) {
                const QString sessionFile = co_await _getFile();
                // Checked with no wait between it and the write.
                if (clears != g_clears)
                    co_return;
                if (writeWhole(sessionFile, protectedText->toLatin1())) {
                    g_unsavedSession.reset();
                    co_return;
                }
            }
        }
    } catch (const std::exception &) {
    }
    // Never in the clear: kept for this process only, unless the user has signed out meanwhile.
    if (clears == g_clears)
        g_unsavedSession = std::move(session);
}

QCoro::Task<void> TokenStorage::_update(Json changes) {
    const quint64 clears = g_clears;
    try {
        // The file is looked at even when memory holds the tokens: it decides whether it may be
        // written over.
        Stored stored = co_await _readFile();
        if (clears != g_clears)
            co_return;
        Json session = g_unsavedSession ? *g_unsavedSession : std::move(stored.session);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            session[it.key()] = it.value();
        co_await _write(std::move(session), stored.fileReplaceable, clears);
    } catch (const std::exception &) {
    }
}
