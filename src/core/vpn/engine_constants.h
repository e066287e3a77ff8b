#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Everything in which preparing Xray differs from preparing sing-box; the procedure itself is
// EnginePreparation's, shared by both.
struct EngineConstants {
    enum class Selection {
        // Every file entry whose last path part, lower-cased, is one of `extractedNames`, written
        // under that lower-cased name; a later entry of the same name wins.
        byLastPathPart,
        // The first file entry whose lower-cased name ends in the only name of `extractedNames`,
        // written under that name.
        firstEndingWith,
    };

    QString key;            // names the preparation in flight and the temporary archive
    QString folderName;     // under "<LOCALAPPDATA>/ZelmoVPN"
    QString exeName;        // the engine file in that folder
    QString digestName;     // its SHA-256 digest file
    QStringList companions; // further files the readiness test requires, between engine and digest
    QString releaseApiPath; // on ServiceHosts::releaseApiUrl()
    // The archive's asset name; "%1" stands for the release's version.
    QString assetNamePattern;
    QString pinnedVersion;
    QString pinnedArchivePath; // on ServiceHosts::releaseDownloadUrl()
    QString pinnedSha256;
    qint64 pinnedSize = 0;
    QString archivePrefix; // in the system temporary folder, before the version and ".zip"
    Selection selection = Selection::byLastPathPart;
    QStringList extractedNames;

    // Failure texts. The status and size texts take "%1" (the status, the expected size) and
    // "%2" (the actual size) where they show them.
    QString statusFailure;
    QString sizeFailure;
    QString digestFailure;
    std::optional<QString> nothingExtractedFailure;
    QString notReadyFailure;

    static const EngineConstants &xray();
    static const EngineConstants &singbox();
};
