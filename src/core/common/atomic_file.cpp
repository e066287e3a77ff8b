#include "core/common/atomic_file.h"

#include "core/common/app_error.h"

#include <QDir>
#include <QSaveFile>

namespace atomicFile {

namespace {
bool save(const QString &path, const QByteArray &content, QString &reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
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

} // namespace atomicFile
