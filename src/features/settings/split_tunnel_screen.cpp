/*
 * Keeps the state of the split-tunnel page and turns user actions into saved configurations. The
 * constructor builds the view on default settings, then _bootstrap reads the stored ones and, if
 * that works, loads the application catalog. An edit of the mode, applications or hosts makes a
 * changed copy of _config and hands it to _save, which redraws, queues the write and rolls back on
 * failure. The view draws by reading this object's accessors, so state has to be set before a fill
 * method runs. Coroutines that touch members after an await test a LifetimeGuard first, because
 * the page can close meanwhile.
 */
#include "features/settings/split_tunnel_screen.h"

#include "bridge/file_selector_channel.h"
#include "bridge/plugin_channels.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "core/common/method_channel_client.h"
#include "core/models/split_tunnel_host.h"
#include "core/storage/preferences.h"
#include "core/system/windows_app_catalog.h"
#include "features/settings/split_tunnel_widgets.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/split_tunnel_texts.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/overlay_host.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace split_tunnel_texts;

namespace {
// Upper bound on the unselected applications listed at one time, since each becomes a widget that
// is rebuilt on every fill. Selected applications are not capped.
constexpr int kAvailableLimit = 150;

// The dialogs are built outside the coroutines: GCC 12 cannot keep a braced list of buttons in a
// coroutine frame.
AlertCard *clearAllCard(const AppLocalizations &l) {
    // The last value of each button is the dialog's result. _clearAllApps goes on only for exactly
    // true, so Cancel and any other way of closing leave the list alone.
    return new AlertCard(l.pick(kClearTitle), l.pick(kClearText),
                         {AlertCard::Button{l.pick(kCancel), AlertCard::ButtonRole::secondary, false},
                          AlertCard::Button{l.pick(kRemove), AlertCard::ButtonRole::primary, true}});
}

// Hands the input field back through the reference so that the caller can focus it. Cancel yields
// an empty QVariant while Add and the Enter key yield the typed string, which is how _addManually
// tells them apart.
AlertCard *addManuallyCard(const AppLocalizations &l, QLineEdit *&field) {
    field = splitTunnelField();
    styleSplitTunnelField(field);
    field->setPlaceholderText(l.pick(kAddHint));
    field->setAccessibleName(l.pick(kAddHint));
    // The lambdas below run long after this function has returned, so they hold their own copy of
    // the pointer and not the caller's variable.
    QLineEdit *input = field;
    auto *card =
        new AlertCard(l.pick(kAddManually), l.pick(kAddText),
                      {AlertCard::Button{l.pick(kCancel), AlertCard::ButtonRole::secondary, QVariant()},
                       AlertCard::Button{l.pick(kAdd), AlertCard::ButtonRole::primary, QVariant(),
                                         [input] { AppDialog::close(input, input->text()); }}},
                      field);
    QObject::connect(field, &QLineEdit::returnPressed, card,
                     [input] { AppDialog::close(input, input->text()); });
    return card;
}

// The configuration with one host list replaced. Kept out of the coroutines: GCC 12 destroys the
// temporaries of a conditional expression there twice.
SplitTunnelConfig withHosts(const SplitTunnelConfig &config, bool force, const QStringList &rules) {
    return force ? config.copyWith({.forceVpnHosts = rules}) : config.copyWith({.bypassHosts = rules});
}

SplitTunnelConfig withApps(const SplitTunnelConfig &config, const QStringList &apps) {
    return config.copyWith({.apps = apps});
}

// The edits made on the defaults before the stored settings were known, made again on those
// settings: the mode when another was chosen, and every entry added to a list (the defaults have
// none to remove). What the stored settings hold already, or a host rule the other stored list
// holds, is not added again.
SplitTunnelConfig editsOnStored(const SplitTunnelConfig &stored, const SplitTunnelConfig &edited) {
    // Starts from the stored list and appends, so stored entries keep their order and spelling.
    // Comparison is by canonical key: an edited entry that differs from a stored one in spelling
    // but shares its key is dropped.
    QStringList apps = stored.apps();
    for (const QString &app : edited.apps()) {
        const std::optional<QString> key = WindowsAppCatalog::canonicalKey(app);
        if (std::none_of(apps.cbegin(), apps.cend(),
                         [&key](const QString &own) { return WindowsAppCatalog::canonicalKey(own) == key; }))
            apps.append(app);
    }
    // A rule that cannot be normalised is compared by its own lower-case text, so it still has a
    // key and is not lost in the merge.
    const auto ruleKey = [](const QString &rule) {
        return SplitTunnelHost::normalize(rule).value_or(rule).toLower();
    };
    const auto holds = [&ruleKey](const QStringList &rules, const QString &key) {
        return std::any_of(rules.cbegin(), rules.cend(),
                           [&](const QString &rule) { return ruleKey(rule) == key; });
    };
    QStringList force = stored.forceVpnHosts();
    QStringList bypass = stored.bypassHosts();
    for (const auto &[added, into] :
         {std::pair{&edited.forceVpnHosts(), &force}, std::pair{&edited.bypassHosts(), &bypass}}) {
        for (const QString &rule : *added) {
            const QString key = ruleKey(rule);
            // Both lists are checked as they grow, force first. If the stored bypass list holds a
            // host that was added to the force list before loading, the stored placement wins and
            // the addition is dropped.
            if (!holds(force, key) && !holds(bypass, key))
                into->append(rule);
        }
    }
    // A mode equal to the default counts as not chosen, so the stored mode stays. With any other
    // mode on screen, that one replaces the stored mode.
    const SplitTunnelMode mode = edited.mode() != SplitTunnelConfig().mode() ? edited.mode() : stored.mode();
    return SplitTunnelConfig(mode, apps, force, bypass);
}

// One type group of executables, the extension written without a dot.
bridge::ChannelValue exeFileArgument(const QString &label) {
    bridge::ValueMap group{{bridge::kFileSelectorLabelKey, label.toStdString()},
                           {bridge::kFileSelectorExtensionsKey, bridge::ValueList{std::string("exe")}}};
    return bridge::ValueMap{{bridge::kFileSelectorAcceptedTypeGroupsKey, bridge::ValueList{group}}};
}
} // namespace

// The view reads this object while it is being built, which works because the members it asks for
// already have their initial values. The bootstrap starts last, since it may redraw through _view.
SplitTunnelScreen::SplitTunnelScreen(bool isConnected, Reconnect onReconnect, QWidget *parent)
    : QWidget(parent), _isConnected(isConnected), _onReconnect(std::move(onReconnect)) {
    _view = std::make_unique<SplitTunnelScreenView>(*this);
    QLineEdit *search = _view->searchField();
    connect(search, &QLineEdit::textChanged, this, [this, search](const QString &text) {
        // Set before fillApps, which filters both application lists by _query.
        _query = text.trimmed();
        // Blanks alone are no query: nothing to clear.
        if (search->isClearButtonEnabled() == _query.isEmpty())
            search->setClearButtonEnabled(!_query.isEmpty());
        _view->fillApps();
    });
    detached::start(_bootstrap());
}

SplitTunnelScreen::~SplitTunnelScreen() = default;

void SplitTunnelScreen::setConnected(bool isConnected) {
    if (_isConnected == isConnected)
        return;
    _isConnected = isConnected;
    _view->fillBanners();
}

QCoro::Task<void> SplitTunnelScreen::_bootstrap() {
    // The widget may be destroyed during the await below. Past that point no member may be touched
    // until the guard has been tested.
    const LifetimeGuard self(this);
    SplitTunnelConfig stored;
    bool read = true;
    try {
        stored = co_await Preferences::getSplitTunnel();
    } catch (const std::exception &) {
        read = false;
    }
    if (!self)
        co_return;
    // Has to precede the _save calls below: while it is false, _save just parks the edit in memory
    // and writes nothing.
    _loaded = true;
    const bool edited = std::exchange(_editedBeforeLoad, false);
    if (!read) {
        // Unreadable settings: the defaults stay on screen and the application list keeps its
        // loading indicator, so nothing invites edits built on a guess. An edit made meanwhile
        // goes to the preferences as any edit would.
        if (edited)
            detached::start(_save(_config));
        co_return;
    }
    // The value _save falls back to when a write fails, so it must hold the stored settings before
    // the first save starts.
    _lastWritten = stored;
    if (edited) {
        // The page showed the defaults with those edits: they now apply to the stored settings.
        detached::start(_save(editsOnStored(stored, _config)));
    } else {
        _config = stored;
        _view->refresh();
    }
    co_await _reloadCatalog(false);
}

QCoro::Task<void> SplitTunnelScreen::_reloadCatalog(bool force) {
    const LifetimeGuard self(this);
    // The old catalog stays in place during a reload, so its rows remain usable until the new
    // entries replace them in one step.
    _loadingCatalog = true;
    _view->refreshButton()->setBusy(true);
    _view->fillApps();
    QList<WindowsAppEntry> entries = co_await WindowsAppCatalog::load(force);
    if (!self)
        co_return;
    _catalog = std::move(entries);
    _loadingCatalog = false;
    _view->refreshButton()->setBusy(false);
    _view->fillApps();
}

QCoro::Task<void> SplitTunnelScreen::_save(SplitTunnelConfig next) {
    const LifetimeGuard self(this);
    if (!_loaded) {
        // Each save writes a whole configuration: one built on the defaults shown while the
        // stored settings are still being read would overwrite them. It is shown now and written
        // once they are known, on top of them.
        _config = std::move(next);
        _editedBeforeLoad = true;
        _error.reset();
        _view->refresh();
        co_return;
    }
    // Identifies this save among overlapping ones. The counter is compared after the write to
    // learn whether a later edit has been made.
    const int number = ++_saveCount;
    // A copy, as next is needed again after the write to become _lastWritten.
    _config = next;
    ++_inFlight;
    _error.reset();
    _view->refresh();
    // The write joins the preferences' own queue right here, before anything is awaited: writes
    // land in the order of the edits, and every edit that was shown is written even when the page
    // closes before its turn. A read queued after leaving the page (the home screen's) sees them.
    QCoro::Task<void> writing = Preferences::setSplitTunnel(next);
    bool written = true;
    try {
        co_await std::move(writing);
    } catch (const std::exception &) {
        written = false;
    }
    if (!self)
        co_return;
    --_inFlight;
    if (written) {
        _lastWritten = next;
        // The running tunnel still uses the earlier settings, so a reconnect is offered. Without a
        // connection there is nothing to restart.
        if (_isConnected)
            _pendingReconnect = true;
    } else {
        // Back to what the file holds now, unless a later edit is still on its way to it.
        if (number == _saveCount)
            _config = _lastWritten;
        _error = AppLocalizations::of(this).pick(kSaveError);
    }
    _view->refresh();
}

QCoro::Task<void> SplitTunnelScreen::_reconnect() {
    const LifetimeGuard self(this);
    _reconnecting = true;
    _view->fillBanners();
    try {
        co_await _onReconnect();
    } catch (...) {
        // The reconnect is still pending after a failure, so the banner stays and its button can
        // be pressed again. The exception is passed on even when the page has gone.
        if (self) {
            _reconnecting = false;
            _view->fillBanners();
        }
        throw;
    }
    if (!self)
        co_return;
    _pendingReconnect = false;
    _reconnecting = false;
    _view->fillBanners();
}

void SplitTunnelScreen::_setMode(SplitTunnelMode mode) {
    if (mode != _config.mode())
        detached::start(_save(_config.copyWith({.mode = mode})));
}

void SplitTunnelScreen::_toggle(const QString &value) {
    // Selection is judged by canonical key, so a click on a catalog row also deselects an entry
    // that was stored under another spelling.
    if (_isSelected(value))
        _remove(value);
    else
        detached::start(_save(_config.copyWith({.apps = QStringList(_config.apps()) << value})));
}

// Shared by the manual dialog and the file picker. Text with a slash of either kind is kept as a
// path, with backslashes throughout: C:/Tools/app.exe becomes C:\Tools\app.exe. Other text is
// treated as a process name. Blank input and entries already selected cause no write.
void SplitTunnelScreen::_add(const QString &raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return;
    QString value = text;
    if (text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char('/')))
        value.replace(QLatin1Char('/'), QLatin1Char('\\'));
    else
        value = WindowsAppCatalog::normalizeProcessName(text);
    if (_isSelected(value))
        return;
    detached::start(_save(_config.copyWith({.apps = QStringList(_config.apps()) << value})));
}

void SplitTunnelScreen::_remove(const QString &value) {
    // Entries are matched by canonical key, so duplicates stored in different spellings go
    // together.
    const std::optional<QString> key = WindowsAppCatalog::canonicalKey(value);
    QStringList kept;
    for (const QString &stored : _config.apps())
        if (WindowsAppCatalog::canonicalKey(stored) != key)
            kept.append(stored);
    detached::start(_save(_config.copyWith({.apps = kept})));
}

QCoro::Task<void> SplitTunnelScreen::_clearAllApps() {
    const LifetimeGuard self(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    AlertCard *card = clearAllCard(l);
    const QVariant result = co_await AppDialog::show(this, card);
    if (!self || result != QVariant(true))
        co_return;
    // Built from _config after the dialog has closed, so changes made while it was open are kept.
    // The whole application list is emptied, including entries hidden by the search; mode and
    // hosts stay.
    SplitTunnelConfig next = withApps(_config, {});
    co_await _save(std::move(next));
}

QCoro::Task<void> SplitTunnelScreen::_addManually() {
    const LifetimeGuard self(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    QLineEdit *field = nullptr;
    AlertCard *card = addManuallyCard(l, field);
    // The field takes the focus once the dialog is on screen.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    const QVariant result = co_await AppDialog::show(this, card);
    if (!self)
        co_return;
    // The type test separates typed text from the empty QVariant that Cancel returns.
    if (result.typeId() == QMetaType::QString && !result.toString().trimmed().isEmpty())
        _add(result.toString());
}

QCoro::Task<void> SplitTunnelScreen::_browseExe() {
    const LifetimeGuard self(this);
    const QString label = AppLocalizations::of(this).pick(kFileGroup);
    const bridge::MethodOutcome outcome = co_await MethodChannelClient::invoke(
        bridge::kFileSelectorChannel, bridge::kFileSelectorOpenFileMethod, exeFileArgument(label));
    // An outcome that failed or carries no text adds nothing and shows no error.
    if (!self || !outcome.isSuccess() || !outcome.value().isText())
        co_return;
    _add(QString::fromStdString(outcome.value().asText()));
}

namespace {
// Lower-case normalised forms for membership tests. Rules that do not normalise are left out, so
// they never count as duplicates.
QSet<QString> ruleSet(const QStringList &rules) {
    QSet<QString> set;
    for (const QString &rule : rules)
        if (const std::optional<QString> normal = SplitTunnelHost::normalize(rule))
            set.insert(normal->toLower());
    return set;
}
} // namespace

QCoro::Task<void> SplitTunnelScreen::_addHost(bool force, QString text) {
    const std::optional<QString> normal = SplitTunnelHost::normalize(text);
    const AppLocalizations &l = AppLocalizations::of(this);
    if (!normal) {
        _error = l.pick(kInvalidRule);
        _view->fillBanners();
        co_return;
    }
    // References into _config, which _save replaces. They stay valid because the new configuration
    // is complete before _save is called.
    const QStringList &target = force ? _config.forceVpnHosts() : _config.bypassHosts();
    const QStringList &other = force ? _config.bypassHosts() : _config.forceVpnHosts();
    const QString lower = normal->toLower();
    // Already in this list: nothing to write and nothing to report. A rule in the other list is
    // reported instead, because a host may not be in both.
    if (ruleSet(target).contains(lower))
        co_return;
    if (ruleSet(other).contains(lower)) {
        _error = l.pick(kOtherList);
        _view->fillBanners();
        co_return;
    }
    SplitTunnelConfig next = withHosts(_config, force, QStringList(target) << *normal);
    co_await _save(std::move(next));
}

void SplitTunnelScreen::_removeHost(const QString &text, bool force) {
    const std::optional<QString> normal = SplitTunnelHost::normalize(text);
    // Compares normalised lower-case forms, as _addHost does, so the rule is found whatever letter
    // case it was stored in.
    const std::optional<QString> key = normal ? std::optional(normal->toLower()) : std::nullopt;
    QStringList kept;
    for (const QString &rule : force ? _config.forceVpnHosts() : _config.bypassHosts()) {
        const std::optional<QString> own = SplitTunnelHost::normalize(rule);
        if ((own ? std::optional(own->toLower()) : std::nullopt) != key)
            kept.append(rule);
    }
    detached::start(_save(withHosts(_config, force, kept)));
}

QCoro::Task<void> SplitTunnelScreen::_submitHost(bool force) {
    const LifetimeGuard self(this);
    QLineEdit *field = hostField(force);
    // Enter can arrive while a write is running, so this is checked here as well as by disabling
    // the field.
    if (field->text().trimmed().isEmpty() || saving())
        co_return;
    co_await _addHost(force, field->text());
    if (self)
        field->clear();
}

bool SplitTunnelScreen::_isSelected(const QString &value) const {
    const std::optional<QString> key = WindowsAppCatalog::canonicalKey(value);
    // Needed because two missing keys compare equal: without it, a value with no key would match a
    // stored entry that has none either.
    if (!key)
        return false;
    for (const QString &stored : _config.apps())
        if (WindowsAppCatalog::canonicalKey(stored) == key)
            return true;
    return false;
}

// Prefers the catalog's entry. For an application that is not in the catalog, or while the catalog
// is still loading, it makes one from the stored text, so a selected application can still be
// shown and removed.
WindowsAppEntry SplitTunnelScreen::_entryFor(const QString &value) const {
    const std::optional<QString> key = WindowsAppCatalog::canonicalKey(value);
    for (const WindowsAppEntry &entry : _catalog)
        if (WindowsAppCatalog::canonicalKey(entry.storageValue()) == key)
            return entry;
    WindowsAppEntry made;
    made.source = WindowsAppSource::manual;
    made.processName = WindowsAppCatalog::normalizeProcessName(value);
    made.name = made.processName;
    // The display name drops the extension: tool.exe is shown as tool, while processName keeps it.
    if (made.name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        made.name.chop(4);
    if (value.contains(QLatin1Char('\\')))
        made.path = value;
    return made;
}

bool SplitTunnelScreen::_matchesQuery(const WindowsAppEntry &entry) const {
    if (_query.isEmpty())
        return true;
    const QString q = _query.toLower();
    return entry.name.toLower().contains(q) || entry.processName.toLower().contains(q) ||
           (entry.path && entry.path->toLower().contains(q));
}

QList<WindowsAppEntry> SplitTunnelScreen::selectedEntries() const {
    QList<WindowsAppEntry> shown;
    for (const QString &value : _config.apps()) {
        const WindowsAppEntry entry = _entryFor(value);
        if (_matchesQuery(entry))
            shown.append(entry);
    }
    return shown;
}

QList<WindowsAppEntry> SplitTunnelScreen::availableEntries() const {
    QList<WindowsAppEntry> shown;
    for (const WindowsAppEntry &entry : _catalog) {
        // Counts entries that passed the filters, not those examined. A search can therefore reach
        // an application far down a long catalog that the unfiltered list cuts off.
        if (shown.size() == kAvailableLimit)
            break;
        if (!_isSelected(entry.storageValue()) && _matchesQuery(entry))
            shown.append(entry);
    }
    return shown;
}

bool SplitTunnelScreen::showsWarning() const {
    return _config.isEmptyOnlySelected();
}

void SplitTunnelScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange)
        _view->retext();
    QWidget::changeEvent(event);
}

void SplitTunnelScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    _view->paint(painter);
}
