/*
 * Runs the inbox page as a cycle: _reload starts a numbered _run, which empties the area, awaits
 * the inbox and the Telegram status, and hands the result to _show. Marking messages read and
 * unlinking Telegram change nothing locally; they start the cycle again once the server has
 * answered. The coroutines may outlive the page, so each holds a LifetimeGuard and tests it after
 * an await before touching a member. Focus, scroll position and the Telegram busy flag are kept on
 * the page or in the list, because the other widgets are rebuilt by each load.
 */
#include "features/notifications/notifications_screen.h"

#include "core/api/user_api.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "features/notifications/notification_card.h"
#include "features/notifications/notification_rows.h"
#include "features/notifications/telegram_card.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/notifications_texts.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/virtual_list.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

using namespace notifications_texts;

namespace {

constexpr int kMargin = 28;
constexpr int kHeaderHeight = 96;

} // namespace

NotificationsScreen::NotificationsScreen(QWidget *parent)
    : QWidget(parent),
      _markAll(new ActionButton(QStringLiteral("check-all"), QString(), ActionButton::Style::text, this)),
      _spinner(new Spinner([] { return accentRed(); }, 3, this)) {
    setObjectName(QStringLiteral("notifications-screen"));
    _spinner->setFixedSize(36, 36);
    connect(_markAll, &ActionButton::clicked, this, [this] { detached::start(_markAllRead()); });
    _markAll->setLabel(AppLocalizations::of(this).pick(kMarkAllRead));
    auto rows =
        std::make_unique<NotificationRows>(this, [this](qint64 id) { detached::start(_markRead(id)); });
    // Taken before the move: the list owns the rows from the next line on, and this pointer is
    // only valid as long as the list is.
    _rows = rows.get();
    _list = new VirtualList(std::move(rows), 10, this);
    _list->setObjectName(QStringLiteral("notifications-list"));
    _list->hide();
    // Comes last, because the task runs at once up to its first suspension and already uses the
    // list and the spinner.
    _reload();
}

NotificationsScreen::~NotificationsScreen() = default;

TelegramCard *NotificationsScreen::telegramCard() const {
    return _telegram;
}

EmptyMessage *NotificationsScreen::emptyMessage() const {
    return _empty;
}

QList<NotificationCard> NotificationsScreen::cards() const {
    QList<NotificationCard> result;
    // While a load runs, after a failure and for an empty inbox the list is hidden, though the
    // rows may still hold the previous messages. isHidden() does not depend on the window being
    // shown.
    if (_list->isHidden())
        return result;
    for (const UserNotification &n : _rows->notifications())
        result.append(NotificationCard(n));
    return result;
}

QCoro::Task<NotificationsScreen::Loaded> NotificationsScreen::_load() {
    Loaded loaded;
    // The two requests run one after the other, and a throw from either loses both results, so the
    // page never shows half a load.
    loaded.inbox = co_await UserApi::fetchNotifications();
    loaded.status = co_await UserApi::fetchTelegramLink();
    co_return loaded;
}

void NotificationsScreen::_reload() {
    // The number is raised before the task starts. If reload 5 begins while 4 is still waiting, 4
    // finds the number changed when it resumes and leaves the page to 5.
    detached::start(_run(++_generation));
}

QCoro::Task<void> NotificationsScreen::_run(int generation) {
    const LifetimeGuard self(this);
    // Must come before _clearArea: once the list is hidden it no longer has the focus, and there
    // would be nothing to remember.
    _holdFocus();
    _clearArea();
    _state = LoadState::loading;
    _spinner->show();
    _layoutArea();
    std::optional<Loaded> loaded;
    try {
        loaded = co_await _load();
    } catch (...) {
        // A failed load shows its message on the page; nothing else is reported.
    }
    // A later reload replaces the result of an earlier one.
    if (!self || generation != _generation)
        co_return;
    // An empty optional means that the load threw, and _show then builds the failure message.
    _show(loaded);
}

// Hiding the focused list (or another widget of the area) would hand the keyboard focus on along
// the Tab order; the page holds it while the area loads, and the list takes it back, on the same
// card, when it shows again.
void NotificationsScreen::_holdFocus() {
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return;
    bool inArea = false;
    for (QWidget *w : {static_cast<QWidget *>(_list), static_cast<QWidget *>(_telegram.data()),
                       static_cast<QWidget *>(_empty.data())})
        inArea = inArea || (w && (w == focused || w->isAncestorOf(focused)));
    // Focus outside the area, on the mark-all button for one, is left alone. So is the page's own
    // focus during a second reload, which keeps the card remembered by the first.
    if (!inArea)
        return;
    if (_list->hasFocus()) {
        _returnFocus = true;
        const int current = _list->currentIndex();
        // The id is remembered, not the index, since a new message moves the indices. With no
        // current card, -1 is stored, which later finds no row.
        _focusedCard = current >= 0 && current < _list->count() ? _rows->notifications()[current].id : -1;
    }
    setFocus(Qt::OtherFocusReason);
}

// The area's widgets go once control is back in the event loop: Retry, for one, clears the area
// from inside its own click. The list stays, with its measurements and its place, for the next
// result.
void NotificationsScreen::_clearArea() {
    for (QWidget *w : {static_cast<QWidget *>(_telegram.data()), static_cast<QWidget *>(_empty.data())}) {
        if (w) {
            w->hide();
            w->deleteLater();
        }
    }
    // Cleared at once, as the deletion itself comes later: layout and text changes in between must
    // not reach the outgoing widgets.
    _telegram = nullptr;
    _empty = nullptr;
    _message = Message::none;
    _list->hide();
}

void NotificationsScreen::_show(const std::optional<Loaded> &loaded) {
    _spinner->hide();
    if (!loaded) {
        _state = LoadState::failed;
        _message = Message::failed;
        // Built without texts: _applyTexts chooses them from _message, which therefore has to be
        // set first.
        _empty = new EmptyMessage(QStringLiteral("cloud-off-outline"), QString(), QString(), this);
        connect(_empty, &EmptyMessage::actionTriggered, this, &NotificationsScreen::_reload);
        _applyTexts();
        _empty->show();
        // The page keeps the focus it holds, and a later successful retry does not pull it into
        // the list.
        _returnFocus = false;
        _layoutArea();
        return;
    }
    _state = LoadState::loaded;
    _telegram = new TelegramCard(loaded->status, this);
    connect(_telegram, &TelegramCard::connectRequested, this, [this] { detached::start(_createLinkCode()); });
    connect(_telegram, &TelegramCard::disconnectRequested, this,
            [this] { detached::start(_unlinkTelegram()); });
    // A reload can replace the card while a link request is under way; the page's flag makes the
    // new card busy too.
    _telegram->setBusy(_telegramBusy);
    _telegram->show();
    if (loaded->inbox.notifications.isEmpty()) {
        _message = Message::empty;
        _empty = new EmptyMessage(QStringLiteral("bell-off-outline"), QString(), QString(), this);
        _applyTexts();
        // The message spans the whole area, the Telegram card included. Clicks pass through it and
        // it lies lowest, so the card stays usable. The failure message does take clicks, as it
        // carries Retry.
        _empty->setAttribute(Qt::WA_TransparentForMouseEvents);
        _empty->show();
        _empty->lower();
    } else {
        // The card that was at the top of the view stays there when it is still in the list.
        const std::optional<qint64> anchorId =
            _list->count() > 0 ? std::optional(_rows->notifications()[_list->anchor().first].id)
                               : std::nullopt;
        // Read before setNotifications, while the list's indices still refer to the old messages.
        // If the top card was at index 0 with offset 12 and one message arrives above it, the list
        // scrolls to index 1 with the same 12.
        const int anchorOffset = _list->count() > 0 ? _list->anchor().second : 0;
        _rows->setNotifications(loaded->inbox.notifications);
        // Heights depend on the width, so the list gets its geometry before it is reset and
        // scrolled.
        _layoutArea();
        _list->reset();
        if (anchorId && _rows->indexOf(*anchorId) >= 0)
            _list->scrollToAnchor(_rows->indexOf(*anchorId), anchorOffset);
        _list->show();
        // Unless the person has moved on meanwhile.
        if (_returnFocus && hasFocus()) {
            // If the remembered card is gone, the list still takes the focus but its current card
            // is not set here.
            const int card = _rows->indexOf(_focusedCard);
            if (card >= 0)
                _list->setCurrent(card);
            _list->setFocus(Qt::OtherFocusReason);
        }
    }
    _returnFocus = false;
    _layoutArea();
}

// The kind of message is kept in _message rather than its words, so this can run again after a
// language change. The empty inbox gets no action label.
void NotificationsScreen::_applyTexts() {
    const AppLocalizations &l = AppLocalizations::of(this);
    _markAll->setLabel(l.pick(kMarkAllRead));
    if (!_empty)
        return;
    if (_message == Message::failed)
        _empty->setTexts(l.pick(kLoadFailed), l.pick(kRetry));
    else if (_message == Message::empty)
        _empty->setTexts(l.pick(kEmpty), QString());
}

void NotificationsScreen::_layoutArea() {
    // In a page of 1000 by 700 the area starts at 28, 96 and measures 944 by 576. The spinner is
    // 36 wide, hence the 18 taken off the centre.
    const QRect area(kMargin, kHeaderHeight, width() - 2 * kMargin, height() - kHeaderHeight - kMargin);
    _spinner->move(area.center() - QPoint(18, 18));
    const QSize hint = _markAll->sizeHint();
    // The width follows the label, so a new label needs this layout again to stay against the
    // right margin.
    _markAll->setGeometry(width() - kMargin - hint.width(), 30, hint.width(), hint.height());
    if (_state == LoadState::failed && _empty) {
        _empty->setGeometry(area);
        return;
    }
    if (_empty)
        _empty->setGeometry(area);
    if (_telegram)
        _telegram->move(area.topLeft());
    if (_list)
        _list->setGeometry(area.left() + TelegramCard::kWidth + 18, area.top(),
                           area.width() - TelegramCard::kWidth - 18, area.height());
}

void NotificationsScreen::resizeEvent(QResizeEvent *) {
    _layoutArea();
}

void NotificationsScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) {
        // The texts go first, because the layout below measures the new button label. The list is
        // refreshed since the cards write their times by language.
        _applyTexts();
        _list->refresh();
        _layoutArea();
    }
    QWidget::changeEvent(event);
}

void NotificationsScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const AppLocalizations &l = AppLocalizations::of(this);
    painter.fillRect(rect(), palette.windowBackground);
    const QRectF bell(kMargin, 28, 44, 44);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accentSoft());
    painter.drawRoundedRect(bell, 12, 12);
    AppIcon::paint(painter, bell.adjusted(11, 11, -11, -11), QStringLiteral("bell-outline"), accentRed());
    const double left = bell.right() + 14;
    // The title ends 12 before the button, so it relies on the geometry set by _layoutArea.
    const double right = _markAll->geometry().left() - 12;
    const QString title = l.pick(kTitle);
    // The direction orders mixed text within the line; AlignAbsolute below still keeps both lines
    // beside the bell.
    painter.setLayoutDirection(l.isPersian() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setFont(AppFonts::font(21, QFont::Bold));
    painter.setPen(palette.primaryText);
    painter.drawText(QRectF(left, 26, right - left, 28), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter,
                     title);
    painter.setFont(AppFonts::font(13));
    painter.setPen(palette.mutedText);
    painter.drawText(QRectF(left, 54, right - left, 20), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter,
                     l.pick(kSubtitle));
}

QCoro::Task<void> NotificationsScreen::_markRead(qint64 id) {
    const LifetimeGuard self(this);
    // If the request throws, the reload is skipped and the list stays as it was.
    co_await UserApi::markNotificationRead(id);
    if (self)
        _reload();
}

QCoro::Task<void> NotificationsScreen::_markAllRead() {
    const LifetimeGuard self(this);
    co_await UserApi::markAllNotificationsRead();
    if (self)
        _reload();
}

QCoro::Task<void> NotificationsScreen::_createLinkCode() {
    const LifetimeGuard self(this);
    const AppLocalizations &l = AppLocalizations::of(this);
    // Held on the page as well as the card, and _telegram is looked up again after each await,
    // since a reload may have replaced or removed the card.
    _telegramBusy = true;
    if (_telegram)
        _telegram->setBusy(true);
    QString code;
    std::exception_ptr failure;
    try {
        code = co_await UserApi::createTelegramLinkCode();
    } catch (...) {
        // Stored rather than let through, so the busy state is taken back below before the error
        // goes on.
        failure = std::current_exception();
    }
    // A failure still goes on to the caller after the page has closed; only the dialog is moot.
    if (!self && !failure)
        co_return;
    if (!failure) {
        const QString command = QStringLiteral("/link ") + code;
        auto *commandLabel = new QLabel(command);
        commandLabel->setObjectName(QStringLiteral("telegram-link-command"));
        // Plain text shows the code literally, even if it contains characters that look like
        // markup.
        commandLabel->setTextFormat(Qt::PlainText);
        commandLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        commandLabel->setFont(AppFonts::mono(22, QFont::Bold));
        commandLabel->setStyleSheet(QStringLiteral("color: %1;").arg(accentRed().name()));
        commandLabel->setMinimumHeight(40);
        // The copy button's handler is built before the card it closes, so both share this slot,
        // filled once the card exists. It does not own the card and turns null when the card is
        // destroyed.
        auto card = std::make_shared<QPointer<AlertCard>>();
        std::vector<AlertCard::Button> buttons{
            {l.pick(kCopy), AlertCard::ButtonRole::secondary, {}, [card, command] {
                 QGuiApplication::clipboard()->setText(command);
                 if (*card && AppDialog::isOpen(*card))
                     AppDialog::close(*card);
             }}};
        buttons.front().icon = QStringLiteral("content-copy");
        *card = new AlertCard(l.pick(kDialogTitle), l.pick(kDialogText), std::move(buttons), commandLabel);
        // The Telegram card stays busy until the dialog has closed. The page may go in the
        // meantime, hence the second test of self below.
        co_await AppDialog::show(this, *card);
    }
    if (self) {
        _telegramBusy = false;
        if (_telegram)
            _telegram->setBusy(false);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> NotificationsScreen::_unlinkTelegram() {
    const LifetimeGuard self(this);
    _telegramBusy = true;
    if (_telegram)
        _telegram->setBusy(true);
    std::exception_ptr failure;
    try {
        co_await UserApi::unlinkTelegram();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _telegramBusy = false;
        if (_telegram)
            _telegram->setBusy(false);
        // The flag is already down here, so the card built by the reload starts idle. After a
        // failure the present card stays and is merely released.
        if (!failure)
            _reload();
    }
    if (failure)
        std::rethrow_exception(failure);
}
