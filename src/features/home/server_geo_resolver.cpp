/*
 * Turns a host name into coordinates through a DNS lookup followed by HTTP requests, and remembers
 * what it accepted. A request first looks in the cache, then joins a pending lookup for the same
 * host and code, and only then starts a new one, which runs detached and reports through a
 * promise. The cache is keyed by host alone and the pending table by host and code, both in
 * normalised form. The coroutines share the state by pointer and turn the failures they meet into
 * an empty result.
 */
#include "features/home/server_geo_resolver.h"

#include "core/api/service_hosts.h"
#include "core/common/await_future.h"
#include "core/common/detached_task.h"
#include "core/common/http_client.h"
#include "core/common/json.h"
#include "core/models/server.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QStringDecoder>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Limits only the connecting phase of one request; the services are tried in turn, so each gets
// its own four seconds.
constexpr std::chrono::milliseconds kConnectTimeout = 4s;

QString normalised(const QString &text) {
    return text.trimmed().toLower();
}

// The first key of `keys` the object holds with a value that is not null.
const Json *firstPresent(const Json &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const auto found = object.find(key);
        // A null counts as absent, so {"lat": null, "latitude": 52.5} still yields 52.5.
        if (found != object.end() && !found->is_null())
            return &*found;
    }
    return nullptr;
}

} // namespace

ServerGeoResolver::ServerGeoResolver() : _state(std::make_shared<State>()) {}

bool ServerGeoResolver::isCached(const QString &host) const {
    return _state->cache.contains(normalised(host));
}

// A cached host whose service named no country gives an empty string, not nullopt; nullopt means
// the host is not cached.
std::optional<QString> ServerGeoResolver::cachedCountryCode(const QString &host) const {
    const auto found = _state->cache.constFind(normalised(host));
    if (found == _state->cache.constEnd())
        return std::nullopt;
    return found->countryCode;
}

// Rejects only a real contradiction: a missing or empty expectation, the code "xx" or an answer
// without a country all pass. "DE" against "de" passes too, while "fr" against "de" does not.
bool ServerGeoResolver::_countryMatches(const QString &found, const std::optional<QString> &expected) {
    if (!expected || expected->isEmpty())
        return true;
    const QString wanted = expected->toLower();
    if (wanted == QStringLiteral("xx") || found.isEmpty())
        return true;
    return found.toLower() == wanted;
}

// Decides by the first two numbers of a dotted address. IPv6 text fails either the count of four
// parts or the number parsing.
bool ServerGeoResolver::_isPublicIpv4(const QString &text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    bool firstOk = false;
    bool secondOk = false;
    const int first = parts[0].toInt(&firstOk);
    const int second = parts[1].toInt(&secondOk);
    if (!firstOk || !secondOk)
        return false;
    if (first == 0 || first == 10 || first == 127)
        return false;
    if (first == 192 && second == 168)
        return false;
    if (first == 172 && second >= 16 && second <= 31)
        return false;
    return true;
}

QList<QString> ServerGeoResolver::_urlsFor(const QString &ipv4) {
    return {ServiceHosts::geoIpWhoIsUrl() + QLatin1Char('/') + ipv4,
            ServiceHosts::geoGeoJsUrl() + QStringLiteral("/v1/ip/geo/") + ipv4 + QStringLiteral(".json"),
            ServiceHosts::geoIpApiUrl() + QLatin1Char('/') + ipv4 + QStringLiteral("/json/")};
}

// Reads the differing formats of the services with one set of rules: both coordinates are
// required, city and country are optional.
std::optional<ServerGeo> ServerGeoResolver::_parseAnswer(const QByteArray &body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    // The decoding takes place when its result becomes a QString, so the error state is meaningful
    // only after that line. Malformed UTF-8 discards the whole answer.
    if (decoder.hasError())
        return std::nullopt;
    try {
        const Json answer = json::parse(text);
        if (!answer.is_object())
            return std::nullopt;
        // A service can report a failure inside a successful HTTP response; only an explicit
        // boolean false counts as one.
        const auto success = answer.find("success");
        if (success != answer.end() && success->is_boolean() && !success->get<bool>())
            return std::nullopt;
        const Json *latValue = firstPresent(answer, {"lat", "latitude"});
        const Json *lonValue = firstPresent(answer, {"lon", "longitude", "lng"});
        const std::optional<double> lat = latValue ? Server::_optionalDouble(*latValue) : std::nullopt;
        const std::optional<double> lon = lonValue ? Server::_optionalDouble(*lonValue) : std::nullopt;
        if (!lat || !lon)
            return std::nullopt;
        ServerGeo geo{.lat = *lat, .lon = *lon, .city = {}, .countryCode = {}};
        if (const Json *city = firstPresent(answer, {"city"})) {
            // A city of the wrong type discards the answer, whereas a missing or null city just
            // leaves the field empty.
            if (!city->is_string())
                return std::nullopt;
            geo.city = json::fromStd(city->get<std::string>()).trimmed();
        }
        if (const Json *code = firstPresent(answer, {"country_code", "countryCode", "country_code3"})) {
            if (!code->is_string())
                return std::nullopt;
            const QString value = normalised(json::fromStd(code->get<std::string>()));
            // A longer code such as "deu" is dropped and the field stays empty, which
            // _countryMatches then accepts for any expected country.
            if (value.size() == 2)
                geo.countryCode = value;
        }
        return geo;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<ServerGeo>> ServerGeoResolver::_tryGeo(QString url) {
    HttpRequest request;
    request.url = QUrl(url);
    request.connectTimeout = kConnectTimeout;
    HttpResponse response;
    try {
        // A fresh connection per call, closed when the exchange ends.
        auto sending = HttpClient::send(std::move(request));
        response = co_await std::move(sending);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (response.status < 200 || response.status > 299)
        co_return std::nullopt;
    co_return _parseAnswer(response.body);
}

// Asks one service at a time and stops at the first usable answer. The country is not compared
// here but afterwards, in _lookup.
QCoro::Task<std::optional<ServerGeo>> ServerGeoResolver::_geoForIp(QString ipv4) {
    for (const QString &url : _urlsFor(ipv4)) {
        auto trying = _tryGeo(url);
        std::optional<ServerGeo> geo = co_await std::move(trying);
        if (geo)
            co_return geo;
    }
    co_return std::nullopt;
}

// Wraps the callback of QHostInfo in a future so that the coroutine can await it. The callback
// shares ownership of the promise, which therefore lives until the lookup reports.
QCoro::Task<std::optional<QString>> ServerGeoResolver::_firstPublicIpv4(QString host) {
    auto promise = std::make_shared<QPromise<QHostInfo>>();
    QFuture<QHostInfo> future = promise->future();
    promise->start();
    // Belongs to this one lookup and not to the resolver, so the callback still arrives when the
    // resolver is gone; the callback deletes it.
    auto *context = new QObject();
    QHostInfo::lookupHost(host, context, [promise, context](const QHostInfo &info) {
        promise->addResult(info);
        promise->finish();
        context->deleteLater();
    });
    const QHostInfo info = co_await Await::future(future);
    if (info.error() != QHostInfo::NoError)
        co_return std::nullopt;
    for (const QHostAddress &address : info.addresses()) {
        const QString text = address.toString();
        if (_isPublicIpv4(text))
            co_return text;
    }
    co_return std::nullopt;
}

// Runs detached, so it takes its arguments by value and holds the state itself. Exceptions from
// the resolving and locating steps are caught, so that the promise is still finished and the
// waiting callers resume.
QCoro::Task<> ServerGeoResolver::_lookup(std::shared_ptr<State> state, QString key, QString host,
                                         std::optional<QString> expected,
                                         std::shared_ptr<QPromise<std::optional<ServerGeo>>> promise) {
    std::optional<ServerGeo> result;
    try {
        auto resolving = _firstPublicIpv4(host);
        const std::optional<QString> address = co_await std::move(resolving);
        if (address) {
            auto locating = _geoForIp(*address);
            const std::optional<ServerGeo> geo = co_await std::move(locating);
            if (geo && _countryMatches(geo->countryCode, expected)) {
                // Stored without the expected code, which is why _resolveIn compares the country
                // again on a cache hit.
                state->cache.insert(host, *geo);
                result = geo;
            }
        }
    } catch (const std::exception &) {
        result.reset();
    }
    // Gone before the answer is handed on, so that a host that failed is tried afresh next time.
    state->pending.remove(key);
    promise->addResult(result);
    promise->finish();
}

// An ordinary function, not a coroutine: the task it returns holds the state and never refers to
// the resolver.
QCoro::Task<std::optional<ServerGeo>> ServerGeoResolver::resolve(QString host,
                                                                 std::optional<QString> expectedCountryCode) {
    return _resolveIn(_state, std::move(host), std::move(expectedCountryCode));
}

QCoro::Task<std::optional<ServerGeo>>
ServerGeoResolver::_resolveIn(std::shared_ptr<State> state, QString host,
                              std::optional<QString> expectedCountryCode) {
    host = normalised(host);
    if (host.isEmpty())
        co_return std::nullopt;
    if (const auto cached = state->cache.constFind(host); cached != state->cache.constEnd()) {
        // A cached host is not looked up again for another country: with "de" cached, a request
        // expecting "fr" gets nothing.
        if (_countryMatches(cached->countryCode, expectedCountryCode))
            co_return *cached;
        co_return std::nullopt;
    }
    // The code is part of the key because the outcome depends on it. A missing and an empty code
    // give the same key, the host followed by a bar.
    const QString key =
        host + QLatin1Char('|') + (expectedCountryCode ? expectedCountryCode->toLower() : QString());
    QFuture<std::optional<ServerGeo>> future = state->pending.value(key);
    if (!state->pending.contains(key)) {
        auto promise = std::make_shared<QPromise<std::optional<ServerGeo>>>();
        future = promise->future();
        promise->start();
        // Entered before the lookup starts, because the lookup removes the entry when it ends;
        // entered later, a finished lookup could stay listed as pending.
        state->pending.insert(key, future);
        detached::start(_lookup(state, key, host, expectedCountryCode, promise));
    }
    const std::optional<ServerGeo> result = co_await Await::future(future);
    co_return result;
}

QCoro::Task<> ServerGeoResolver::resolveMany(HostCodes hosts) {
    // The batches go on with the state alone: the resolver may be gone before they end.
    const std::shared_ptr<State> state = _state;
    HostCodes wanted;
    for (const auto &[host, code] : hosts) {
        const QString name = normalised(host);
        if (name.isEmpty() || state->cache.contains(name))
            continue;
        wanted.append({name, normalised(code)});
    }
    for (qsizetype start = 0; start < wanted.size(); start += batchSize) {
        // Calling _resolveIn already starts a lookup, so the batch runs side by side and the loop
        // below merely waits for all of it. Ten hosts go as four, four and two, each batch
        // starting once the slowest of the previous one is done.
        std::vector<QCoro::Task<std::optional<ServerGeo>>> batch;
        for (qsizetype i = start; i < std::min(start + batchSize, wanted.size()); ++i) {
            const auto &[host, code] = wanted[i];
            batch.push_back(
                _resolveIn(state, host, code.isEmpty() ? std::nullopt : std::optional<QString>(code)));
        }
        for (auto &lookup : batch)
            co_await std::move(lookup);
    }
}
