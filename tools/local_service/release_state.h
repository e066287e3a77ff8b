#pragma once

#include "core/common/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The engines' public release host: the release API's latest-release records and the archives
// of the download host (this one service plays both hosts). Nothing is published at first: the
// API answers 404 and every archive path 404.
//
//     ReleaseState &releases = service.releases();
//     releases.publishRelease(ReleaseState::kXrayRepository, "v26.4.1", "Xray-windows-64.zip", zip);
//     releases.latestRecord(ReleaseState::kXrayRepository)["assets"][0].erase("digest");
class ReleaseState {
public:
    enum class Delivery {
        whole,               // Content-Length, the body at once
        withoutLength,       // no Content-Length: the body ends when the connection closes
        piecesWithLength,    // Content-Length, the body in small pieces as the client reads
        piecesWithoutLength, // no Content-Length, the body in small pieces
        brokenHalfway,       // Content-Length of the whole, half the body, then the connection closes
        endless,             // no Content-Length, the bytes over and over, never ending
    };

    static constexpr qsizetype kPieceBytes = 4 * 1024;

    static constexpr QLatin1String kXrayRepository{"XTLS/Xray-core"};
    static constexpr QLatin1String kSingboxRepository{"SagerNet/sing-box"};

    struct Archive {
        QByteArray bytes;
        Delivery delivery = Delivery::whole;
    };

    // Serves the archive at "/<repository>/releases/download/<tag>/<assetName>" and makes the
    // repository's latest record that release, with the archive as its one asset (true size,
    // "sha256:" digest). Gives the archive's path.
    QString publishRelease(const QString &repository, const QString &tag, const QString &assetName,
                           const QByteArray &archive, Delivery delivery = Delivery::whole);
    // Serves bytes at a download path (the client's pinned path, for instance); no record changes.
    void publishArchive(const QString &path, const QByteArray &bytes, Delivery delivery = Delivery::whole);
    void setDelivery(const QString &path, Delivery delivery);
    const Archive *archive(const QString &path) const;

    // What the API answers for the repository; null (the default) answers 404. A
    // "browser_download_url" that begins with "/" is answered as an address on this service.
    Json &latestRecord(const QString &repository);

    static QString downloadPath(const QString &repository, const QString &tag, const QString &assetName);
    static QString sha256Hex(const QByteArray &bytes);

private:
    QHash<QString, Json> _latest;
    QHash<QString, Archive> _archives;
};
