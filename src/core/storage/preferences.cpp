/*
 * Keeps the settings as one JSON object in a file and gives typed access to them. A getter waits
 * for its turn in a queue, reads the whole file afresh and picks out its keys. A setter passes a
 * change to _update, which reads the object, applies the change and writes the whole object back,
 * so unrelated keys survive. File work runs in the background, and only the path is cached between
 * calls. A file that exists but cannot be read looks empty to getters, whereas setters fail and
 * leave it alone.
 */
#include "core/storage/preferences.h"

#include "core/common/atomic_file.h"

#include "core/common/app_error.h"
#include "core/common/async_mutex.h"
#include "core/common/background.h"
#include "core/common/timed_waiter.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// These are the key names inside the stored file. After a rename, a value saved under the old name
// would read as absent.
const char *const kTheme = "theme";
const char *const kAccentTheme = "accentTheme";
const char *const kLocale = "locale";
const char *const kKillSwitch = "killSwitch";
const char *const kAdBlockEnabled = "adBlockEnabled";
const char *const kAdBlockVersion = "adBlockVersion";
const char *const kAdBlockDomains = "adBlockDomains";
const char *const kNotificationsEnabled = "notificationsEnabled";
const char *const kFavoriteServerIds = "favoriteServerIds";
const char *const kLastPingCheckAt = "lastPingCheckAt";
const char *const kLastServicesUpdateAt = "lastServicesUpdateAt";
const char *const kPreciseLocationLat = "preciseLocationLat";
const char *const kPreciseLocationLng = "preciseLocationLng";
const char *const kPreciseLocationSavedAt = "preciseLocationSavedAt";
const char *const kRememberedEmail = "rememberedEmail";
const char *const kSplitTunnelMode = "splitTunnelMode";
const char *const kExcludedApps = "excludedApps";
const char *const kForceVpnHosts = "forceVpnHosts";
const char *const kBypassHosts = "bypassHosts";

// How long a setter waits before reading a file a second time when the first read failed
// (another program holding it, a passing I/O error).
constexpr std::chrono::milliseconds kUnreadableRetryDelay{100};

// Every read and every read-modify-write of the file takes its turn here.
AsyncMutex &fileQueue() {
    static AsyncMutex queue;
    return queue;
}

// The file's path, made on first use and kept for the rest of the process.
std::optional<QString> &cachedFilePath() {
    static std::optional<QString> path;
    return path;
}

// A key that holds null counts as absent. The result points into the given object, so that object
// must outlive it.
const Json *member(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A list key: an array of texts, or an empty list for anything that is not an array. An element
// that is not a text is a type error.
QStringList stringList(const Json &object, const char *key) {
    const Json *value = member(object, key);
    QStringList items;
    if (value == nullptr || !value->is_array())
        return items;
    for (const Json &element : *value) {
        if (!element.is_string())
            throw TypeError(QStringLiteral("Expected texts in \"%1\", found %2")
                                .arg(QLatin1String(key), QLatin1String(element.type_name())));
        items.append(json::fromStd(element.get<std::string>()));
    }
    return items;
}

// Reads one stored server id, cutting off a fraction: 7.9 gives 7 and -7.9 gives -7. A value that
// is not a number or does not fit qint64 throws instead of being clamped, since a clamped id would
// be a different id.
qint64 truncatedId(const Json &element) {
    // is_number_integer() is true for unsigned numbers as well, so those are kept out here and
    // range-checked below.
    if (element.is_number_integer() && !element.is_number_unsigned())
        return element.get<qint64>();
    if (element.is_number_unsigned()) {
        const auto value = element.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(value);
    } else if (element.is_number_float()) {
        const double value = std::trunc(element.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (std::isfinite(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
            return static_cast<qint64>(value);
    }
    throw TypeError(QStringLiteral("Expected server ids in \"%1\", found %2")
                        .arg(QLatin1String(kFavoriteServerIds), QLatin1String(element.type_name())));
}

// Keeps the first occurrence of each id in its place: 3, 5, 3 becomes 3, 5. contains() scans the
// result for every id, so the cost grows with the square of the length.
QList<qint64> distinct(const QList<qint64> &ids) {
    QList<qint64> result;
    for (qint64 id : ids) {
        if (!result.contains(id))
            result.append(id);
    }
    return result;
}

// A value of another type, even a number written as a text, reads as absent and raises no error.
std::optional<double> number(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

// UTC keeps the stored instant unambiguous when the machine's time zone changes later.
QString utcText(const DateTime &value) {
    return value.toUtc().toIso8601String();
}

// The outcome of one read. An empty object alone does not tell a missing or malformed file from an
// unreadable one; the flag marks the last case, in which writing is refused.
struct FileState {
    Json object = Json::object();
    // The file exists but could not be read; its contents are unknown and must not be replaced.
    bool unreadable = false;
    // Set only together with the flag; _update puts it into its error message.
    QString error;
};

// Reports a failed read in the state and leaves the reaction to the caller: _read ignores the
// flag, _update tries again and then gives up.
FileState readPreferencesFile(const QString &path) {
    FileState state;
    // A missing file is a normal, readable empty state, which lets the first setter create the
    // file.
    if (!QFileInfo::exists(path))
        return state;
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // readAll() can return part of the data when reading fails, so the error is checked
    // afterwards. Otherwise the cut-off text would count as malformed, thus empty, and the next
    // setter would overwrite the file.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        state.unreadable = true;
        state.error = file.errorString();
        return state;
    }
    // Malformed text, text nested too deeply or a top-level value that is not an object counts as
    // empty.
    if (!json::withinDepth(data))
        return state;
    // The last argument turns parse exceptions off; malformed text then gives a discarded value,
    // which is not an object.
    Json parsed = Json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (parsed.is_object())
        state.object = std::move(parsed);
    return state;
}

void writePreferencesFile(const QString &path, const QByteArray &text) {
    // The path is cached for the whole process, so its folder may have been removed in the
    // meantime. mkpath() also succeeds when the folder is still there.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
    // Written beside the file and renamed over it, so a crash never leaves half a file behind.
    atomicFile::write(path, text);
}

// Reads the file whose path the given look-up yields.
//
// Throughout this file an asynchronous call is made in a statement of its own and then awaited:
// GCC 12 can destroy a temporary argument twice when the call sits inside a co_await expression.
QCoro::Task<FileState> readState(QCoro::Task<QString> (*getFile)()) {
    QString path;
    try {
        path = co_await getFile();
    } catch (const std::exception &) {
        // No folder means no file: every getter yields its default.
        co_return FileState{};
    }
    auto work = [path] { return readPreferencesFile(path); };
    QCoro::Task<FileState> reading = runInBackground(std::move(work));
    co_return co_await reading;
}

} // namespace

#ifndef ZELMO_PRODUCTION
// Makes the next access ask AppPaths for the folder again, so a test can change the environment in
// between.
void Preferences::forgetFileForTesting() {
    cachedFilePath().reset();
}
#endif

QCoro::Task<QString> Preferences::_getFile() {
    std::optional<QString> &path = cachedFilePath();
    if (!path) {
        // If this throws, the cache stays empty and the next call tries again. The reference taken
        // above remains valid across the suspension because it refers to a static.
        const QDir folder = co_await AppPaths::appDataDir();
        path = folder.filePath(QStringLiteral("prefs.json"));
    }
    // A copy on purpose: this QCoro version moves from a non-const lvalue given to co_return.
    co_return QString(*path);
}

// Hands getters the object alone and drops the unreadable flag, which is why they fall back to
// their defaults. The guard holds the turn until the read is over.
QCoro::Task<Json> Preferences::_read() {
    const AsyncMutex::Guard turn = co_await fileQueue().lock();
    FileState state = co_await readState(&Preferences::_getFile);
    co_return std::move(state.object);
}

// Takes no turn in the queue itself. The caller must hold one, as _update does, or a read could
// overlap the write.
QCoro::Task<void> Preferences::_write(Json object) {
    // A folder that cannot be had raises its exception here and so reaches the setter's caller,
    // although readState takes the same failure for a missing file.
    const QString path = co_await _getFile();
    const QByteArray text = json::compactUtf8(object);
    auto work = [path, text] { writePreferencesFile(path, text); };
    QCoro::Task<void> writing = runInBackground(std::move(work));
    co_await writing;
}

QCoro::Task<void> Preferences::_update(std::function<void(Json &)> change) {
    // One turn covers reading, changing and writing. With separate turns, setTheme and setLocale
    // could both read the same object, and the later write would undo the earlier change.
    const AsyncMutex::Guard turn = co_await fileQueue().lock();
    FileState state = co_await readState(&Preferences::_getFile);
    if (state.unreadable) {
        // The turn is kept during the pause, so getters and other setters wait as well.
        co_await TimedWaiter::sleep(kUnreadableRetryDelay);
        state = co_await readState(&Preferences::_getFile);
    }
    // Writing now would replace every other setting with its default.
    if (state.unreadable)
        throw AppError(
            QStringLiteral("Cannot read the preferences, so they were left unchanged: %1").arg(state.error));
    // The change may throw to reject its input. Nothing has been written at this point, so the
    // file stays as it was.
    change(state.object);
    QCoro::Task<void> writing = _write(std::move(state.object));
    co_await writing;
}

// A stamp that is not a text, such as a number, acts like one that was never stored.
std::optional<DateTime> Preferences::_dateTime(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    return DateTime::parse(json::fromStd(value.get<std::string>()));
}

// Text settings.

QCoro::Task<QString> Preferences::getTheme() {
    const Json object = co_await _read();
    co_return json::optionalString(object, kTheme).value_or(QStringLiteral("dark"));
}

QCoro::Task<void> Preferences::setTheme(QString value) {
    // The setters return the task of _update and are not coroutines themselves. The lambda
    // therefore has to own a copy of the value: a reference to the parameter would dangle once
    // this function returns.
    return _update([value](Json &object) { object[kTheme] = json::toStd(value); });
}

QCoro::Task<QString> Preferences::getAccentTheme() {
    const Json object = co_await _read();
    co_return json::optionalString(object, kAccentTheme).value_or(QStringLiteral("ruby"));
}

QCoro::Task<void> Preferences::setAccentTheme(QString value) {
    return _update([value](Json &object) { object[kAccentTheme] = json::toStd(value); });
}

QCoro::Task<QString> Preferences::getLocale() {
    const Json object = co_await _read();
    co_return json::optionalString(object, kLocale).value_or(QStringLiteral("en"));
}

QCoro::Task<void> Preferences::setLocale(QString value) {
    return _update([value](Json &object) { object[kLocale] = json::toStd(value); });
}

QCoro::Task<QString> Preferences::getAdBlockVersion() {
    const Json object = co_await _read();
    co_return json::optionalString(object, kAdBlockVersion).value_or(QString());
}

QCoro::Task<void> Preferences::setAdBlockVersion(QString value) {
    return _update([value](Json &object) { object[kAdBlockVersion] = json::toStd(value); });
}

// Switches.

QCoro::Task<bool> Preferences::getKillSwitch() {
    const Json object = co_await _read();
    co_return json::optionalBool(object, kKillSwitch).value_or(false);
}

QCoro::Task<void> Preferences::setKillSwitch(bool value) {
    return _update([value](Json &object) { object[kKillSwitch] = value; });
}

QCoro::Task<bool> Preferences::getAdBlockEnabled() {
    const Json object = co_await _read();
    co_return json::optionalBool(object, kAdBlockEnabled).value_or(false);
}

QCoro::Task<void> Preferences::setAdBlockEnabled(bool value) {
    return _update([value](Json &object) { object[kAdBlockEnabled] = value; });
}

QCoro::Task<bool> Preferences::getNotificationsEnabled() {
    const Json object = co_await _read();
    // On until the user turns it off, unlike the two switches above.
    co_return json::optionalBool(object, kNotificationsEnabled).value_or(true);
}

QCoro::Task<void> Preferences::setNotificationsEnabled(bool value) {
    return _update([value](Json &object) { object[kNotificationsEnabled] = value; });
}

// Lists.

QCoro::Task<QStringList> Preferences::getAdBlockDomains() {
    const Json object = co_await _read();
    co_return stringList(object, kAdBlockDomains);
}

QCoro::Task<void> Preferences::setAdBlockDomains(QStringList value) {
    return _update([value](Json &object) { object[kAdBlockDomains] = json::stringArray(value); });
}

QCoro::Task<QList<qint64>> Preferences::getFavoriteServerIds() {
    const Json object = co_await _read();
    QList<qint64> ids;
    const Json *value = member(object, kFavoriteServerIds);
    if (value == nullptr || !value->is_array())
        co_return ids;
    for (const Json &element : *value) {
        // One element that is not a valid id fails the whole read with a TypeError; it is not
        // skipped.
        const qint64 id = truncatedId(element);
        // Compared after truncation, so 7 and 7.9 in the file give a single 7. The setter removes
        // duplicates too, but the file may hold a list it did not write.
        if (!ids.contains(id))
            ids.append(id);
    }
    co_return ids;
}

QCoro::Task<void> Preferences::setFavoriteServerIds(QList<qint64> ids) {
    return _update([ids = distinct(ids)](Json &object) {
        // The new array replaces the stored list as a whole. No ids are stored as an empty array,
        // which reads back as an empty list.
        Json array = Json::array();
        for (qint64 id : ids)
            array.push_back(id);
        object[kFavoriteServerIds] = std::move(array);
    });
}

// Time stamps.

QCoro::Task<std::optional<DateTime>> Preferences::getLastPingCheckAt() {
    const Json object = co_await _read();
    const Json *value = member(object, kLastPingCheckAt);
    // The stamp has no default: none tells the caller that no usable time is stored.
    co_return value ? _dateTime(*value) : std::nullopt;
}

QCoro::Task<void> Preferences::setLastPingCheckAt(DateTime value) {
    return _update([text = utcText(value)](Json &object) { object[kLastPingCheckAt] = json::toStd(text); });
}

QCoro::Task<std::optional<DateTime>> Preferences::getLastServicesUpdateAt() {
    const Json object = co_await _read();
    const Json *value = member(object, kLastServicesUpdateAt);
    co_return value ? _dateTime(*value) : std::nullopt;
}

QCoro::Task<void> Preferences::setLastServicesUpdateAt(DateTime value) {
    return _update(
        [text = utcText(value)](Json &object) { object[kLastServicesUpdateAt] = json::toStd(text); });
}

// Saved position.

QCoro::Task<std::optional<Preferences::PreciseLocation>> Preferences::getPreciseLocation() {
    // The three keys come from one read, so the coordinates and their time belong to the same
    // state of the file.
    const Json object = co_await _read();
    const std::optional<double> latitude = number(object, kPreciseLocationLat);
    const std::optional<double> longitude = number(object, kPreciseLocationLng);
    const Json *savedAtValue = member(object, kPreciseLocationSavedAt);
    const std::optional<DateTime> savedAt = savedAtValue ? _dateTime(*savedAtValue) : std::nullopt;
    // The parts count only together; coordinates without a readable time give no position.
    if (!latitude || !longitude || !savedAt)
        co_return std::nullopt;
    co_return PreciseLocation{*latitude, *longitude, *savedAt};
}

QCoro::Task<void> Preferences::setPreciseLocation(double latitude, double longitude) {
    return _update([latitude, longitude](Json &object) {
        // JSON has no form for these; storing them would silently turn into null.
        if (!std::isfinite(latitude) || !std::isfinite(longitude))
            throw AppError(QStringLiteral("A position needs finite coordinates"));
        // Reached only when both coordinates are finite, so the three keys change together or not
        // at all.
        object[kPreciseLocationLat] = latitude;
        object[kPreciseLocationLng] = longitude;
        // Taken when the change runs, after any wait for the queue, and not when the setter was
        // called.
        object[kPreciseLocationSavedAt] = json::toStd(utcText(DateTime::now()));
    });
}

QCoro::Task<void> Preferences::clearPreciseLocation() {
    // Erasing an absent key does nothing, so clearing twice is allowed; the file is written again
    // all the same.
    return _update([](Json &object) {
        object.erase(kPreciseLocationLat);
        object.erase(kPreciseLocationLng);
        object.erase(kPreciseLocationSavedAt);
    });
}

// Sign-in.

QCoro::Task<std::optional<QString>> Preferences::getRememberedEmail() {
    const Json object = co_await _read();
    co_return json::optionalString(object, kRememberedEmail);
}

QCoro::Task<void> Preferences::setRememberedEmail(std::optional<QString> value) {
    return _update([value](Json &object) {
        // None and an empty text both remove the key, so the getter gives none afterwards, not an
        // empty text.
        if (value && !value->isEmpty())
            object[kRememberedEmail] = json::toStd(*value);
        else
            object.erase(kRememberedEmail);
    });
}

// Split tunnelling.

QCoro::Task<SplitTunnelConfig> Preferences::getSplitTunnel() {
    const Json object = co_await _read();
    const auto stored = object.find(kSplitTunnelMode);
    std::optional<QString> mode;
    // A mode that is not a text is passed on as absent, which fromStorage turns into
    // bypassSelected.
    if (stored != object.end() && stored->is_string())
        mode = json::fromStd(stored->get<std::string>());
    // The last three arguments are all lists of texts, so swapping the forced and the bypassed
    // hosts would compile and silently reverse their meaning.
    co_return SplitTunnelConfig(SplitTunnelMode::fromStorage(mode), stringList(object, kExcludedApps),
                                stringList(object, kForceVpnHosts), stringList(object, kBypassHosts));
}

QCoro::Task<void> Preferences::setSplitTunnel(SplitTunnelConfig config) {
    // The four keys go into one change, so no getter sees the applications of one configuration
    // with the mode of another.
    return _update([config](Json &object) {
        object[kExcludedApps] = json::stringArray(config.apps());
        object[kSplitTunnelMode] = json::toStd(config.mode().name());
        object[kForceVpnHosts] = json::stringArray(config.forceVpnHosts());
        object[kBypassHosts] = json::stringArray(config.bypassHosts());
    });
}
