#pragma once

#include "core/common/date_time.h"
#include "core/common/json.h"

#include <QList>
#include <QString>

#include <optional>

// One Windows Firewall profile as it was before the kill switch changed it.
struct FirewallProfileState {
    QString name;                // "Domain", "Private" or "Public"
    QString outboundAction;      // "Allow", "Block" or "NotConfigured"
    std::optional<bool> enabled; // none when the source gave no value

    // Reads both PowerShell's member names ("Name", "DefaultOutboundAction", "Enabled") and the
    // marker's ("name", "outboundAction", "enabled"). Fails with AppError on a name or an action
    // outside the known sets, with TypeError when the value is not an object.
    static FirewallProfileState fromJson(const Json &json);
    // "name", "outboundAction", then "enabled" only when known.
    Json toJson() const;

    friend bool operator==(const FirewallProfileState &, const FirewallProfileState &) = default;
};

// The saved state of the firewall profiles, in the order they were read.
struct FirewallSnapshot {
    QList<FirewallProfileState> profiles;

    // Domain, Private and Public, each allowing outbound traffic, their enabled state untouched:
    // what a restore applies when the saved state cannot be understood.
    static FirewallSnapshot defaultSnapshot();

    // The profile query's JSON (one object or an array). Fails with AppError or TypeError on bad
    // input, and with "All firewall profiles are required" unless it holds each of the three
    // profiles exactly once.
    static FirewallSnapshot fromPowerShell(const QString &output);

    // The marker file's content: compact JSON with "version" 3, "createdAt" (UTC, with "Z") and
    // "profiles".
    QString toMarkerJson(const DateTime &createdAt = DateTime::now().toUtc()) const;

    // Only "profiles" is read back. Never fails: text that cannot be understood, and a marker
    // that names no profile at all, give the default snapshot, so a restore always lifts a block.
    static FirewallSnapshot fromMarker(const QString &text);

    friend bool operator==(const FirewallSnapshot &, const FirewallSnapshot &) = default;
};
