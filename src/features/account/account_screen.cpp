/*
 * Fills and arranges the account page and runs the dialogs opened from it. _refresh() is the
 * central step: it derives a summary from the profile and the clock, writes the texts into the
 * cards, then calls _layOutBody(), as heights depend on the texts. A new profile, a new clock, a
 * language change and showing the page lead there; a resize needs the layout alone. Dialogs are
 * coroutines started detached, so those that go on after an await must check that the page still
 * exists.
 */
#include "features/account/account_screen.h"

#include "core/api/api_exception.h"
#include "core/api/user_api.h"
#include "core/common/bidi_text.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "features/account/account_button.h"
#include "features/account/account_header.h"
#include "features/account/change_password_dialog.h"
#include "features/account/devices_dialog.h"
#include "features/account/dialog_card.h"
#include "features/account/manage_item.h"
#include "features/account/manage_list.h"
#include "features/account/profile_card.h"
#include "features/account/short_month_date.h"
#include "features/account/subscription_card.h"
#include "features/account/text_label.h"
#include "features/account/traffic_card.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/account_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/overlay_host.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

namespace t = account_texts;

namespace {

constexpr int kSidePadding = 28;
constexpr int kTopPadding = 26;
constexpr int kHeaderGap = 22;
constexpr int kCardGap = 18;
constexpr int kSectionGap = 30;
constexpr int kSectionTitleGap = 12;
constexpr int kBottomPadding = 32;

// A dialog card with a paragraph in the secondary text colour.
DialogCard *textDialog(const QString &title, const QString &text) {
    auto *card = new DialogCard(title, 420);
    auto *body = new TextLabel([] { return AppFonts::font(14); },
                               [] { return AppPalette::current().secondaryText; }, 8);
    body->setObjectName(QStringLiteral("dialog-message"));
    body->setLineHeight([] { return leading(1.5); });
    body->setText(text);
    card->addContent(body);
    return card;
}

} // namespace

AccountScreen::AccountScreen(std::optional<UserProfile> profile, std::function<void()> close,
                             std::function<void()> signOut, QWidget *parent)
    : QWidget(parent), _profile(std::move(profile)), _close(std::move(close)), _signOut(std::move(signOut)),
      _clock([] { return DateTime::now(); }) {
    setObjectName(QStringLiteral("account-screen"));
    _header = new AccountHeader(this);
    // The callback may be empty, in which case the close button does nothing.
    connect(_header, &AccountHeader::closeRequested, this, [this] {
        if (_close)
            _close();
    });

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("account-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // With both bars hidden the viewport keeps its full width, so the column does not shift when
    // the content grows taller than the page.
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // _layOutBody() sizes the body itself; a resizable scroll area would override that size.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    // The viewport can change size at another moment than this widget, and the column is measured
    // from the viewport, so its resizes are watched in eventFilter().
    _scroll->viewport()->installEventFilter(this);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("account-body"));
    _scroll->setWidget(_body);
    // The page paints its own background behind the scrolled column.
    _body->setAutoFillBackground(false);

    _profileCard = new ProfileCard(_body);
    _trafficCard = new TrafficCard(_body);
    _subscriptionCard = new SubscriptionCard(_body);
    connect(_subscriptionCard, &SubscriptionCard::managePlanRequested, this,
            [this] { detached::start(_openManagePlan()); });
    _sectionTitle = new TextLabel([] { return AppFonts::font(16, QFont::DemiBold, tracking(-0.1)); },
                                  [] { return AppPalette::current().primaryText; }, 1, _body);
    _manageList = new ManageList(_body);
    // Makes a click handler from a dialog coroutine of this page. Each click starts the coroutine
    // as a detached task, since a plain handler cannot await it.
    const auto start = [this](QCoro::Task<void> (AccountScreen::*dialog)()) {
        return [this, dialog] { detached::start((this->*dialog)()); };
    };
    // The labels stay empty until _refresh() sets them by position, so the order of these items
    // must match the indexes used there.
    _manageList->addItem(
        new ManageItem(QStringLiteral("key-outline"), {}, false, start(&AccountScreen::_showChangePassword)));
    _manageList->addItem(
        new ManageItem(QStringLiteral("devices"), {}, false, start(&AccountScreen::_showDevices)));
    _manageList->addItem(
        new ManageItem(QStringLiteral("credit-card-outline"), {}, false, start(&AccountScreen::_comingSoon)));
    _manageList->addItem(new ManageItem(QStringLiteral("receipt-text-outline"), {}, false,
                                        start(&AccountScreen::_comingSoon)));
    _manageList->addItem(new ManageItem(QStringLiteral("delete-outline"), {}, true,
                                        start(&AccountScreen::_confirmDeleteAccount)));
    // This must come last: _refresh() uses the widgets created above and the clock from the
    // initialiser list.
    _refresh();
}

const QList<ManageItem *> &AccountScreen::manageItems() const {
    return _manageList->items();
}

void AccountScreen::setProfile(std::optional<UserProfile> profile) {
    _profile = std::move(profile);
    _refresh();
}

void AccountScreen::setClock(std::function<DateTime()> clock) {
    _clock = std::move(clock);
    _refresh();
}

QString AccountScreen::_fmtDate(const DateTime &time) const {
    return shortMonthDate(time, AppLocalizations::of(this).localeName());
}

void AccountScreen::_refresh() {
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // The clock is read at each refresh, so a test or caller that replaces it through setClock()
    // changes the days left as well.
    const AccountSummary s = AccountSummary::from(_profile, _clock());

    _header->setTexts(l10n.pick(t::kTitle), l10n.pick(t::kSubtitle), l10n.pick(t::kClose));

    ProfileCard::Content profile;
    // The name, the address and the plan's name are the backend's: shown cleaned and isolated.
    profile.avatarLetter = avatarLetterOf(BidiText::oneLine(s.displayName));
    // Without a profile the summary's own texts are shown as they are, with no isolation.
    profile.displayName = _profile ? BidiText::isolated(s.displayName) : s.displayName;
    profile.email = _profile ? BidiText::isolated(s.email) : s.email;
    profile.planBadge = s.planName ? BidiText::isolated(*s.planName) : l10n.pick(t::kFreePlan);
    profile.active = s.active;
    profile.activeText = l10n.pick(t::kActive);
    profile.inactiveText = l10n.pick(t::kInactive);
    // Without a date the memberSince text of the fresh content object is left untouched.
    if (s.memberSince)
        profile.memberSince = l10n.pick(t::kMemberSince) + _fmtDate(*s.memberSince);
    _profileCard->setContent(std::move(profile));

    _trafficCard->setTitle(l10n.pick(t::kTrafficUsage));
    // The values are matched by position, so their order must follow the fields of the card's
    // content type.
    _trafficCard->setContent({s.limited, s.used, s.total, s.remaining, s.fraction, l10n.pick(t::kUsed),
                              l10n.pick(t::kRemaining), l10n.pick(t::kUnlimited)});

    _subscriptionCard->setTitle(l10n.pick(t::kSubscription));
    SubscriptionCard::Content subscription;
    subscription.hasExpiry = s.expiry.has_value();
    subscription.daysLeft = s.daysLeft;
    subscription.noExpiryText = l10n.pick(t::kNoExpiry);
    subscription.expiredText = l10n.pick(t::kExpired);
    // The suffix is copied into the function, which the card can call after this method has
    // returned.
    subscription.daysLeftText = [suffix = l10n.pick(t::kDaysLeft)](qint64 days) {
        return QString::number(days) + suffix;
    };
    if (s.expiry)
        subscription.renewalText = l10n.pick(t::kRenewsOn) + _fmtDate(*s.expiry);
    subscription.managePlanLabel = l10n.pick(t::kManagePlan);
    _subscriptionCard->setContent(std::move(subscription));

    _sectionTitle->setText(l10n.pick(t::kManageAccount));
    // The indexes follow the order in which the constructor added the items: 0 is the password, 4
    // the deletion.
    const QList<ManageItem *> &items = _manageList->items();
    items[0]->setLabel(l10n.pick(t::kChangePassword));
    // The device limit stands between two translated parts, so each language can place words on
    // either side of the number.
    items[1]->setLabel(l10n.pick(t::kDevicesBefore) + QString::number(s.deviceLimit) +
                       l10n.pick(t::kDevicesAfter));
    items[2]->setLabel(l10n.pick(t::kPaymentMethod));
    items[3]->setLabel(l10n.pick(t::kBillingHistory));
    items[4]->setLabel(l10n.pick(t::kDeleteAccount));
    // New texts can wrap to another number of lines, so positions are worked out again after the
    // last one is set.
    _layOutBody();
}

void AccountScreen::_layOutBody() {
    const int available = _scroll->viewport()->width();
    // A viewport 600 wide leaves 600 - 2 * 28 = 544, unless the maximum is smaller. The outer max
    // keeps the width from going negative while the viewport is still tiny, as before the first
    // real layout.
    _columnWidth = std::max(0, std::min(kMaxColumnWidth, available - 2 * kSidePadding));
    const int x = (available - _columnWidth) / 2;
    const int w = _columnWidth;
    int y = 0;
    const int profileHeight = _profileCard->heightForWidth(w);
    _profileCard->setGeometry(x, y, w, profileHeight);
    y += profileHeight + kCardGap;

    _sideBySide = w >= kSideBySideWidth;
    if (_sideBySide) {
        // For w = 701 each half is (701 - 18) / 2 = 341. The second card is placed from the right
        // edge, at x + 360, so the odd pixel widens the gap and both outer edges stay aligned.
        const int half = (w - kCardGap) / 2;
        // Both cards take the taller one's height so that their bottom edges line up.
        const int height =
            std::max(_trafficCard->heightForWidth(half), _subscriptionCard->heightForWidth(half));
        _trafficCard->setGeometry(x, y, half, height);
        _subscriptionCard->setGeometry(x + w - half, y, half, height);
        y += height;
    } else {
        const int traffic = _trafficCard->heightForWidth(w);
        _trafficCard->setGeometry(x, y, w, traffic);
        y += traffic + kCardGap;
        const int subscription = _subscriptionCard->heightForWidth(w);
        _subscriptionCard->setGeometry(x, y, w, subscription);
        y += subscription;
    }
    y += kSectionGap;
    const int titleHeight = _sectionTitle->heightForWidth(w);
    _sectionTitle->setGeometry(x + 4, y, w - 4, titleHeight);
    y += titleHeight + kSectionTitleGap;
    // The list keeps the height it already has; only its place and width are set here.
    _manageList->setGeometry(x, y, w, _manageList->height());
    y += _manageList->height() + kBottomPadding;
    // The body is as wide as the viewport, not the column, so there is nothing to scroll sideways
    // and the margins belong to the scrolled area.
    _body->resize(available, y);

    // The header lines up with the column below it.
    const int headerHeight =
        _header->heightForWidth(w) > 0 ? _header->heightForWidth(w) : _header->sizeHint().height();
    _header->setGeometry(x, kTopPadding, w, headerHeight);
    const int scrollTop = kTopPadding + headerHeight + kHeaderGap;
    // A new geometry can resize the viewport, which calls this method again through eventFilter().
    // That second pass lays the column out for the new width, finds the geometry already equal and
    // stops.
    if (_scroll->geometry() != QRect(0, scrollTop, width(), height() - scrollTop))
        _scroll->setGeometry(0, scrollTop, width(), height() - scrollTop);
}

void AccountScreen::resizeEvent(QResizeEvent *) {
    _layOutBody();
}

void AccountScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The days left may have changed while the page was hidden, so they are worked out again each
    // time it is shown.
    _refresh();
}

bool AccountScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        _layOutBody();
    // The resize is only observed; the event still goes on to the viewport.
    return QWidget::eventFilter(watched, event);
}

void AccountScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange)
        _refresh();
    QWidget::changeEvent(event);
}

void AccountScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::current().windowBackground);
}

QCoro::Task<void> AccountScreen::_showChangePassword() {
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QPointer<AccountScreen> self(this);
    // The dialog may call this after the page is gone, so it holds a QPointer instead of this and
    // its own copies of the texts.
    auto changed = [self, title = l10n.pick(t::kChangePassword), text = l10n.pick(t::kPasswordChanged)] {
        // Only a page still on screen says so.
        if (self && self->isVisible())
            detached::start(self->_showMessageDialog(title, text));
    };
    co_await AppDialog::show(this, new ChangePasswordDialog(l10n, changed));
}

QCoro::Task<void> AccountScreen::_showDevices() {
    auto *dialog = new DevicesDialog(AppLocalizations::of(this));
    // Loading is requested before the await, because code after it would run only once the dialog
    // has finished.
    dialog->reload();
    co_await AppDialog::show(this, dialog);
}

QCoro::Task<void> AccountScreen::_confirmDeleteAccount() {
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // The texts and the sign-out callback are copied into the coroutine before its first await;
    // afterwards the page and its members may no longer exist.
    const QString failedTitle = l10n.pick(t::kDeleteFailedTitle);
    const QString connectionFailed = l10n.pick(t::kConnectionFailed);
    const std::function<void()> signOut = _signOut;
    const LifetimeGuard self(this);

    DialogCard *card = textDialog(l10n.pick(t::kDeleteTitle), l10n.pick(t::kDeleteText));
    card->setObjectName(QStringLiteral("delete-account-dialog"));
    auto *cancel = card->addAction(new AccountButton(AccountButton::Kind::text, l10n.pick(t::kCancel),
                                                     [] { return AppPalette::current().secondaryText; }));
    auto *confirm = card->addAction(new AccountButton(
        AccountButton::Kind::filled, l10n.pick(t::kDeletePermanently), [] { return accentRed(); }));
    connect(cancel, &AccountButton::clicked, card, [card] { AppDialog::close(card); });
    connect(confirm, &AccountButton::clicked, card, [card] { AppDialog::close(card, true); });
    const QVariant choice = co_await AppDialog::show(this, card);
    // Only the confirm button closes with true. Cancel passes no value, and an empty QVariant
    // converts to false, so it ends here without a request.
    if (!choice.toBool())
        co_return;

    // C++ does not allow co_await inside a catch block, so the error text is stored here and the
    // message shown after the try.
    std::optional<QString> failure;
    try {
        co_await UserApi::deleteAccount();
    } catch (const ApiException &error) {
        failure = error.shownMessage();
    } catch (...) {
        // An error other than ApiException has no text meant for display, so the general
        // connection message stands in for it.
        failure = connectionFailed;
    }
    if (!failure) {
        // The account is gone, so the sign-out runs even when this page has closed meanwhile; the
        // callback (a copy, not a member of this page) checks that its screen still exists.
        if (signOut)
            signOut();
        co_return;
    }
    // The guard comes first, since isVisible() would touch a destroyed page. A page that is merely
    // hidden shows no message either.
    if (self && isVisible())
        co_await _showMessageDialog(failedTitle, *failure);
}

// The texts are taken by value: a coroutine can outlive the caller's strings, and a reference
// would then dangle after a suspension.
QCoro::Task<void> AccountScreen::_showMessageDialog(QString title, QString message) {
    const AppLocalizations &l10n = AppLocalizations::of(this);
    DialogCard *card = textDialog(title, message);
    card->setObjectName(QStringLiteral("message-dialog"));
    auto *ok = card->addAction(
        new AccountButton(AccountButton::Kind::text, l10n.pick(t::kOk), [] { return accentRed(); }));
    ok->setMinimumWidth(72);
    // Using the card as the context object ends the connection together with the card.
    connect(ok, &AccountButton::clicked, card, [card] { AppDialog::close(card); });
    co_await AppDialog::show(this, card);
}

QCoro::Task<void> AccountScreen::_comingSoon() {
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Payment method and billing history share this notice, so both rows lead to the same dialog.
    co_await _showMessageDialog(l10n.pick(t::kComingSoon), l10n.pick(t::kFutureUpdate));
}

QCoro::Task<void> AccountScreen::_openManagePlan() {
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Same notice as _comingSoon(), but under the plan's own title.
    co_await _showMessageDialog(l10n.pick(t::kManagePlanTitle), l10n.pick(t::kFutureUpdate));
}
