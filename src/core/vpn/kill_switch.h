#pragma once

#include "core/vpn/firewall_snapshot.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

// The firewall kill switch: blocks outbound traffic on every Windows Firewall profile except for
// the app, the two engines and DNS, and restores the saved profile states afterwards.
//
// The marker file "killswitch.active" in the app data folder is written (and flushed to disk)
// before anything on the firewall changes and deleted only after a successful restore, so a block
// left behind by a failure, a crash or a quit is lifted by the next deactivation or start.
//
// Activation, deactivation and recovery run strictly one after another, in the order they were
// called, in one queue for the whole process: a restore never overlaps an activation script. None
// of them fails; each answers false and logs what went wrong.
class KillSwitch {
public:
    KillSwitch() = delete;

    // True when the block is in force or a marker was already there (then nothing runs and the
    // saved policy is kept).
    static QCoro::Task<bool> activateKillSwitch();
    // True when nothing was marked or the restore succeeded.
    static QCoro::Task<bool> deactivateKillSwitch();
    // For the start of the app: true when a marker was found and the restore succeeded.
    static QCoro::Task<bool> recoverKillSwitchIfNeeded();

    // The steps. They take no turn in the queue: only the three operations above call them.
    // Applies the profile states saved in the marker, removes the rules, then deletes the marker.
    // A marker that cannot be understood gives the default snapshot; so does one that still
    // cannot be opened after about a second of retries (logged as a warning).
    static QCoro::Task<bool> _restoreFirewall(QString markerPath);
    // Fails with AppError when the profiles cannot be read or are incomplete.
    static QCoro::Task<FirewallSnapshot> _captureFirewallSnapshot();
    // The marker file's path; fails with AppError when the app data folder cannot be made.
    static QCoro::Task<QString> _killSwitchMarker();

    // Each script ends within this time or is killed and counts as failed, so a script that
    // hangs cannot hold the queue (and every later restore) for good.
    static constexpr std::chrono::milliseconds scriptTimeout{std::chrono::minutes(2)};

#ifndef ZELMO_PRODUCTION
    // Test-only: the program the app rule allows (empty: the running executable), and the time a
    // script may take (zero: scriptTimeout).
    static void setExecutablePathForTesting(QString path);
    static void setScriptTimeoutForTesting(std::chrono::milliseconds timeout);
#endif
};
