/*
 * Encodes into a QSaveFile, which replaces the target only at commit, so a failed open, encode or
 * commit leaves an existing picture as it was.
 */
#include "png_output.h"

#include <QSaveFile>

QString writePng(const QImage &image, const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("cannot encode %1 as PNG").arg(path);
    }
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}
