/*
 * Keeps two separate maps, latest records by repository and archives by download path.
 * publishRelease() writes both with the same path, which is what makes a record's address lead to
 * its archive.
 */
#include "release_state.h"

#include <QCryptographicHash>

QString ReleaseState::publishRelease(const QString &repository, const QString &tag, const QString &assetName,
                                     const QByteArray &archive, Delivery delivery) {
    const QString path = downloadPath(repository, tag, assetName);
    publishArchive(path, archive, delivery);
    // Replaces the whole record, so edits made to an earlier release's record are lost.
    latestRecord(repository) = Json{
        {"tag_name", json::toStd(tag)},
        {"name", json::toStd(tag)},
        {"assets", Json::array({Json{
                       {"name", json::toStd(assetName)},
                       {"content_type", "application/zip"},
                       {"size", archive.size()},
                       {"digest", "sha256:" + json::toStd(sha256Hex(archive))},
                       {"browser_download_url", json::toStd(path)},
                   }})},
    };
    return path;
}

void ReleaseState::publishArchive(const QString &path, const QByteArray &bytes, Delivery delivery) {
    _archives.insert(path, Archive{bytes, delivery});
}

void ReleaseState::setDelivery(const QString &path, Delivery delivery) {
    // An unknown path is ignored; no empty archive appears under it.
    const auto found = _archives.find(path);
    if (found != _archives.end())
        found->delivery = delivery;
}

const ReleaseState::Archive *ReleaseState::archive(const QString &path) const {
    const auto found = _archives.constFind(path);
    // The pointer leads into the map, so use it before the archives change.
    return found == _archives.constEnd() ? nullptr : &*found;
}

Json &ReleaseState::latestRecord(const QString &repository) {
    // An unknown repository gets a null record here, which callers can fill through the reference.
    return _latest[repository];
}

QString ReleaseState::downloadPath(const QString &repository, const QString &tag, const QString &assetName) {
    return QLatin1Char('/') + repository + QStringLiteral("/releases/download/") + tag + QLatin1Char('/') +
           assetName;
}

QString ReleaseState::sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
