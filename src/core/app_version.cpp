/*
 * Compares versions piece by piece as numbers, so "1.10" ranks above "1.9", which a text
 * comparison would reverse.
 */
#include "core/app_version.h"

#include <QStringList>

namespace {

QList<qlonglong> dottedPieces(const QString &version) {
    QList<qlonglong> pieces;
    for (const QString &piece : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const qlonglong value = piece.toLongLong(&ok);
        pieces.append(ok ? value : 0);
    }
    return pieces;
}

} // namespace

bool isVersionOlder(const QString &version) {
    const QList<qlonglong> mine = dottedPieces(appVersion);
    const QList<qlonglong> theirs = dottedPieces(version);
    const qsizetype parts = qMax(mine.size(), theirs.size());
    for (qsizetype i = 0; i < parts; ++i) {
        const qlonglong a = mine.value(i, 0);
        const qlonglong b = theirs.value(i, 0);
        if (a != b)
            return a < b;
    }
    return false;
}
