#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The optional ad blocker: domain suffixes the tunnel's configuration sends to its blocking
// outbound. The list comes from the backend and is kept in the preferences, so a connect never
// waits for the network; a change reaches the tunnel at the next connect.
//
// Process-wide state, used on the UI thread's event loop only. No lock: two refreshes may overlap
// and the later store wins.
class AdBlockList {
public:
    AdBlockList() = delete;

    // Once per process: reads the switch, the list and its version from the preferences and starts
    // a refresh without waiting for it, so the connect that calls this uses the stored list and
    // the fetched one serves from the next connect on. Fails as the preference reads fail.
    static QCoro::Task<void> load();

    // Fetches the list (no session needed) and keeps it, with its version, unless the version is
    // the one held and the held list is not empty. Entries are trimmed; entries that are not
    // texts, or blank, are dropped: an empty suffix would match every name and block all traffic.
    // Never fails: whatever went wrong is swallowed, and what was changed before stays changed.
    static QCoro::Task<void> refresh();

    // Stores the switch; switching on with no list waits for one refresh. Fails as the preference
    // write fails, and then the switch is back to what it was.
    static QCoro::Task<void> setEnabled(bool enabled);

    // The list while the blocker is on, else empty.
    static QStringList activeDomains();

#ifndef ZELMO_PRODUCTION
    // Test seam: back to the state of a fresh process (off, no list, not loaded).
    static void resetForTesting();
#endif

    // The trimmed, non-blank entries.
    static QStringList _cleaned(const QStringList &domains);
};
