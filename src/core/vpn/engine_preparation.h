#pragma once

#include "core/vpn/engine_constants.h"
#include "core/vpn/engine_release.h"
#include "core/vpn/singbox_progress.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Makes an engine file available and verified, the same way for both engines (their differences
// are the EngineConstants): an installed copy that matches its digest file, else a copy shipped
// beside the executable, else the release archive downloaded, verified, extracted and given a new
// digest file.
//
// Nothing is cached between calls, but calls for the same engine that overlap share one
// preparation and all get its result.
class EnginePreparation {
public:
    EnginePreparation() = delete;

    // Fails with SingboxDownloadException, or passes on an I/O error of the readiness test.
    // `constants` must outlive the call (the two tables are static).
    static QCoro::Task<QString> ensureBinary(const EngineConstants &constants,
                                             EngineProgressCallback onProgress);

    // "<LOCALAPPDATA or the system temporary folder>/ZelmoVPN/<folder>".
    static QString installDir(const EngineConstants &constants);
    static QString exePath(const EngineConstants &constants);
    static QString digestPath(const EngineConstants &constants);
    // The copy shipped in the "engines" folder beside the running executable.
    static QString shippedCopyPath(const EngineConstants &constants);
    // The download's place in the system temporary folder.
    static QString temporaryArchivePath(const EngineConstants &constants, const QString &version);
    static EngineRelease pinnedRelease(const EngineConstants &constants);

    // The required files exist, the digest file holds a digest, and the engine file matches it.
    // An unreadable file fails with AppError.
    static QCoro::Task<bool> installationReady(const EngineConstants &constants);
    // The latest release from the release API when it offers a verifiable archive; none otherwise
    // (never a failure).
    static QCoro::Task<std::optional<EngineRelease>> fetchLatestRelease(const EngineConstants &constants);
    // Fails with AppError (the constants' texts for a status or an oversized body) or HttpError.
    static QCoro::Task<> download(const EngineConstants &constants, EngineRelease release,
                                  QString archivePath, EngineProgressCallback onProgress);
    static QCoro::Task<> verifyArchive(const EngineConstants &constants, QString archivePath,
                                       EngineRelease release);
    // Writes the selected entries into installDir(); true when the engine file was among them.
    static QCoro::Task<bool> extract(const EngineConstants &constants, QString archivePath);
    // The file's SHA-256 as 64 lower-case hexadecimal digits, read as a stream. Fails with AppError.
    static QCoro::Task<QString> fileDigest(QString path);

#ifndef ZELMO_PRODUCTION
    // Test-only: where the shipped "engines" folder is instead of beside the executable; empty
    // brings back the real place.
    static void setShippedEnginesDirForTesting(const QString &folder);
#endif

private:
    static QCoro::Task<QString> _prepare(const EngineConstants &constants, EngineProgressCallback report);
    static QCoro::Task<> _writeDigestFile(const EngineConstants &constants);
};
