#pragma once

#include "core/common/json.h"
#include "core/location/location.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Finds where the user is, for the user's dot on the world map: the Windows location service
// first, then the last position it gave if that is recent, then three public IP-geolocation
// services asked at once, whose answers vote. Every source fails silently and hands over to the
// next; the saved reading lives in the preferences.
class UserLocationService {
public:
    UserLocationService() = delete;

    // A saved Windows reading older than this is not used.
    static constexpr std::chrono::seconds cacheAgeLimit{30LL * 24 * 3600};
    // The longest wait for the Windows location script; it is left to end by itself after that.
    static constexpr std::chrono::seconds windowsLocationTimeout{28};
    // The connection limit of each geolocation request (there is no other limit).
    static constexpr std::chrono::seconds serviceConnectTimeout{4};

    // With forceRefresh the saved reading is removed first. A fresh Windows reading is saved
    // (with the time); a failure to save it reaches the caller. None when every source fails.
    static QCoro::Task<std::optional<Location>> detect(bool forceRefresh = false);

    // One run of the location script; none for any failure (PowerShell missing, time-out, a
    // non-zero exit code, output other than two numbers, a position out of range).
    static QCoro::Task<std::optional<Location>> _windowsLocation();
    // The three geolocation services together; the best of the answers that came back.
    static QCoro::Task<std::optional<Location>> _ipConsensus();
    // One service's answer: a JSON object holding the latitude under "lat" or "latitude" and the
    // longitude under "lon", "longitude" or "lng" (the first key present decides). Its source is
    // the address's host name. None for any failure.
    static QCoro::Task<std::optional<Location>> _fetch(QUrl address);
    // A JSON number as a real, a text holding a number as that real, anything else none.
    static std::optional<double> _number(const Json &value);
    // The location closest to all the others (the sum of its latitude and longitude distances to
    // every location of the list); the earlier one of equals. None for an empty list.
    static std::optional<Location> chooseBest(const QList<Location> &locations);

    // The script that asks the Windows location service, as PowerShell receives it.
    static const QString &_windowsLocationScript();

#ifndef ZELMO_PRODUCTION
    // Test seam: wait this long for the location script instead of windowsLocationTimeout; none
    // restores it.
    static void setWindowsLocationTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);
#endif

private:
    static std::optional<double> _parseReal(const QString &text);
    static std::optional<Location> _parseWindowsOutput(const QString &output);

#ifndef ZELMO_PRODUCTION
    static std::optional<std::chrono::milliseconds> _windowsLocationTimeoutForTesting;
#endif
};
