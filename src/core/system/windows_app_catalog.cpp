/*
 * Builds the list of Windows applications by running two PowerShell scripts, turning their JSON
 * into entries and merging both lists into one cache. load() is the way in: it answers from the
 * cache while that is young enough, else it awaits the scripts one by one, each going through
 * _runScript() and _parseJsonList(). Repeats are dropped twice, within one script's output by the
 * parser and between the two lists by Cache::insert(), both times by lower-cased path, or by
 * process name where there is no path. The cache, its time stamp and the clock are static, so all
 * callers share them.
 */
#include "core/system/windows_app_catalog.h"

#include "core/common/json.h"
#include "core/system/console_text.h"
#include "core/system/powershell.h"
#include "core/system/process_runner.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <numeric>
#include <vector>

namespace {

// SilentlyContinue keeps the run going past processes whose details cannot be read; having no
// Path, they are then filtered out. -Unique folds the many processes of one program into a single
// name and path pair.
const QString runningProcessesScript = QStringLiteral(
    R"ps($ErrorActionPreference='SilentlyContinue'
Get-Process | Where-Object { $_.Path -and $_.Path -like '*.exe' } | Select-Object @{N='Name';E={$_.ProcessName}}, @{N='Path';E={$_.Path}} -Unique | ConvertTo-Json -Compress)ps");

// Walks the shared and the user's own Start menu folder and resolves each .lnk to its target. A
// shortcut that cannot be read is skipped by the inner try, and one whose target is not an
// existing .exe is left out. Sort-Object keeps one shortcut per target, and since it sorts by
// path, the cut to 250 follows the path and not the name.
const QString startMenuAppsScript = QStringLiteral(
    R"ps($ErrorActionPreference='SilentlyContinue'
$shell = New-Object -ComObject WScript.Shell
$roots = @("$env:ProgramData\Microsoft\Windows\Start Menu\Programs", "$env:APPDATA\Microsoft\Windows\Start Menu\Programs")
$roots | Where-Object { Test-Path -LiteralPath $_ } | ForEach-Object {
  $root = $_
  Get-ChildItem -LiteralPath $root -Recurse -Filter *.lnk | ForEach-Object {
    try {
      $shortcut = $shell.CreateShortcut($_.FullName)
      $target = [string]$shortcut.TargetPath
      if ($target -and $target -like '*.exe' -and (Test-Path -LiteralPath $target)) {
        [PSCustomObject]@{ Name = $_.BaseName; Path = $target }
      }
    } catch {}
  }
} | Sort-Object Path -Unique | Select-Object -First 250 | ConvertTo-Json -Compress)ps");

// System processes nobody routes on purpose, and this client itself (under its earlier name too).
const QStringList excludedProcessNames{
    QStringLiteral("smss.exe"),
    QStringLiteral("csrss.exe"),
    QStringLiteral("wininit.exe"),
    QStringLiteral("services.exe"),
    QStringLiteral("lsass.exe"),
    QStringLiteral("svchost.exe"),
    QStringLiteral("fontdrvhost.exe"),
    QStringLiteral("dwm.exe"),
    QStringLiteral("conhost.exe"),
    QStringLiteral("runtimebroker.exe"),
    QStringLiteral("searchhost.exe"),
    QStringLiteral("startmenuexperiencehost.exe"),
    QStringLiteral("shellexperiencehost.exe"),
    QStringLiteral("textinputhost.exe"),
    QStringLiteral("applicationframehost.exe"),
    QStringLiteral("korvane.exe"),
    QStringLiteral("zelmovpn.exe"),
};

const QString exeSuffix = QStringLiteral(".exe");

// The catalogue scripts also lift the execution policy for their own run, so a restrictive
// machine policy cannot keep modules they load from working.
const QStringList bypassSwitches{QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass")};

// A member in its text form: strings as they are, other values as their JSON text, absent or null
// as empty. The capitalised key wins, as PowerShell writes it.
QString memberText(const Json &item, const char *key, const char *fallbackKey) {
    auto it = item.find(key);
    // A null under the first key counts as absent, so the fallback key still gets its turn.
    if (it == item.end() || it->is_null())
        it = item.find(fallbackKey);
    if (it == item.end() || it->is_null())
        return {};
    if (it->is_string())
        return json::fromStd(it->get<std::string>());
    return json::compact(*it);
}

// The path comes first so that two programs with the same file name in different folders stay two
// entries. Lower case matches Windows, where paths ignore case.
QString entryKey(const WindowsAppEntry &entry) {
    if (entry.path && !entry.path->isEmpty())
        return entry.path->toLower();
    return entry.processName.toLower();
}

// Stable, so entries equal under the order keep the order they had.
template <typename Less> QList<WindowsAppEntry> sorted(const QList<WindowsAppEntry> &entries, Less less) {
    // Positions are sorted instead of entries, so the lower-cased names, worked out once each, can
    // be looked up by the same index. For "Zoom" and "chrome" the order 0, 1 becomes 1, 0.
    std::vector<qsizetype> order(static_cast<size_t>(entries.size()));
    std::iota(order.begin(), order.end(), qsizetype{0});
    QStringList names;
    names.reserve(entries.size());
    for (const WindowsAppEntry &entry : entries)
        names << entry.name.toLower();
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return less(entries.at(a), names.at(a), entries.at(b), names.at(b));
    });
    QList<WindowsAppEntry> result;
    result.reserve(entries.size());
    for (const qsizetype i : order)
        result << entries.at(i);
    return result;
}

QList<WindowsAppEntry> sortedByName(const QList<WindowsAppEntry> &entries) {
    return sorted(entries, [](const WindowsAppEntry &, const QString &a, const WindowsAppEntry &,
                              const QString &b) { return a < b; });
}

QList<WindowsAppEntry> sortedBySourceThenName(const QList<WindowsAppEntry> &entries) {
    return sorted(entries, [](const WindowsAppEntry &a, const QString &aName, const WindowsAppEntry &b,
                              const QString &bName) {
        // The enum value decides first: running is 0 and installed is 1, so a running "zoom" comes
        // before an installed "chrome".
        if (a.source != b.source)
            return static_cast<int>(a.source) < static_cast<int>(b.source);
        return aName < bName;
    });
}

} // namespace

WindowsAppCatalog::Cache WindowsAppCatalog::_cache;
// Unset until the first full load; load() takes an unset time to mean that nothing is cached.
std::optional<WindowsAppCatalog::Clock::time_point> WindowsAppCatalog::_cachedAt;
std::function<WindowsAppCatalog::Clock::time_point()> WindowsAppCatalog::_clock;

// positions maps each key to its index in entries, so a replacement needs no search. Entries are
// removed only all at once, by clear(), which keeps the stored indexes right.
void WindowsAppCatalog::Cache::insert(const WindowsAppEntry &entry) {
    const QString key = entryKey(entry);
    const auto known = positions.constFind(key);
    if (known != positions.constEnd()) {
        entries[*known] = entry;
        return;
    }
    // The size before the append is the index the new entry is about to get, so this has to come
    // first.
    positions.insert(key, entries.size());
    entries << entry;
}

void WindowsAppCatalog::Cache::clear() {
    entries.clear();
    positions.clear();
}

QCoro::Task<QList<WindowsAppEntry>> WindowsAppCatalog::load(bool force) {
    // The age counts from the start of a load, so a slow load does not stretch the cache's life.
    const Clock::time_point startedAt = _now();
    // An empty list is never served from the cache, so after a load that found nothing the next
    // call tries again. With a load started at second 100, a call at 144 gets the kept entries and
    // one at 145 reads the system again, as the age must be below 45.
    if (!force && !_cache.entries.isEmpty() && _cachedAt && startedAt - *_cachedAt < cacheLifetime)
        co_return sortedByName(_cache.entries);

    // One after the other: two PowerShell runs at once would only slow each other down.
    const QList<WindowsAppEntry> running = co_await _runningProcesses();
    const QList<WindowsAppEntry> installed = co_await _startMenuApps();

    // A program both installed and running shows as running, in the shortcut's place.
    _cache.clear();
    for (const WindowsAppEntry &entry : installed)
        _cache.insert(entry);
    // insert() lets the later entry win, so the running programs have to follow the installed
    // ones.
    for (const WindowsAppEntry &entry : running)
        _cache.insert(entry);
    // Nothing is awaited between the clearing and this line, so another caller on the same thread
    // cannot meet a half-filled cache.
    _cachedAt = startedAt;
    co_return sortedBySourceThenName(_cache.entries);
}

QString WindowsAppCatalog::normalizeProcessName(const QString &text) {
    QString value = text.trimmed();
    value.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Without a separator lastIndexOf() gives -1, so the cut starts at 0 and keeps the whole text.
    const QString fileName = value.mid(value.lastIndexOf(QLatin1Char('\\')) + 1);
    if (fileName.isEmpty())
        return {};
    if (fileName.endsWith(exeSuffix, Qt::CaseInsensitive))
        return fileName;
    return fileName + exeSuffix;
}

// A separator anywhere makes the value a path: "C:/Apps/Foo.EXE" gives "c:\apps\foo.exe", while
// "Chrome" gives "chrome.exe". A bare name therefore never equals a path, even one to the same
// program.
std::optional<QString> WindowsAppCatalog::canonicalKey(const QString &text) {
    QString value = text.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (value.contains(QLatin1Char('\\')) || value.contains(QLatin1Char('/')))
        return value.replace(QLatin1Char('/'), QLatin1Char('\\')).toLower();
    const QString name = normalizeProcessName(value);
    if (name.isEmpty())
        return std::nullopt;
    return name.toLower();
}

QCoro::Task<QList<WindowsAppEntry>> WindowsAppCatalog::_runningProcesses() {
    return _runScript(runningProcessesScript, WindowsAppSource::running);
}

QCoro::Task<QList<WindowsAppEntry>> WindowsAppCatalog::_startMenuApps() {
    return _runScript(startMenuAppsScript, WindowsAppSource::installed);
}

// The script is taken by value because the coroutine still needs it after it has been suspended.
// Each failure becomes an empty list, so load() can go on with the other source.
QCoro::Task<QList<WindowsAppEntry>> WindowsAppCatalog::_runScript(QString script, WindowsAppSource source) {
    ProcessResult result;
    try {
        result =
            co_await ProcessRunner::run(PowerShell::program(), PowerShell::arguments(script, bypassSwitches));
    } catch (...) {
        // Not started (no PowerShell on this machine) or gone wrong: no entries from this source.
        co_return QList<WindowsAppEntry>{};
    }
    if (result.crashed || result.exitCode != 0)
        co_return QList<WindowsAppEntry>{};
    co_return _parseJsonList(ConsoleText::decode(result.standardOutput), source);
}

QList<WindowsAppEntry> WindowsAppCatalog::_parseJsonList(const QString &output, WindowsAppSource source) {
    const QString text = output.trimmed();
    if (text.isEmpty() || text == QLatin1String("null"))
        return {};
    try {
        Json items = json::parse(text);
        // ConvertTo-Json writes a single piped result as a bare object; wrapped in an array, it
        // goes through the same loop as many.
        if (items.is_object())
            items = Json::array({std::move(items)});
        if (!items.is_array())
            return {};

        QList<WindowsAppEntry> entries;
        QSet<QString> seen;
        for (const Json &item : items) {
            if (!item.is_object())
                continue;
            const QString path = memberText(item, "Path", "path").trimmed();
            const QString name = memberText(item, "Name", "name").trimmed();
            if (path.isEmpty() && name.isEmpty())
                continue;
            // The path's file name is preferred, since a shortcut's name is only its label:
            // "C:\Foo\foo.exe" named "Foo Player" gives "foo.exe".
            const QString processName = normalizeProcessName(path.isEmpty() ? name : path);
            if (processName.isEmpty())
                continue;
            const QString lowerName = processName.toLower();
            const QString key = path.isEmpty() ? lowerName : path.toLower();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // Compared by file name alone, so a program with a listed name is left out whatever
            // its folder. The list has to stay in lower case to match.
            if (excludedProcessNames.contains(lowerName))
                continue;

            QString displayName = name;
            if (displayName.isEmpty()) {
                displayName = processName;
                if (displayName.endsWith(exeSuffix, Qt::CaseInsensitive))
                    displayName.chop(exeSuffix.size());
            }
            entries << WindowsAppEntry{.processName = processName,
                                       .name = displayName,
                                       .path = path.isEmpty() ? std::nullopt : std::optional<QString>(path),
                                       .source = source};
        }
        return entries;
    } catch (const std::exception &) {
        // Entries gathered before the exception are dropped too: the result is the whole list or
        // nothing.
        return {};
    }
}

#ifndef ZELMO_PRODUCTION
void WindowsAppCatalog::resetCacheForTesting() {
    _cache.clear();
    _cachedAt.reset();
}
#endif

#ifndef ZELMO_PRODUCTION
// The kept time stamp is not touched, so an age may be measured between two clocks unless the
// cache is reset as well.
void WindowsAppCatalog::setClockForTesting(std::function<Clock::time_point()> now) {
    _clock = std::move(now);
}
#endif

WindowsAppCatalog::Clock::time_point WindowsAppCatalog::_now() {
    return _clock ? _clock() : Clock::now();
}
