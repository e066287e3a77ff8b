/*
 * Funnels the three write functions through one save, which fills a temporary copy and renames it
 * over the target only at commit. Every step that fails sets the reason and returns before the
 * target is touched. The callers differ in how they report this: one throws with the reason, the
 * others drop it and return false.
 */
#include "core/common/atomic_file.h"

#include "core/common/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace atomicFile {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool save(const QString &path, const QByteArray &content, QString &reason, bool ownerOnly = false) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    // Set on the new copy before any byte of the secret is in it; the rename keeps it.
    if (ownerOnly && !file.setPermissions(kOwnerOnly)) {
        reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    // A short write counts as a failure, so a truncated copy is never committed.
    if (file.write(content) != content.size()) {
        reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
}
} // namespace

void write(const QString &path, const QByteArray &content) {
    QString reason;
    if (!save(path, content, reason))
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

bool tryWrite(const QString &path, const QByteArray &content) {
    QString reason;
    return save(path, content, reason);
}

bool tryWritePrivate(const QString &path, const QByteArray &content) {
    const QString folder = QFileInfo(path).absolutePath();
    // The folder must already exist, or this fails and nothing is written. The owner keeps the
    // execute right because a folder cannot be entered without it.
    if (!QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner))
        return false;
    QString reason;
    return save(path, content, reason, true);
}

} // namespace atomicFile
