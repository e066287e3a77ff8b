/*
 * Builds and redraws the widgets of the split-tunnel page, keeping no settings of its own. _build
 * creates the lasting frame once: header, scrolling middle, input fields, main buttons and footer.
 * retext then sets the texts and calls refresh, whose fill methods empty their containers and
 * build new contents from the screen's current state. Clicks go back to the screen, which changes
 * its state and calls a fill method or refresh again. Input fields live outside the refilled
 * containers so that typed text and focus survive a redraw, and pointers to short-lived buttons
 * are reset whenever their container is emptied.
 */
#include "features/settings/split_tunnel_screen_view.h"

#include "core/common/detached_task.h"
#include "features/settings/split_tunnel_screen.h"
#include "features/settings/split_tunnel_widgets.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/split_tunnel_texts.h"
#include "ui/theme_controller.h"
#include "ui/theme_scope.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_block.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace split_tunnel_texts;

namespace {

// Used both to draw the magnifier and to work out how far the search text is moved aside for it.
constexpr int kSearchIconSize = 18;
constexpr int kSearchIconInset = 12;

// Colours are handed to widgets as functions that call this, so the palette is looked up when the
// colour is asked for and not frozen when the widget is made.
const AppPalette &pal() {
    return AppPalette::current();
}
QColor green() {
    return AppPalette::current().success;
}

// Empties a part before it is filled again. The old widgets go later: the tap that changed the
// state may still be running inside one of them.
void clearBox(QWidget *box) {
    // A widget can hold just one layout, so the old one has to go before a fill method installs
    // another. Deleting a layout leaves its widgets alive; they are handled below.
    delete box->layout();
    for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Hidden first, because a widget without a parent is a window of its own. Taking it out of
        // the box at once also means that searches such as appRows() no longer find it, although
        // it is deleted later.
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
}

// The box must not have a layout yet, which is why the fill methods call clearBox first. Margins
// are zeroed so that spacing comes from the surrounding layout alone.
QVBoxLayout *column(QWidget *box, int spacing = 10) {
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel *sectionLabel(const QString &text) {
    // Capitals and wide letter spacing are for scripts with separate letters. Arabic script has no
    // capitals and joins its letters, so extra spacing would pull words apart.
    const bool persian = hasArabicScript(text);
    QLabel *label = splitTunnelLabel(
        persian ? text : text.toUpper(), 11, QFont::Bold, [] { return pal().mutedText; }, false);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, persian ? 0 : 1.2);
    label->setFont(font);
    return label;
}

// A tinted box with an icon and one text: banners, warnings, information.
TintBox *noticeBox(const QString &icon, const ColourFn &colour, const QString &text,
                   QWidget *trailing = nullptr) {
    // One colour gives both parts of the box: 12 % opacity for the fill and 40 % for the outline.
    // The function is captured by value because the box outlives this call.
    auto *box = new TintBox([colour] { return withAlpha(colour(), 0.12); },
                            [colour] { return withAlpha(colour(), 0.4); });
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new IconBadge(icon, colour, 20), 0, Qt::AlignVCenter);
    row->addWidget(splitTunnelLabel(text, 12.5, QFont::Medium, [] { return pal().primaryText; }), 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

// Runs inside the screen's constructor, before the screen's _view pointer is set. Code reached
// from here may use the screen's state accessors, but not those that forward to the view, such as
// hostField(); the view's own are used instead.
SplitTunnelScreenView::SplitTunnelScreenView(SplitTunnelScreen &screen) : _screen(screen) {
    _build();
}

void SplitTunnelScreenView::_build() {
    // Header and footer stay fixed while the scroll area between them takes the remaining height
    // through its stretch factor.
    auto *root = new QVBoxLayout(&_screen);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _header = new QWidget;
    root->addWidget(_header);

    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // No scroll bars are drawn. The content follows the viewport's width, and the height beyond it
    // is reached by scrolling.
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(28, 18, 28, 24);
    list->setSpacing(14);
    _banners = new QWidget;
    _routing = new QWidget;
    list->addWidget(_banners);
    list->addWidget(_routing);

    auto *hosts = new QWidget;
    auto *hostsColumn = column(hosts, 12);
    auto *hostsTitle = new QWidget;
    // Remembered so that retext can fill in the heading; it takes the first element of this list.
    _titled.append(hostsTitle);
    hostsColumn->addWidget(hostsTitle);
    // Makes the two host cards with the same code, the force list above the bypass list. The flag
    // is captured by value in the handlers, so each card submits to its own list.
    for (const bool force : {true, false}) {
        const ColourFn colour = force ? ColourFn(green) : ColourFn(accentRed);
        auto *card = new TintBox([] { return pal().surface; }, [] { return pal().outline; });
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 14, 16, 14);
        cardColumn->setSpacing(12);
        // The part that _fillHosts empties and refills. The input row is placed beside it, not
        // inside, so a half-typed host is not lost on a redraw.
        QWidget *body = new QWidget;
        cardColumn->addWidget(body);
        auto *input = new QHBoxLayout;
        input->setSpacing(10);
        QLineEdit *field = splitTunnelField();
        auto *add = new ActionButton(QString(), QString(), ActionButton::Style::filled);
        add->setColour(colour);
        input->addWidget(field, 1);
        input->addWidget(add);
        cardColumn->addLayout(input);
        hostsColumn->addWidget(card);
        // Enter and the button share one path, so the checks in _submitHost cover both.
        connect(field, &QLineEdit::returnPressed, this,
                [this, force] { detached::start(_screen._submitHost(force)); });
        connect(add, &ActionButton::clicked, this, [this, force] { detached::start(_screen._submitHost(force)); });
        (force ? _forceBody : _bypassBody) = body;
        (force ? _forceField : _bypassField) = field;
        (force ? _forceAdd : _bypassAdd) = add;
    }
    list->addWidget(hosts);

    _appHead = new QWidget;
    list->addWidget(_appHead);
    // Kept apart from _appHead and _appList, which are rebuilt on each keystroke in the search
    // field. Inside either of them the field would be destroyed while the user types.
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    _search = splitTunnelField();
    // The magnifier sits in the field before the text and lets every tap through to it.
    auto *magnifier = new IconBadge(
        QStringLiteral("magnify"), [] { return pal().mutedText; }, kSearchIconSize, {}, _search);
    magnifier->setObjectName(QStringLiteral("search-icon"));
    magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centres the icon by the height the field has now. It is placed by hand, not by a layout, so
    // it does not follow a later change of height.
    magnifier->move(kSearchIconInset, (_search->height() - kSearchIconSize) / 2);
    _refreshButton = new ActionButton(QStringLiteral("refresh"), QString(), ActionButton::Style::outlined);
    // A click during a load is ignored so that loads do not overlap. The flag starts out true, so
    // this also holds before the first load has begun.
    connect(_refreshButton, &ActionButton::clicked, this, [this] {
        if (!_screen.loadingCatalog())
            detached::start(_screen._reloadCatalog(true));
    });
    searchRow->addWidget(_search, 1);
    searchRow->addWidget(_refreshButton);
    list->addLayout(searchRow);
    _appList = new QWidget;
    list->addWidget(_appList);
    // Takes up spare height, keeping the rows together at the top when the list is short.
    list->addStretch(1);
    _scroll->setWidget(content);
    root->addWidget(_scroll, 1);

    _footer = new QWidget;
    auto *footer = new QVBoxLayout(_footer);
    footer->setContentsMargins(28, 12, 28, 14);
    footer->setSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _addManuallyButton =
        new ActionButton(QStringLiteral("keyboard-outline"), QString(), ActionButton::Style::outlined);
    _browseButton =
        new ActionButton(QStringLiteral("folder-outline"), QString(), ActionButton::Style::outlined);
    connect(_addManuallyButton, &ActionButton::clicked, this, [this] { detached::start(_screen._addManually()); });
    connect(_browseButton, &ActionButton::clicked, this, [this] { detached::start(_screen._browseExe()); });
    buttons->addWidget(_addManuallyButton, 1);
    buttons->addWidget(_browseButton, 1);
    footer->addLayout(buttons);
    root->addWidget(_footer);

    // The scope may have no theme controller; the page then works without following theme changes.
    if (ThemeController *theme = ThemeScope::of(&_screen))
        connect(theme, &ThemeController::changed, this, [this] { retext(); });
    // Last, because it reaches into the widgets created above. Until now the buttons have empty
    // labels and the containers are empty.
    retext();
}

// Runs once at build time, then on a language or theme change. The header is rebuilt, the lasting
// widgets get new texts and styles in place, and the closing refresh redraws the rest, so typed
// input is kept.
void SplitTunnelScreenView::retext() {
    const AppLocalizations &l = AppLocalizations::of(&_screen);
    clearBox(_header);
    auto *head = new QHBoxLayout(_header);
    head->setContentsMargins(28, 22, 28, 16);
    head->setSpacing(14);
    head->addWidget(new IconBadge(QStringLiteral("call-split"), accentRed, 44,
                                  [] { return withAlpha(accentRed(), 0.14); }));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(splitTunnelLabel(
        l.pick(kTitle), 20, QFont::Bold, [] { return pal().primaryText; }, false));
    QLabel *subtitle = splitTunnelLabel(
        l.pick(kSubtitle), 12.5, QFont::Normal, [] { return pal().secondaryText; }, false);
    // The Ignored policy keeps a long subtitle from dictating the width of the page; 40 pixels is
    // the least it may shrink to.
    subtitle->setMinimumWidth(40);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(subtitle);
    head->addLayout(titles, 1);

    QWidget *hostsTitle = _titled.front();
    clearBox(hostsTitle);
    column(hostsTitle)->addWidget(sectionLabel(l.pick(kHostsTitle)));

    for (const bool force : {true, false}) {
        // Styled here and not in _build, so that the fields are styled again after a theme change.
        styleSplitTunnelField(hostField(force));
        hostField(force)->setPlaceholderText(l.pick(kHostHint));
        hostField(force)->setAccessibleName(l.pick(kHostHint));
        hostAddButton(force)->setLabel(l.pick(kAdd));
    }
    // Makes room for the magnifier: 18 for the icon plus 8 of gap gives 26.
    styleSplitTunnelField(_search, kSearchIconSize + 8);
    _search->setPlaceholderText(l.pick(kSearchHint));
    _search->setAccessibleName(l.pick(kSearchHint));
    _refreshButton->setToolTip(l.pick(kRefreshTooltip));
    _addManuallyButton->setLabel(l.pick(kAddManually));
    _browseButton->setLabel(l.pick(kBrowse));
    // The footer's buttons stay, so just the note is replaced. Deleting it at once also takes it
    // out of the layout before its successor is appended.
    if (auto *old = _footer->findChild<QLabel *>())
        delete old;
    QLabel *note = splitTunnelLabel(l.pick(kFooterNote), 11.5, QFont::Normal, [] { return pal().mutedText; });
    note->setAlignment(Qt::AlignCenter);
    // The cast relies on _build having given the footer a vertical layout.
    static_cast<QVBoxLayout *>(_footer->layout())->addWidget(note);
    refresh();
}

// Redraws what depends on the screen's state. For a change that touches one part, the screen calls
// fillBanners or fillApps directly and spares the rest.
void SplitTunnelScreenView::refresh() {
    fillBanners();
    _fillRouting();
    _fillHosts(true);
    _fillHosts(false);
    fillApps();
}

void SplitTunnelScreenView::fillBanners() {
    const AppLocalizations &l = AppLocalizations::of(&_screen);
    // Reset before the box is emptied, so reconnectButton() gives null when there is no banner and
    // not a button about to be deleted.
    _reconnectButton = nullptr;
    clearBox(_banners);
    QVBoxLayout *layout = column(_banners);
    // Both conditions count: a change saved for later matters only to a tunnel that is up. The
    // error box below is independent, so the two can appear together.
    if (_screen.isConnected() && _screen.pendingReconnect()) {
        _reconnectButton = new ActionButton(QString(), l.pick(kReconnect), ActionButton::Style::text);
        _reconnectButton->setColour([] { return pal().warning; });
        _reconnectButton->setBusy(_screen.reconnecting());
        // Disabled during the reconnect, and the click handler checks the same flag, so a second
        // reconnect cannot start from here.
        _reconnectButton->setEnabled(!_screen.reconnecting());
        connect(_reconnectButton, &ActionButton::clicked, this, [this] {
            if (!_screen.reconnecting())
                detached::start(_screen._reconnect());
        });
        layout->addWidget(noticeBox(
            QStringLiteral("alert-outline"), [] { return pal().warning; }, l.pick(kReconnectMessage),
            _reconnectButton));
    }
    if (const std::optional<QString> &error = _screen.error())
        layout->addWidget(noticeBox(QStringLiteral("alert-circle-outline"), accentRed, *error));
    // An empty container would still take part in the list's 14-pixel spacing and leave a gap
    // above the routing section. Hidden, it is skipped.
    _banners->setVisible(layout->count() > 0);
}

void SplitTunnelScreenView::_fillRouting() {
    const AppLocalizations &l = AppLocalizations::of(&_screen);
    // Decides the whole section: which card is marked, which explanation appears and which way the
    // two preview rows point.
    const bool only = _screen.config().mode() == SplitTunnelMode::onlySelected;
    clearBox(_routing);
    QVBoxLayout *layout = column(_routing, 12);
    layout->addWidget(sectionLabel(l.pick(kRoutingTitle)));
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    auto *everything = new ModeCard(QStringLiteral("shield-lock-outline"), l.pick(kEverythingTitle),
                                    l.pick(kEverythingSubtitle), !only);
    auto *chosen =
        new ModeCard(QStringLiteral("source-branch"), l.pick(kChosenTitle), l.pick(kChosenSubtitle), only);
    // The screen ignores a click on the mode already in use, so neither card needs its own check.
    connect(everything, &ModeCard::clicked, this, [this] { _screen._setMode(SplitTunnelMode::bypassSelected); });
    connect(chosen, &ModeCard::clicked, this, [this] { _screen._setMode(SplitTunnelMode::onlySelected); });
    cards->addWidget(everything, 1);
    cards->addWidget(chosen, 1);
    layout->addLayout(cards);
    layout->addWidget(splitTunnelLabel(l.pick(only ? kExplainOnly : kExplainBypass), 12.5, QFont::Normal,
                                       [] { return pal().secondaryText; }));

    auto *preview = new TintBox([] { return pal().surface; }, [] { return pal().outline; });
    auto *rows = new QVBoxLayout(preview);
    rows->setContentsMargins(16, 6, 12, 6);
    rows->setSpacing(0);
    // Builds one preview line, with a label on the left and its route on the right. throughVpn
    // selects the colour, icon and text of the route together, so they cannot disagree.
    const auto routeRow = [&](const QString &label, bool throughVpn) {
        auto *row = new QWidget;
        row->setFixedHeight(42);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(splitTunnelLabel(
                         label, 13, QFont::DemiBold, [] { return pal().primaryText; }, false),
                     1);
        h->addWidget(new IconBadge(
            QStringLiteral("chevron-right"), [] { return pal().mutedText; }, 18));
        const ColourFn colour = throughVpn ? ColourFn(green) : ColourFn([] { return pal().secondaryText; });
        auto *chip = new TintBox([colour] { return withAlpha(colour(), 0.14); },
                                 [colour] { return withAlpha(colour(), 0.0); });
        auto *c = new QHBoxLayout(chip);
        c->setContentsMargins(10, 0, 12, 0);
        c->addStretch(1);
        c->setSpacing(6);
        c->addWidget(
            new IconBadge(throughVpn ? QStringLiteral("lock-outline") : QStringLiteral("earth"), colour, 15));
        c->addWidget(splitTunnelLabel(l.pick(throughVpn ? kThroughVpn : kNormalInternet), 11.5, QFont::Bold,
                                      colour, false));
        // A shared minimum width keeps the two chips aligned below each other although their texts
        // differ in length.
        chip->setMinimumWidth(150);
        chip->setFixedHeight(28);
        h->addWidget(chip, 0, Qt::AlignVCenter);
        return row;
    };
    // The two rows take opposite values. With three applications and onlySelected, the first reads
    // (3) and goes through the VPN while everything else uses the normal internet; with
    // bypassSelected it is the reverse. The count ignores the search text.
    rows->addWidget(routeRow(l.pick(kSelectedApps) + QStringLiteral(" (") +
                                 QString::number(_screen.config().apps().size()) + QStringLiteral(")"),
                             only));
    auto *divider = new TintBox([] { return pal().outline; }, [] { return pal().outline; }, nullptr, 0);
    divider->setFixedHeight(1);
    rows->addWidget(divider);
    rows->addWidget(routeRow(l.pick(kEverythingElse), !only));
    layout->addWidget(preview);
    if (_screen.showsWarning())
        layout->addWidget(noticeBox(
            QStringLiteral("alert-outline"), [] { return pal().warning; }, l.pick(kWarning)));
}

void SplitTunnelScreenView::_fillHosts(bool force) {
    const AppLocalizations &l = AppLocalizations::of(&_screen);
    // Container, rules and colour are chosen by the same flag; they have to match, or a card would
    // show the other list's rules.
    QWidget *body = force ? _forceBody : _bypassBody;
    const QStringList &rules = force ? _screen.config().forceVpnHosts() : _screen.config().bypassHosts();
    const ColourFn colour = force ? ColourFn(green) : ColourFn(accentRed);
    clearBox(body);
    QVBoxLayout *layout = column(body, 12);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new IconBadge(force ? QStringLiteral("lock-outline") : QStringLiteral("earth"), colour,
                                  36, [colour] { return withAlpha(colour(), 0.14); }),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    titleLine->addWidget(splitTunnelLabel(
        l.pick(force ? kForceTitle : kBypassTitle), 14, QFont::Bold, [] { return pal().primaryText; },
        false));
    // The counter is muted at zero and takes the card's colour once the list has a rule.
    const ColourFn pillColour = rules.isEmpty() ? ColourFn([] { return pal().mutedText; }) : colour;
    auto *pill = new TintBox([pillColour] { return withAlpha(pillColour(), 0.16); },
                             [pillColour] { return withAlpha(pillColour(), 0.0); });
    auto *p = new QHBoxLayout(pill);
    p->setContentsMargins(9, 1, 9, 1);
    QLabel *count = splitTunnelLabel(QString::number(rules.size()), 11, QFont::Bold, pillColour, false);
    count->setObjectName(QStringLiteral("count"));
    p->addWidget(count);
    titleLine->addWidget(pill);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    texts->addWidget(splitTunnelLabel(l.pick(force ? kForceDescription : kBypassDescription), 12,
                                      QFont::Normal, [] { return pal().secondaryText; }));
    head->addLayout(texts, 1);
    layout->addLayout(head);
    if (rules.isEmpty()) {
        layout->addWidget(noticeBox(
            QStringLiteral("information-outline"), [] { return pal().secondaryText; },
            l.pick(force ? kForceEmpty : kBypassEmpty)));
    } else {
        auto *wrap = new ChipWrap;
        for (const QString &rule : rules) {
            // Chips get the saving state when they are made. _save refreshes at its start and end,
            // so they are rebuilt with the new value each time.
            auto *chip = new HostChip(rule, !_screen.saving(), colour);
            // The rule is captured by value: removing it replaces the configuration whose list
            // this loop reads.
            connect(chip, &HostChip::clicked, this, [this, rule, force] { _screen._removeHost(rule, force); });
            wrap->addChip(chip);
        }
        layout->addWidget(wrap);
    }
    // The input row is not rebuilt, so its enabled state has to be set on every pass, both to lock
    // it during a write and to release it afterwards.
    hostField(force)->setEnabled(!_screen.saving());
    hostAddButton(force)->setEnabled(!_screen.saving());
}

// Redraws the application section from the screen's two filtered lists. It runs on a full refresh,
// on each change of the search text and at the start and end of a catalog load.
void SplitTunnelScreenView::fillApps() {
    const AppLocalizations &l = AppLocalizations::of(&_screen);
    const bool only = _screen.config().mode() == SplitTunnelMode::onlySelected;
    const ColourFn modeColour = only ? ColourFn(green) : ColourFn(accentRed);
    const QList<WindowsAppEntry> selected = _screen.selectedEntries();
    const QList<WindowsAppEntry> available = _screen.availableEntries();

    clearBox(_appHead);
    // Stays null unless a save is running, which is what savingIndicator() reports.
    _savingIndicator = nullptr;
    auto *head = new QHBoxLayout(_appHead);
    head->setContentsMargins(0, 6, 0, 0);
    head->setSpacing(8);
    head->addWidget(sectionLabel(l.pick(only ? kAppsOnly : kAppsBypass)));
    if (_screen.saving()) {
        auto *busy = new Spinner([] { return accentRed(); }, 2);
        busy->setFixedSize(14, 14);
        head->addWidget(busy);
        // At once, not a turn of the event loop later: a short save is over by then.
        busy->show();
        _savingIndicator = busy;
    }
    head->addStretch(1);
    // Counts the stored applications, not the rows shown, so the number does not change while
    // searching.
    head->addWidget(splitTunnelLabel(
        QString::number(_screen.config().apps().size()) + l.pick(kCountSuffix), 11.5, QFont::DemiBold,
        [] { return pal().secondaryText; }, false));

    // The button is made only when a selected row is shown; otherwise clearAllButton() must give
    // null.
    _clearAll = nullptr;
    clearBox(_appList);
    QVBoxLayout *layout = column(_appList, 8);
    const auto miniLabel = [&](const QString &text, QWidget *button) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 0);
        row->addWidget(splitTunnelLabel(
                           text, 11.5, QFont::Bold, [] { return pal().secondaryText; }, false),
                       1);
        if (button)
            row->addWidget(button);
        layout->addLayout(row);
    };
    const auto addRow = [&](const WindowsAppEntry &entry, bool isSelected) {
        auto *row = new AppRow(entry, isSelected, modeColour, _screen.saving(), l.pick(kRunning));
        // The storage value is copied into the handler, so the click does not depend on the entry
        // or the catalog it came from. Both kinds of row call _toggle, which decides whether to
        // add or remove.
        const QString value = entry.storageValue();
        connect(row, &AppRow::clicked, this, [this, value] { _screen._toggle(value); });
        layout->addWidget(row);
    };
    // The hint that nothing is selected is for an empty list without a search. If applications are
    // selected but the search hides them, neither the hint nor the heading appears.
    if (_screen.config().apps().isEmpty() && _screen.query().isEmpty()) {
        layout->addWidget(noticeBox(
            QStringLiteral("information-outline"), [] { return pal().secondaryText; },
            l.pick(only ? kNothingOnly : kNothingBypass)));
    } else if (!selected.isEmpty()) {
        _clearAll = new ActionButton(QString(), l.pick(kClearAll), ActionButton::Style::text);
        _clearAll->setEnabled(!_screen.saving());
        connect(_clearAll, &ActionButton::clicked, this, [this] { detached::start(_screen._clearAllApps()); });
        miniLabel(l.pick(kSelected), _clearAll);
        for (const WindowsAppEntry &entry : selected)
            addRow(entry, true);
    }
    // The heading is also shown when a search finds nothing, so that the message or spinner below
    // does not stand alone.
    if (!available.isEmpty() || (!_screen.query().isEmpty() && selected.isEmpty()))
        miniLabel(l.pick(kChooseApps), nullptr);
    // The spinner is for a catalog with nothing in it yet. During a reload the earlier rows stay
    // on screen and the refresh button shows the activity.
    if (_screen.loadingCatalog() && _screen.catalog().isEmpty()) {
        auto *spinner = new Spinner([] { return accentRed(); }, 2.5);
        spinner->setFixedSize(28, 28);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (available.isEmpty() && !_screen.query().isEmpty() && selected.isEmpty()) {
        QLabel *none =
            splitTunnelLabel(l.pick(kNoMatch), 12.5, QFont::Normal, [] { return pal().secondaryText; });
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
    } else {
        for (const WindowsAppEntry &entry : available)
            addRow(entry, false);
    }
}

void SplitTunnelScreenView::paint(QPainter &painter) const {
    const AppPalette &p = pal();
    // The background goes first, as it covers the whole page and would wipe out the lines drawn
    // after it.
    painter.fillRect(_screen.rect(), p.windowBackground);
    // QRect::bottom() is the last row inside the rectangle: for a header at 0 with height 80 the
    // line lies at 79, not below it.
    const int line = _header->geometry().bottom();
    painter.fillRect(QRect(0, line, _screen.width(), 1), p.outline);
    painter.fillRect(QRect(0, _footer->geometry().top(), _screen.width(), 1), p.outline);
}

QList<AppRow *> SplitTunnelScreenView::appRows() const {
    return _appList->findChildren<AppRow *>();
}

QList<HostChip *> SplitTunnelScreenView::chips(bool force) const {
    // The chips sit inside a wrapping container, so this relies on findChildren searching at any
    // depth.
    return (force ? _forceBody : _bypassBody)->findChildren<HostChip *>();
}

QList<ModeCard *> SplitTunnelScreenView::modeCards() const {
    return _routing->findChildren<ModeCard *>();
}

QStringList SplitTunnelScreenView::shownTexts() const {
    // A widget just added is shown by its layout a moment later, so only an explicit hide counts.
    const auto shown = [this](const QWidget *widget) {
        // Walks up to the page, since a label inside a hidden container is not itself marked
        // hidden. The banner box is an example: fillBanners hides it as a whole.
        for (; widget && widget != &_screen; widget = widget->parentWidget())
            if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return false;
        return true;
    };
    QStringList texts;
    // Lists label texts first and button labels after them, not in screen order. Text in the input
    // fields and their placeholders is not included.
    for (QLabel *label : _screen.findChildren<QLabel *>())
        if (shown(label))
            texts.append(label->text());
    for (ActionButton *button : _screen.findChildren<ActionButton *>())
        if (shown(button))
            texts.append(button->label());
    return texts;
}
