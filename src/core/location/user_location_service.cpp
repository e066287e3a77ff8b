#include "core/location/user_location_service.h"

#include "core/api/service_hosts.h"
#include "core/common/date_time.h"
#include "core/common/http_client.h"
#include "core/storage/preferences.h"
#include "core/system/powershell.h"
#include "core/system/system_programs.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#ifndef ZELMO_PRODUCTION
std::optional<std::chrono::milliseconds> UserLocationService::_windowsLocationTimeoutForTesting;
#endif

QCoro::Task<std::optional<Location>> UserLocationService::detect(bool forceRefresh) {
    if (forceRefresh)
        co_await Preferences::clearPreciseLocation();

    QCoro::Task<std::optional<Location>> windows = _windowsLocation();
    const std::optional<Location> fresh = co_await windows;
    if (fresh) {
        QCoro::Task<void> saving = Preferences::setPreciseLocation(fresh->latitude, fresh->longitude);
        co_await saving;
        co_return Location(*fresh);
    }

    QCoro::Task<std::optional<Preferences::PreciseLocation>> reading = Preferences::getPreciseLocation();
    const std::optional<Preferences::PreciseLocation> saved = co_await reading;
    if (saved) {
        const qint64 ageMicros =
            DateTime::now().microsecondsSinceEpoch() - saved->savedAt.microsecondsSinceEpoch();
        const qint64 limitMicros =
            std::chrono::duration_cast<std::chrono::microseconds>(cacheAgeLimit).count();
        if (ageMicros < limitMicros && Location::isValidPosition(saved->latitude, saved->longitude))
            co_return Location{saved->latitude, saved->longitude, QStringLiteral("windows-cache")};
    }

    QCoro::Task<std::optional<Location>> consensus = _ipConsensus();
    co_return co_await consensus;
}

QCoro::Task<std::optional<Location>> UserLocationService::_windowsLocation() {
    try {
        ProcessOptions options;
#ifndef ZELMO_PRODUCTION
        options.timeout = _windowsLocationTimeoutForTesting.value_or(windowsLocationTimeout);
#else
        options.timeout = windowsLocationTimeout;
#endif
        // Asking for a position can take longer than anyone waits; killing PowerShell in the
        // middle of it gains nothing, so a late script just finishes unheard.
        options.killOnTimeout = false;
        const QString program = SystemPrograms::path(QStringLiteral("powershell.exe"));
        QCoro::Task<ProcessResult> running =
            PowerShell::run(_windowsLocationScript(), std::move(options), program);
        const ProcessResult result = co_await running;
        if (result.crashed || result.exitCode != 0)
            co_return std::nullopt;
        co_return _parseWindowsOutput(result.outputText());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Location>> UserLocationService::_ipConsensus() {
    // All three at once: the slowest one decides how long this takes, not their sum.
    QCoro::Task<std::optional<Location>> first =
        _fetch(QUrl(ServiceHosts::geoIpWhoIsUrl() + QStringLiteral("/")));
    QCoro::Task<std::optional<Location>> second =
        _fetch(QUrl(ServiceHosts::geoIpApiUrl() + QStringLiteral("/json/")));
    QCoro::Task<std::optional<Location>> third =
        _fetch(QUrl(ServiceHosts::geoGeoJsUrl() + QStringLiteral("/v1/ip/geo.json")));

    QList<Location> answers;
    for (QCoro::Task<std::optional<Location>> *task : {&first, &second, &third}) {
        const std::optional<Location> answer = co_await std::move(*task);
        if (answer)
            answers.append(*answer);
    }
    co_return chooseBest(answers);
}

QCoro::Task<std::optional<Location>> UserLocationService::_fetch(QUrl address) {
    try {
        HttpRequest request;
        request.url = address;
        request.connectTimeout = serviceConnectTimeout;
        QCoro::Task<HttpResponse> sending = HttpClient::send(std::move(request));
        const HttpResponse response = co_await sending;
        if (response.status < 200 || response.status > 299)
            co_return std::nullopt;

        // The parser accepts nothing but well-formed UTF-8.
        const Json body = json::parse(response.body);
        if (!body.is_object())
            co_return std::nullopt;
        const auto firstPresent = [&body](std::initializer_list<const char *> keys) -> std::optional<double> {
            for (const char *key : keys) {
                const auto found = body.find(key);
                if (found != body.end() && !found->is_null())
                    return _number(*found);
            }
            return std::nullopt;
        };
        const std::optional<double> latitude = firstPresent({"lat", "latitude"});
        const std::optional<double> longitude = firstPresent({"lon", "longitude", "lng"});
        if (!latitude || !longitude || !Location::isValidPosition(*latitude, *longitude))
            co_return std::nullopt;
        co_return Location{*latitude, *longitude, address.host()};
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

std::optional<double> UserLocationService::_number(const Json &value) {
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return _parseReal(json::fromStd(value.get<std::string>()));
    return std::nullopt;
}

std::optional<Location> UserLocationService::chooseBest(const QList<Location> &locations) {
    if (locations.isEmpty())
        return std::nullopt;
    const auto score = [&locations](const Location &candidate) {
        double sum = 0;
        for (const Location &other : locations)
            sum += std::abs(candidate.latitude - other.latitude) +
                   std::abs(candidate.longitude - other.longitude);
        return sum;
    };
    // The first of the lowest scores: with equal scores the service asked earlier wins.
    qsizetype best = 0;
    double bestScore = score(locations.at(0));
    for (qsizetype i = 1; i < locations.size(); ++i) {
        const double s = score(locations.at(i));
        if (s < bestScore) {
            best = i;
            bestScore = s;
        }
    }
    return locations.at(best);
}

const QString &UserLocationService::_windowsLocationScript() {
    static const QString script =
        QStringList{
            QStringLiteral("Add-Type -AssemblyName System.Device"),
            QStringLiteral("$watcher = New-Object "
                           "System.Device.Location.GeoCoordinateWatcher([System.Device.Location."
                           "GeoPositionAccuracy]::High)"),
            QStringLiteral("$watcher.TryStart($true, [TimeSpan]::FromSeconds(20)) | Out-Null"),
            QStringLiteral("$deadline = [DateTime]::UtcNow.AddSeconds(5)"),
            QStringLiteral("do {"),
            QStringLiteral("  $coordinate = $watcher.Position.Location"),
            QStringLiteral("  if (-not $coordinate.IsUnknown) { break }"),
            QStringLiteral("  Start-Sleep -Milliseconds 500"),
            QStringLiteral("} while ([DateTime]::UtcNow -lt $deadline)"),
            QStringLiteral("if (-not $coordinate.IsUnknown) {"),
            QStringLiteral(
                "  [Console]::Out.Write($coordinate.Latitude.ToString([Globalization.CultureInfo]::"
                "InvariantCulture) + ',' + "
                "$coordinate.Longitude.ToString([Globalization.CultureInfo]::InvariantCulture))"),
            QStringLiteral("}"),
            QStringLiteral("$watcher.Stop()"),
            QString(), // every line ends with a line feed, the last one too
        }
            .join(QLatin1Char('\n'));
    return script;
}

#ifndef ZELMO_PRODUCTION
void UserLocationService::setWindowsLocationTimeoutForTesting(
    std::optional<std::chrono::milliseconds> timeout) {
    _windowsLocationTimeoutForTesting = timeout;
}
#endif

std::optional<double> UserLocationService::_parseReal(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<Location> UserLocationService::_parseWindowsOutput(const QString &output) {
    const QStringList pieces = output.trimmed().split(QLatin1Char(','));
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<double> latitude = _parseReal(pieces.at(0));
    const std::optional<double> longitude = _parseReal(pieces.at(1));
    if (!latitude || !longitude || !Location::isValidPosition(*latitude, *longitude))
        return std::nullopt;
    return Location{*latitude, *longitude, QStringLiteral("windows")};
}
