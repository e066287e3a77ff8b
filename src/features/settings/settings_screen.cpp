/*
 * Builds the slide-over settings panel once with empty texts, then fills it: _retranslate() sets
 * the texts and ends in _syncTheme(), which sets the theme chips, accent and title colour. Stored
 * switch states arrive later from coroutines the constructor starts. A switch handler moves its
 * switch first, awaits the store or service, and moves it back with a snack bar message if that
 * reports failure. The screen may be destroyed during a co_await, so coroutines that use members
 * afterwards hold a LifetimeGuard and test it first.
 */
#include "features/settings/settings_screen.h"

#include "core/api/app_api.h"
#include "core/api/service_hosts.h"
#include "core/app_version.h"
#include "core/common/app_error.h"
#include "core/common/bidi_text.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "core/storage/preferences.h"
#include "core/system/autostart_service.h"
#include "core/updates/update_checker.h"
#include "core/vpn/ad_block.h"
#include "core/vpn/diagnostics_service.h"
#include "features/settings/settings_widgets.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/settings_texts.h"
#include "ui/l10n/gen/update_texts.h"
#include "ui/locale_controller.h"
#include "ui/theme_controller.h"
#include "ui/theme_scope.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/square_close_button.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/window_chrome.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace settings_texts;

namespace {

// Plain text keeps Qt from reading markup in the title. The text and font come from _retranslate()
// and the colour from _syncTheme().
QLabel *titleLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("settings-title"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

SettingsScreen::SettingsScreen(std::function<void()> onClosed, LocaleController *locale, QWidget *parent)
    : SlideOverLayer(kPanelWidth, 0.47, std::move(onClosed), parent), _locale(locale) {
    setObjectName(QStringLiteral("settings-screen"));
    // This has to come first: the calls below and the loaders use the widget pointers that it
    // sets.
    _build();
    _retranslate();
    _syncTheme();
    detached::start(_loadAutostart());
    detached::start(_loadNotificationPref());
    detached::start(_loadAdBlockPref());
    // The screen also works without a theme controller: _syncTheme() then reads the application's
    // colours, and a click on the theme or accent controls does nothing.
    if (ThemeController *theme = ThemeScope::of(this))
        connect(theme, &ThemeController::changed, this, &SettingsScreen::_syncTheme);
    if (_locale)
        connect(_locale, &LocaleController::changed, this, &SettingsScreen::_retranslate);
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::_build() {
    auto *surface = new SlideOverSurface;
    setPanel(surface);
    // The panel stands above the page like a sheet, its shadow falling on the dimmed page.
    setPanelElevation(kPanelElevation);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(surface);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(28, 22, 22, 14);
    _title = titleLabel(header);
    _closeButton = new SquareCloseButton(header);
    connect(_closeButton, &SquareCloseButton::clicked, this, &SettingsScreen::_close);
    headerRow->addWidget(_title, 1);
    headerRow->addWidget(_closeButton);
    column->addWidget(header);

    auto *scroll = new QScrollArea(surface);
    scroll->setFrameShape(QFrame::NoFrame);
    // Both bars are hidden, but the content can still be scrolled with the wheel.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The panel's own colour shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    auto *content = new QWidget;
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(24, 4, 24, 24);
    sections->setSpacing(8);

    _general = new SectionLabel({}, content);
    auto *general = new SettingsCard(content);
    _autostart = new ToggleRow(QStringLiteral("power"), {}, {}, general);
    // Whether autostart is on has to be asked for, so the row shows as loading until
    // _loadAutostart() has the answer.
    _autostart->setLoading(true);
    _notifications = new ToggleRow(QStringLiteral("bell-outline"), {}, {}, general);
    // Starts as on, the same value _loadNotificationPref() falls back to, so the switch does not
    // flip in the usual case.
    _notifications->toggle()->setChecked(true);
    _adBlock = new ToggleRow(QStringLiteral("block-helper"), {}, {}, general);
    general->addRow(_autostart);
    general->addRow(_notifications);
    general->addRow(_adBlock);
    connect(_autostart->toggle(), &ToggleSwitch::toggled, this,
            [this](bool v) { detached::start(_toggleAutostart(v)); });
    connect(_notifications->toggle(), &ToggleSwitch::toggled, this,
            [this](bool v) { detached::start(_toggleNotifications(v)); });
    connect(_adBlock->toggle(), &ToggleSwitch::toggled, this,
            [this](bool v) { detached::start(_toggleAdBlock(v)); });

    _appearance = new SectionLabel({}, content);
    auto *appearance = new SettingsCard(content);
    _themeLead = new RowLead(QStringLiteral("theme-light-dark"), {}, {});
    _themeChips = new Segmented;
    appearance->addRow(controlRow(_themeLead, _themeChips));
    _accentLead = new RowLead(QStringLiteral("palette-outline"), {}, {});
    _accents = new AccentPicker;
    appearance->addRow(controlRow(_accentLead, _accents));
    // The index is the position in the list that _syncTheme() gives to setChips(): 0 is light and
    // 1 is dark. Reordering the chips there means changing this test too.
    connect(_themeChips, &Segmented::chosen, this, [this](int index) {
        if (ThemeController *theme = ThemeScope::of(this))
            detached::start(theme->setMode(index == 0 ? AppThemeMode::light : AppThemeMode::dark));
    });
    connect(_accents, &AccentPicker::chosen, this, [this](AppAccent accent) {
        if (ThemeController *theme = ThemeScope::of(this))
            detached::start(theme->setAccent(accent));
    });

    _language = new SectionLabel({}, content);
    auto *language = new SettingsCard(content);
    _languageLead = new RowLead(QStringLiteral("web"), {}, {});
    _languageChips = new Segmented;
    language->addRow(controlRow(_languageLead, _languageChips));
    // Index 0 is English and 1 is Persian, in the order _retranslate() sets the chips. Without a
    // locale controller a click changes nothing.
    connect(_languageChips, &Segmented::chosen, this, [this](int index) {
        if (_locale)
            detached::start(_locale->setLocale(index == 0 ? QStringLiteral("en") : QStringLiteral("fa")));
    });

    _app = new SectionLabel({}, content);
    auto *app = new SettingsCard(content);
    _updateRow = new ActionRow(
        QStringLiteral("update"), {}, {}, [this] { detached::start(_checkForUpdates()); }, app);
    _aboutRow = new ActionRow(
        QStringLiteral("information-outline"), {}, QStringLiteral("v") + appVersion,
        [this] { detached::start(_showAbout()); }, app);
    app->addRow(_updateRow);
    app->addRow(_aboutRow);
    _legal = new LegalLinks(content);
    connect(_legal, &LegalLinks::opened, this,
            [this](const QString &path) { detached::start(_openLegal(path)); });

    // The order of this list is the order on screen, and the positions of the spacings below
    // depend on it.
    for (QWidget *w : std::initializer_list<QWidget *>{_general, general, _appearance, appearance, _language,
                                                       language, _app, app, _legal})
        sections->addWidget(w);
    // Each spacing goes before a section label and shifts what follows by one. The appearance
    // label is at 2; after the first insertion the language label is at 5, and after the second
    // the app label is at 8.
    sections->insertSpacing(2, 10);
    sections->insertSpacing(5, 10);
    sections->insertSpacing(8, 10);
    // Takes up the spare height, so the sections stay together at the top when the panel is taller
    // than they are.
    sections->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
}

// Sets every caption again, both at construction and whenever the locale controller reports a
// change. It only touches widgets that _build() has made and creates none, so it can be run any
// number of times.
void SettingsScreen::_retranslate() {
    const AppLocalizations &l = AppLocalizations::of(this);
    // The cast holds because _build() takes _title from titleLabel(), which makes a QLabel.
    auto *title = static_cast<QLabel *>(_title);
    title->setText(l.pick(kTitle));
    title->setFont(AppFonts::font(22, QFont::Bold));
    title->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    _general->setText(l.pick(kGeneral));
    _appearance->setText(l.pick(kAppearance));
    _language->setText(l.pick(kLanguage));
    _app->setText(l.pick(kApp));
    _autostart->lead()->setTexts(l.pick(kAutostartTitle), l.pick(kAutostartDescription));
    _notifications->lead()->setTexts(l.pick(kNotificationsTitle), l.pick(kNotificationsDescription));
    _adBlock->lead()->setTexts(l.pick(kAdBlockTitle), {});
    _adBlock->setToolTip(l.pick(kAdBlockTooltip));
    _themeLead->setTexts(l.pick(kThemeMode), {});
    _accentLead->setTexts(l.pick(kAccent), {});
    _languageLead->setTexts(l.pick(kLanguage), {});
    _updateRow->lead()->setTexts(l.pick(kCheckForUpdates), {});
    _aboutRow->lead()->setTexts(l.pick(kAbout), {});
    _legal->setTexts(l.pick(kPrivacy), l.pick(kTerms));
    // The language names are not translated, so users can find their own language whatever the
    // current one is. Without a locale controller English is marked.
    _languageChips->setChips({QStringLiteral("English"), QString::fromUtf16(u"فارسی")},
                             _locale && _locale->isPersian() ? 1 : 0);
    // The Light and Dark captions are set there, so they would stay in the old language without
    // this call.
    _syncTheme();
}

// Reads the state from the theme controller when there is one, else from AppColors, and writes it
// to the controls. It runs after a theme change, a language change and a palette change.
void SettingsScreen::_syncTheme() {
    const AppLocalizations &l = AppLocalizations::of(this);
    ThemeController *theme = ThemeScope::of(this);
    const bool dark = theme ? theme->mode() == AppThemeMode::dark : AppColors::isDark();
    _themeChips->setChips({l.pick(kLight), l.pick(kDark)}, dark ? 1 : 0);
    _accents->setCurrent(theme ? theme->accent() : AppColors::accent());
    auto *title = static_cast<QLabel *>(_title);
    // The colour is set on the label's own palette. Qt reports that change to the label and not to
    // this screen, so it does not lead back here through changeEvent().
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, AppPalette::current().primaryText);
    title->setPalette(p);
    update();
}

void SettingsScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange)
        _syncTheme();
    QWidget::changeEvent(event);
}

QCoro::Task<void> SettingsScreen::_loadAutostart() {
    // The guard is taken while the screen surely exists; after the co_await it tells whether the
    // members may still be used.
    const LifetimeGuard self(this);
    const bool enabled = co_await AutostartService::isEnabled();
    // The guard is tested before isOpen(), since isOpen() itself needs a living screen. A closed
    // panel is left as it is.
    if (!self || !isOpen())
        co_return;
    _autostart->toggle()->setChecked(enabled);
    _autostart->setLoading(false);
}

QCoro::Task<void> SettingsScreen::_loadNotificationPref() {
    const LifetimeGuard self(this);
    // This default stands if reading the preference throws a TypeError; any other exception leaves
    // the coroutine.
    bool enabled = true;
    try {
        enabled = co_await Preferences::getNotificationsEnabled();
    } catch (const TypeError &) {
    }
    if (self && isOpen())
        _notifications->toggle()->setChecked(enabled);
}

QCoro::Task<void> SettingsScreen::_loadAdBlockPref() {
    const LifetimeGuard self(this);
    // Works like the notification loader, but falls back to off.
    bool enabled = false;
    try {
        enabled = co_await Preferences::getAdBlockEnabled();
    } catch (const TypeError &) {
    }
    if (self && isOpen())
        _adBlock->toggle()->setChecked(enabled);
}

// The switch shows the wanted value at once, before the system has answered. Failure comes back as
// false and not as an exception: if enable() returns false after a request for true, the switch
// goes back to off and the message appears.
QCoro::Task<void> SettingsScreen::_toggleAutostart(bool value) {
    const LifetimeGuard self(this);
    // The host and the texts are looked up before the co_await because both lookups need this
    // screen, which may be gone afterwards.
    SnackBarHost *messages = SnackBarHost::of(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    _autostart->toggle()->setChecked(value);
    bool done = false;
    if (value)
        done = co_await AutostartService::enable();
    else
        done = co_await AutostartService::disable();
    if (!done && self && isOpen()) {
        _autostart->toggle()->setChecked(!value);
        AppSnackBar::show(messages, l.pick(kAutostartFailed), AppSnackBarKind::error);
    }
}

// Here failure is an AppError from the store. Other exceptions are not caught, so they leave the
// switch at the new value. Unlike the autostart handler, it does not ask whether the panel is
// open: the switch is put back and the message shown as long as the screen exists.
QCoro::Task<void> SettingsScreen::_toggleNotifications(bool value) {
    const LifetimeGuard self(this);
    SnackBarHost *messages = SnackBarHost::of(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    _notifications->toggle()->setChecked(value);
    bool stored = true;
    try {
        co_await Preferences::setNotificationsEnabled(value);
    } catch (const AppError &) {
        stored = false;
    }
    // A value that was not stored must not look stored.
    if (!stored && self) {
        _notifications->toggle()->setChecked(!value);
        AppSnackBar::show(messages, l.pick(kNotStored), AppSnackBarKind::error);
    }
}

QCoro::Task<void> SettingsScreen::_toggleAdBlock(bool value) {
    const LifetimeGuard self(this);
    SnackBarHost *messages = SnackBarHost::of(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    _adBlock->toggle()->setChecked(value);
    bool stored = true;
    try {
        // The value is written through AdBlockList, while _loadAdBlockPref() reads it from
        // Preferences.
        co_await AdBlockList::setEnabled(value);
    } catch (const AppError &) {
        stored = false;
    }
    if (!stored && self) {
        _adBlock->toggle()->setChecked(!value);
        AppSnackBar::show(messages, l.pick(kNotStored), AppSnackBarKind::error);
    }
}

QCoro::Task<void> SettingsScreen::_checkForUpdates() {
    // A second click does nothing while a check is running, which also covers the time its dialogs
    // are open. The flag is set before the first co_await, so no other click can get in between.
    if (_checking)
        co_return;
    const LifetimeGuard self(this);
    _checking = true;
    _updateRow->setBusy(true);
    // Busy until the whole check is over: its dialogs, and the download one of them may start.
    std::exception_ptr failure;
    try {
        co_await _checkAndOffer();
    } catch (...) {
        // The exception is kept so that the row is released on both paths, and is thrown again
        // only after that. Without this step a failure would leave the row busy and block every
        // later check.
        failure = std::current_exception();
    }
    if (self) {
        _checking = false;
        _updateRow->setBusy(false);
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Ends in one of three ways: a failure message, an up-to-date message or the update dialog. It
// returns only when that dialog is over, which keeps the row busy in _checkForUpdates() for the
// whole time.
QCoro::Task<void> SettingsScreen::_checkAndOffer() {
    const LifetimeGuard self(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    bool failed = false;
    std::optional<AppVersionInfo> info;
    try {
        info = co_await AppApi::fetchVersion();
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the failure is only noted here and
        // its dialog is shown further down.
        failed = true;
    }
    if (!self || !isOpen())
        co_return;
    if (failed || !info) {
        co_await _showMessageDialog(l.pick(kCheckForUpdates), l.pick(kCheckFailed));
        co_return;
    }
    const bool newer = isVersionOlder(info->latestVersion);
    // This counts only when a newer version exists. Newer but not required gives a dialog with
    // Cancel; newer and required gives one without it.
    const bool required = isVersionOlder(info->minVersion);
    if (!newer) {
        co_await _showMessageDialog(l.pick(kCheckForUpdates),
                                    l.pick(kUpToDateBefore) + appVersion + l.pick(kUpToDateAfter));
        co_return;
    }
    co_await _showUpdateDialog(required, info->latestVersion, info->downloadUrl, info->sha256,
                               info->signerThumbprint, info->changelog, info->minVersion);
}

// The strings are taken by value, so the coroutine keeps its own copies while the dialog and the
// download are awaited.
QCoro::Task<void> SettingsScreen::_showUpdateDialog(bool required, QString latestVersion, QString downloadUrl,
                                                    QString sha256, QString thumbprint, QString changelog,
                                                    QString minVersion) {
    const LifetimeGuard self(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    // The isolated form is for display only; the download below is given the version as it was
    // received.
    const QString version = BidiText::isolated(latestVersion);
    const QString text =
        required
            ? l.pick(update_texts::kRequiredTitleBefore) + version + l.pick(update_texts::kRequiredTitleAfter)
            : l.pick(update_texts::kNewTitleBefore) + version + l.pick(update_texts::kNewTitleAfter);
    std::vector<AlertCard::Button> buttons;
    if (!required)
        buttons.push_back({l.pick(kCancel), AlertCard::ButtonRole::secondary, false, nullptr});
    buttons.push_back({l.pick(update_texts::kDownload), AlertCard::ButtonRole::primary, true, nullptr});
    auto *card = new AlertCard(l.pick(kCheckForUpdates), text, std::move(buttons));
    DialogOptions options;
    // For a required update the dialog has no Cancel button and a click beside it does not close
    // it.
    options.barrierDismissible = !required;
    const QVariant choice = co_await AppDialog::show(this, card, options);
    // Only a result that converts to true goes on, which is the value the Download button carries.
    // An empty or blank download address also ends here, without a message.
    if (!choice.toBool() || downloadUrl.trimmed().isEmpty())
        co_return;
    // From the dialog to the end of the download only local values are used, so the download
    // starts even if the screen was closed in the meantime. The screen is tested again before
    // another dialog is put on it.
    AppVersionInfo info;
    info.latestVersion = latestVersion;
    info.minVersion = minVersion;
    info.downloadUrl = downloadUrl;
    info.sha256 = sha256;
    info.signerThumbprint = thumbprint;
    info.changelog = changelog;
    const UpdateOutcome outcome = co_await UpdateChecker::downloadOrOpen(info);
    if (!self || !isOpen() || outcome == UpdateOutcome::installed)
        co_return;
    // An installed update has already returned without a message. Of the outcomes that get here,
    // all but openedInBrowser show the not-verified text.
    const QString message = outcome == UpdateOutcome::openedInBrowser ? l.pick(update_texts::kOpenedInBrowser)
                                                                      : l.pick(update_texts::kNotVerified);
    co_await _showMessageDialog(l.pick(kCheckForUpdates), message);
}

// No guard is needed because nothing of the screen is used after the dialog is awaited. Callers
// that await this resume once the dialog is over.
QCoro::Task<void> SettingsScreen::_showMessageDialog(QString title, QString text) {
    const AppLocalizations &l = AppLocalizations::of(this);
    std::vector<AlertCard::Button> buttons{{l.pick(kOk), AlertCard::ButtonRole::primary, {}, nullptr}};
    auto *card = new AlertCard(title, text, std::move(buttons));
    co_await AppDialog::show(this, card);
}

QCoro::Task<void> SettingsScreen::_showAbout() {
    const AppLocalizations &l = AppLocalizations::of(this);
    // The line feed puts the tagline on a line of its own below the version.
    const QString text =
        l.pick(kVersion) + QLatin1Char(' ') + appVersion + QLatin1Char('\n') + l.pick(kTagline);
    std::vector<AlertCard::Button> buttons{{l.pick(kClose), AlertCard::ButtonRole::secondary, {}, nullptr}};
    auto *card = new AlertCard(l.pick(kAboutTitle), text, std::move(buttons));
    co_await AppDialog::show(this, card);
}

// The path is copied into the coroutine. The signal handler passes it by reference, and that
// string may be gone while the browser call is still awaited.
QCoro::Task<void> SettingsScreen::_openLegal(QString path) {
    const LifetimeGuard self(this);
    SnackBarHost *messages = SnackBarHost::of(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    const bool opened =
        co_await DiagnosticsService::openInBrowser(ServiceHosts::backendBaseUrl() + QLatin1Char('/') + path);
    // Success stays silent; a failure is reported only while the panel is still there and open.
    if (!opened && self && isOpen())
        AppSnackBar::show(messages, l.pick(kLinkFailed), AppSnackBarKind::error);
}
