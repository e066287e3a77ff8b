#pragma once

#include "core/vpn/engine_release.h"
#include "core/vpn/singbox_progress.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The tunnel engine's file: "<LOCALAPPDATA>/ZelmoVPN/bin/sing-box.exe" with its digest file, a
// shipped copy, or the release archive downloaded and verified (EnginePreparation).
class SingboxBinaryManager {
public:
    SingboxBinaryManager() = delete;

    // The path of the engine file to run, reporting each step to `onProgress`. Fails with
    // SingboxDownloadException, or passes on an I/O error of the readiness test.
    static QCoro::Task<QString> ensureBinary(EngineProgressCallback onProgress);

    static QString _installDir();
    static QString exePath();
    static QString _digestPath();
    // The file's SHA-256 as 64 lower-case hexadecimal digits, read as a stream (both engines use
    // it). Fails with AppError.
    static QCoro::Task<QString> _fileDigest(QString path);

    static QCoro::Task<bool> _installationReady();
    static QCoro::Task<std::optional<EngineRelease>> _fetchLatestRelease();
    static EngineRelease _pinnedRelease();
    static QString _temporaryArchivePath(const QString &version);
    static QCoro::Task<> _download(EngineRelease release, QString archivePath,
                                   EngineProgressCallback onProgress);
    static QCoro::Task<> _verifyArchive(QString archivePath, EngineRelease release);
    static QCoro::Task<bool> _extract(QString archivePath);
};
