#include "core/vpn/firewall_snapshot.h"

#include "core/common/app_error.h"

#include <QSet>

#include <algorithm>

namespace {

const QStringList kProfileNames{QStringLiteral("Domain"), QStringLiteral("Private"),
                                QStringLiteral("Public")};
const QStringList kOutboundActions{QStringLiteral("Allow"), QStringLiteral("Block"),
                                   QStringLiteral("NotConfigured")};

// The first of the two members that is present and not null.
const Json *firstMember(const Json &object, const char *key, const char *fallbackKey) {
    for (const char *name : {key, fallbackKey}) {
        const auto it = object.find(name);
        if (it != object.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

QString textOf(const Json &value) {
    return value.is_string() ? json::fromStd(value.get<std::string>()) : json::compact(value);
}

} // namespace

FirewallProfileState FirewallProfileState::fromJson(const Json &json) {
    const Json &object = json::requireObject(json, "firewall profile");
    FirewallProfileState state;

    const Json *name = firstMember(object, "Name", "name");
    state.name = name ? textOf(*name) : QString();
    if (!kProfileNames.contains(state.name))
        throw AppError(QStringLiteral("Unknown firewall profile"));

    const Json *action = firstMember(object, "DefaultOutboundAction", "outboundAction");
    state.outboundAction = action ? textOf(*action) : QStringLiteral("Allow");
    if (!kOutboundActions.contains(state.outboundAction))
        throw AppError(QStringLiteral("Unknown outbound firewall action"));

    // PowerShell writes the enabled state as "True", "False" or "NotConfigured". Anything but a
    // plain on or off is no known state: restoring it as off would switch the profile off.
    if (const Json *enabled = firstMember(object, "Enabled", "enabled")) {
        if (enabled->is_boolean()) {
            state.enabled = enabled->get<bool>();
        } else if (enabled->is_string()) {
            const QString text = json::fromStd(enabled->get<std::string>()).toLower();
            if (text == QLatin1String("true"))
                state.enabled = true;
            else if (text == QLatin1String("false"))
                state.enabled = false;
        }
    }
    return state;
}

Json FirewallProfileState::toJson() const {
    Json object = Json::object();
    object["name"] = json::toStd(name);
    object["outboundAction"] = json::toStd(outboundAction);
    if (enabled)
        object["enabled"] = *enabled;
    return object;
}

FirewallSnapshot FirewallSnapshot::defaultSnapshot() {
    FirewallSnapshot snapshot;
    for (const QString &name : kProfileNames)
        snapshot.profiles.append({name, QStringLiteral("Allow"), std::nullopt});
    return snapshot;
}

FirewallSnapshot FirewallSnapshot::fromPowerShell(const QString &output) {
    Json parsed = json::parse(output);
    // PowerShell writes a single profile as an object rather than an array of one.
    if (parsed.is_object())
        parsed = Json::array({parsed});
    const Json &entries = json::requireArray(parsed, "firewall profiles");

    FirewallSnapshot snapshot;
    QSet<QString> names;
    for (const Json &entry : entries) {
        snapshot.profiles.append(FirewallProfileState::fromJson(entry));
        names.insert(snapshot.profiles.constLast().name);
    }
    // A restore can only bring back the profiles that were saved.
    if (snapshot.profiles.size() != kProfileNames.size() || names.size() != kProfileNames.size())
        throw AppError(QStringLiteral("All firewall profiles are required"));
    return snapshot;
}

QString FirewallSnapshot::toMarkerJson(const DateTime &createdAt) const {
    Json marker = Json::object();
    marker["version"] = 3;
    marker["createdAt"] = json::toStd(createdAt.toUtc().toIso8601String());
    Json entries = Json::array();
    for (const FirewallProfileState &profile : profiles)
        entries.push_back(profile.toJson());
    marker["profiles"] = std::move(entries);
    return json::compact(marker);
}

FirewallSnapshot FirewallSnapshot::fromMarker(const QString &text) {
    try {
        const Json marker = json::parse(text);
        const auto it = json::requireObject(marker, "marker").find("profiles");
        if (it == marker.end())
            return defaultSnapshot();
        FirewallSnapshot snapshot;
        for (const Json &entry : json::requireArray(*it, "profiles"))
            snapshot.profiles.append(FirewallProfileState::fromJson(entry));
        // Restoring no profile at all would leave a block in force.
        if (snapshot.profiles.isEmpty())
            return defaultSnapshot();
        // The block switched all three profiles: one the marker does not list goes back to the
        // default rather than staying blocked.
        for (const FirewallProfileState &fallback : defaultSnapshot().profiles) {
            const bool listed =
                std::any_of(snapshot.profiles.cbegin(), snapshot.profiles.cend(),
                            [&](const FirewallProfileState &p) { return p.name == fallback.name; });
            if (!listed)
                snapshot.profiles.append(fallback);
        }
        return snapshot;
    } catch (const std::exception &) {
        return defaultSnapshot();
    }
}
