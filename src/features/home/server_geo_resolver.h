#pragma once

#include "features/home/server_geo.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPromise>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Places the host of a server's endpoint on the map: resolves it, takes its first public IPv4
// address and asks up to three IP-geolocation services in turn, accepting an answer only when its
// country agrees with the country the backend gives for the server. Accepted answers are kept for
// the life of the resolver; a host that failed is tried again at its next request. Nothing here
// fails.
class ServerGeoResolver {
public:
    // host → expected country code, in the order they are to be looked up.
    using HostCodes = QList<QPair<QString, QString>>;

    ServerGeoResolver();

    std::optional<QString> cachedCountryCode(const QString &host) const;
    bool isCached(const QString &host) const;

    // None for an empty host, a host that cannot be placed, or a country that disagrees.
    // Concurrent calls for the same host and code share one lookup.
    QCoro::Task<std::optional<ServerGeo>> resolve(QString host, std::optional<QString> expectedCountryCode);
    // Looks up every host not yet cached, four at a time.
    QCoro::Task<> resolveMany(HostCodes hosts);

    static bool _isPublicIpv4(const QString &text);
    static bool _countryMatches(const QString &found, const std::optional<QString> &expected);
    // The three request URLs for an address, in the order they are tried.
    static QList<QString> _urlsFor(const QString &ipv4);
    // One service's answer; none for any failure or an answer without coordinates.
    static QCoro::Task<std::optional<ServerGeo>> _tryGeo(QString url);
    static std::optional<ServerGeo> _parseAnswer(const QByteArray &body);
    static QCoro::Task<std::optional<ServerGeo>> _geoForIp(QString ipv4);

    static constexpr int batchSize = 4;

private:
    // Shared with the lookups still running, so that one finishing after the resolver is gone
    // has somewhere to put its answer.
    struct State {
        QHash<QString, ServerGeo> cache;
        QHash<QString, QFuture<std::optional<ServerGeo>>> pending;
    };

    static QCoro::Task<> _lookup(std::shared_ptr<State> state, QString key, QString host,
                                 std::optional<QString> expected,
                                 std::shared_ptr<QPromise<std::optional<ServerGeo>>> promise);
    static QCoro::Task<std::optional<QString>> _firstPublicIpv4(QString host);
    static QCoro::Task<std::optional<ServerGeo>> _resolveIn(std::shared_ptr<State> state, QString host,
                                                            std::optional<QString> expectedCountryCode);

    std::shared_ptr<State> _state;
};
