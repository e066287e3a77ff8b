#pragma once

#include "core/system/windows_app_entry.h"
#include "core/system/windows_app_source.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The Windows applications offered to the split-tunnel editor (running programs and Start-menu
// shortcuts), and the rules by which an application value is written and compared.
//
// Reading the system takes two PowerShell runs of a few seconds each, so the last result is kept
// for 45 seconds for the whole process. Nothing here fails: whatever cannot be read simply yields
// fewer entries, or none.
class WindowsAppCatalog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds cacheLifetime{45};

    WindowsAppCatalog() = delete;

    // A fresh load lists running programs first, then installed ones, each group by name. A plain
    // load within the cache lifetime of the start of the last fresh load returns the kept entries
    // by name alone; force always reads the system again.
    static QCoro::Task<QList<WindowsAppEntry>> load(bool force = false);

    // The process file name of a name or a path: "C:/Apps/Foo.EXE" gives "Foo.EXE", "chrome"
    // gives "chrome.exe"; empty when the value names no file (blank, or ending in a separator).
    static QString normalizeProcessName(const QString &text);

    // The comparison key of a stored value: a path (either separator) compares as the lower-cased
    // path with backslashes, a bare name as its lower-cased process name. None for a blank value.
    static std::optional<QString> canonicalKey(const QString &text);

    // One PowerShell run each; an empty list when the script cannot start or does not succeed.
    static QCoro::Task<QList<WindowsAppEntry>> _runningProcesses();
    static QCoro::Task<QList<WindowsAppEntry>> _startMenuApps();

    // The entries of a script's JSON output (an array, a single object or nothing), in order,
    // without system processes and without repeats. Output of any other shape gives none.
    static QList<WindowsAppEntry> _parseJsonList(const QString &output, WindowsAppSource source);

#ifndef ZELMO_PRODUCTION
    // Test seams: forget the kept entries, and read time from another clock (an empty function
    // brings back the steady clock).
    static void resetCacheForTesting();
    static void setClockForTesting(std::function<Clock::time_point()> now);
#endif

private:
    // Entries under their keys (lower-cased path, else lower-cased process name), in the order
    // the keys were first inserted; a later entry with a known key takes the earlier one's place.
    struct Cache {
        QList<WindowsAppEntry> entries;
        QHash<QString, qsizetype> positions;

        void insert(const WindowsAppEntry &entry);
        void clear();
    };

    static QCoro::Task<QList<WindowsAppEntry>> _runScript(QString script, WindowsAppSource source);
    static Clock::time_point _now();

    static Cache _cache;
    static std::optional<Clock::time_point> _cachedAt; // start of the last fresh load
    static std::function<Clock::time_point()> _clock;
};
