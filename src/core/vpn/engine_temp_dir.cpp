/*
 * Builds one path from the environment, by joining text.
 */
#include "core/vpn/engine_temp_dir.h"

#include <QDir>

QString engineTempDir() {
    // Unset TEMP also reads as empty.
    const QString temp = qEnvironmentVariable("TEMP");
    return QDir(temp.isEmpty() ? QDir::tempPath() : temp).filePath(QStringLiteral("zelmovpn"));
}
