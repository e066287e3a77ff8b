#pragma once

#include "core/vpn/engine_release.h"
#include "core/vpn/singbox_progress.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The proxy engine's file: "<LOCALAPPDATA>/ZelmoVPN/xray/xray.exe" with WinTun and its digest
// file, a shipped copy, or the release archive downloaded and verified (EnginePreparation).
class XrayBinaryManager {
public:
    XrayBinaryManager() = delete;

    // The path of the engine file to run. Progress calls are skipped without a callback. Fails with
    // SingboxDownloadException, or passes on an I/O error of the readiness test.
    static QCoro::Task<QString> ensureBinary(EngineProgressCallback onProgress = nullptr);

    static QString installDir();
    static QString exePath();
    static QString _digestPath();

    static QCoro::Task<bool> _installationReady();
    static QCoro::Task<std::optional<EngineRelease>> _fetchLatestRelease();
    static EngineRelease _pinnedRelease();
    static QString _temporaryArchivePath(const QString &version);
    static QCoro::Task<> _download(EngineRelease release, QString archivePath,
                                   EngineProgressCallback onProgress = nullptr);
    static QCoro::Task<> _verifyArchive(QString archivePath, EngineRelease release);
    static QCoro::Task<bool> _extract(QString archivePath);
};
