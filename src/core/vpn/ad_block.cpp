/*
 * Keeps one in-memory state that the coroutines fill and activeDomains() reads without waiting.
 * load() copies the stored values into it and then starts refresh(), which replaces list and
 * version together when the backend reports a different version. setEnabled() changes the switch
 * in memory first and stores it afterwards.
 */
#include "core/vpn/ad_block.h"

#include "core/api/api_client.h"
#include "core/common/detached_task.h"
#include "core/common/json.h"
#include "core/models/record_json.h"
#include "core/storage/preferences.h"

namespace {

struct AdBlockState {
    bool enabled = false;
    QStringList domains;
    QString version;
    bool loaded = false;
    // Counts setEnabled() calls, so a failed write can tell whether a later call has taken over
    // the switch.
    quint64 enabledChanges = 0;
};

AdBlockState &state() {
    static AdBlockState instance;
    return instance;
}

} // namespace

QCoro::Task<void> AdBlockList::load() {
    AdBlockState &current = state();
    if (current.loaded)
        co_return;
    current.loaded = true;
    current.enabled = co_await Preferences::getAdBlockEnabled();
    const QStringList stored = co_await Preferences::getAdBlockDomains();
    current.domains = _cleaned(stored);
    current.version = co_await Preferences::getAdBlockVersion();
    // Started last, because refresh() compares against the stored version and list read above, and
    // those reads would otherwise overwrite a fetched list.
    detached::start(refresh());
}

QCoro::Task<void> AdBlockList::refresh() {
    try {
        const QString path = QStringLiteral("/api/app/blocklist");
        const Json reply = co_await ApiClient::get(path, false);
        const Json &data = recordJson::objectOrEmpty(recordJson::member(reply, "data"), "data");
        const QString version = json::optionalString(data, "version").value_or(QString());
        AdBlockState &current = state();
        if (version == current.version && !current.domains.isEmpty())
            co_return;
        QStringList domains;
        if (const Json *entries = recordJson::optionalArray(data, "domains")) {
            for (const Json &entry : *entries) {
                if (entry.is_string())
                    domains.append(json::fromStd(entry.get<std::string>()));
            }
        }
        current.domains = _cleaned(domains);
        current.version = version;
        // The list is stored before its version. If the second write fails, the old version stays
        // stored, so the next process fetches again instead of taking an old list for the new one.
        co_await Preferences::setAdBlockDomains(current.domains);
        co_await Preferences::setAdBlockVersion(current.version);
    } catch (...) {
        // The blocker keeps the list it has; the next connect tries again.
    }
}

QCoro::Task<void> AdBlockList::setEnabled(bool enabled) {
    AdBlockState &current = state();
    const bool before = current.enabled;
    // Example: switching on makes this 1, switching off during that write makes it 2; if the first
    // write then fails, 2 != 1 and the switch stays off.
    const quint64 change = ++current.enabledChanges;
    current.enabled = enabled;
    try {
        co_await Preferences::setAdBlockEnabled(enabled);
    } catch (...) {
        // Not stored, so not in force either: the next connect uses what the switch shows again.
        // A later switch that has moved on since keeps its own value.
        if (current.enabledChanges == change)
            current.enabled = before;
        throw;
    }
    // A failed refresh() does not throw, so the blocker can be on with an empty list.
    if (enabled && state().domains.isEmpty())
        co_await refresh();
}

QStringList AdBlockList::activeDomains() {
    const AdBlockState &current = state();
    return current.enabled ? current.domains : QStringList();
}

#ifndef ZELMO_PRODUCTION
void AdBlockList::resetForTesting() {
    state() = AdBlockState();
}
#endif

// Order, letter case and duplicates are kept: " a.com ", " ", "b.com" gives "a.com", "b.com".
QStringList AdBlockList::_cleaned(const QStringList &domains) {
    QStringList cleaned;
    cleaned.reserve(domains.size());
    for (const QString &domain : domains) {
        const QString trimmed = domain.trimmed();
        if (!trimmed.isEmpty())
            cleaned.append(trimmed);
    }
    return cleaned;
}
