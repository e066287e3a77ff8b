#pragma once

#include "core/common/date_time.h"
#include "core/common/json.h"
#include "core/models/split_tunnel_config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Every user setting and the few facts remembered between runs, kept in "prefs.json" in the app
// data folder. Nothing is cached: each getter reads the whole file, each setter reads it, changes
// its keys and writes it back. Operations run one after another in the order they were called,
// so overlapping setters never lose each other's changes.
//
// Getters: a missing, unreadable or malformed file reads as an empty object, so every getter
// then yields its default; a value of the wrong JSON type fails with TypeError (lists excepted:
// a non-array reads as an empty list).
//
// Setters: a write that fails reaches the caller with AppError and leaves the previous file in
// place (the file is replaced atomically). A file that exists but cannot be read is never
// overwritten: the setter tries once more after a short pause and then fails with AppError.
class Preferences {
public:
    struct PreciseLocation {
        double latitude;
        double longitude;
        DateTime savedAt;
    };

    static QCoro::Task<QString> getTheme();
    static QCoro::Task<void> setTheme(QString value);
    static QCoro::Task<QString> getAccentTheme();
    static QCoro::Task<void> setAccentTheme(QString value);
    static QCoro::Task<QString> getLocale();
    static QCoro::Task<void> setLocale(QString value);

    static QCoro::Task<bool> getKillSwitch();
    static QCoro::Task<void> setKillSwitch(bool value);
    static QCoro::Task<bool> getAdBlockEnabled();
    static QCoro::Task<void> setAdBlockEnabled(bool value);
    static QCoro::Task<QString> getAdBlockVersion();
    static QCoro::Task<void> setAdBlockVersion(QString value);
    static QCoro::Task<QStringList> getAdBlockDomains();
    static QCoro::Task<void> setAdBlockDomains(QStringList value);
    static QCoro::Task<bool> getNotificationsEnabled();
    static QCoro::Task<void> setNotificationsEnabled(bool value);

    // A set of server ids in insertion order: distinct values, stored as an array in this order.
    static QCoro::Task<QList<qint64>> getFavoriteServerIds();
    static QCoro::Task<void> setFavoriteServerIds(QList<qint64> ids);

    static QCoro::Task<std::optional<DateTime>> getLastPingCheckAt();
    static QCoro::Task<void> setLastPingCheckAt(DateTime value);
    static QCoro::Task<std::optional<DateTime>> getLastServicesUpdateAt();
    static QCoro::Task<void> setLastServicesUpdateAt(DateTime value);

    static QCoro::Task<std::optional<PreciseLocation>> getPreciseLocation();
    // Stores both numbers and the current time; a latitude or longitude that is not a finite
    // number fails with AppError.
    static QCoro::Task<void> setPreciseLocation(double latitude, double longitude);
    static QCoro::Task<void> clearPreciseLocation();

    static QCoro::Task<std::optional<QString>> getRememberedEmail();
    // None or an empty text removes the key.
    static QCoro::Task<void> setRememberedEmail(std::optional<QString> value);

    // One read of the four split-tunnel keys; a mode other than the text "onlySelected" reads as
    // bypassSelected, a list that is not an array as empty.
    static QCoro::Task<SplitTunnelConfig> getSplitTunnel();
    // Writes "excludedApps", "splitTunnelMode", "forceVpnHosts", "bypassHosts", in that order.
    static QCoro::Task<void> setSplitTunnel(SplitTunnelConfig config);

#ifndef ZELMO_PRODUCTION
    // Test-only: forget the file's path this process has made.
    static void forgetFileForTesting();
#endif

private:
    static QCoro::Task<QString> _getFile();
    static QCoro::Task<Json> _read();
    static QCoro::Task<void> _write(Json object);
    // One read-modify-write turn: read, apply the change, write.
    static QCoro::Task<void> _update(std::function<void(Json &)> change);
    static std::optional<DateTime> _dateTime(const Json &value);
};
