#pragma once

#include <QDir>
#include <QString>

#include <qcoro/qcorotask.h>

// The one per-user folder that holds the client's state, and its logs folder. The first use in
// a process brings over the folder of the earlier edition when the current one does not exist.
class AppPaths {
public:
    // Reads the environment on every call, runs the migration once per process, then creates the
    // folder (with parents). A folder that cannot be created fails with AppError.
    static QCoro::Task<QDir> appDataDir();
    // The "logs" folder inside appDataDir(), created (with parents) on every call.
    static QCoro::Task<QDir> logsDir();

#ifndef ZELMO_PRODUCTION
    // Test-only: forget that this process has already attempted the migration.
    static void resetMigrationForTesting();
#endif

private:
    static QString _baseDir();
    static void _migrateIfNeeded(const QString &earlierDir, const QString &appDataDir);
    static bool _copyDir(const QString &sourceDir, const QString &targetDir);
    static bool _copyEntries(const QString &sourceDir, const QString &targetDir);
};
