/*
 * Feeds the inbox list from a plain list of messages, building a short-lived card for each
 * measurement and each painting. Heights are cached by message id. A press only calls back: the
 * message stays unread here until setNotifications brings a newer copy. Indices are used
 * unchecked, so callers keep them within 0 to count() - 1.
 */
#include "features/notifications/notification_rows.h"

#include "core/common/bidi_text.h"
#include "features/notifications/notification_card.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/notifications_texts.h"
#include "ui/theme_scope.h"

namespace {

// What a screen reader reads of a long body; the card itself shows at most a few lines.
constexpr qsizetype kSpokenBody = 1000;

QString languageOf(const QWidget *context) {
    const LocaleController *locale = ThemeScope::localeOf(context);
    return locale ? locale->locale() : QStringLiteral("en");
}

} // namespace

NotificationRows::NotificationRows(const QWidget *context, std::function<void(qint64)> markRead)
    : _context(context), _markRead(std::move(markRead)) {}

void NotificationRows::setNotifications(QList<UserNotification> notifications) {
    _notifications = std::move(notifications);
    // Measurements of cards that are gone are dropped; the others stay.
    QHash<qint64, Measured> kept;
    kept.reserve(_notifications.size());
    for (const UserNotification &n : std::as_const(_notifications))
        if (const auto found = _measured.constFind(n.id); found != _measured.cend())
            kept.insert(n.id, *found);
    _measured = std::move(kept);
}

// A linear search for the first match; -1 tells the screen that a message it remembered is gone
// after a reload.
int NotificationRows::indexOf(qint64 id) const {
    for (qsizetype i = 0; i < _notifications.size(); ++i)
        if (_notifications[i].id == id)
            return int(i);
    return -1;
}

int NotificationRows::height(int index, int width) const {
    const UserNotification &n = _notifications[index];
    Measured &m = _measured[n.id];
    // Read state and date are not compared, since neither changes the height. One width is kept
    // per card, so going from 400 to 500 and back measures three times; a new entry's width of -1
    // makes it miss.
    if (m.width == width && m.title == n.title && m.body == n.body)
        return m.height;
    ++_measurements;
    m = {n.title, n.body, width, NotificationCard(n).heightForWidth(width)};
    return m.height;
}

bool NotificationRows::paint(QPainter &painter, int index, const QRect &box, const ItemState &state) const {
    NotificationCard(_notifications[index]).paint(painter, box, languageOf(_context), state.focusedPart == 0);
    return false;
}

bool NotificationRows::pressable(int index, int) const {
    return !_notifications[index].readAt.has_value();
}

void NotificationRows::press(int index, int) {
    // Checked again here, so a press on a card already read calls nothing.
    if (pressable(index, 0) && _markRead)
        _markRead(_notifications[index].id);
}

QString NotificationRows::name(int index, int) const {
    return BidiText::oneLine(_notifications[index].title);
}

QString NotificationRows::description(int index, int) const {
    const UserNotification &n = _notifications[index];
    QStringList parts;
    if (!n.readAt)
        parts.append(AppLocalizations::of(_context).pick(notifications_texts::kUnread));
    parts.append(NotificationCard::formatTime(n.createdAt, languageOf(_context)));
    // The body is cut before it is cleaned, so a huge one costs no more than its first 1000 UTF-16
    // units. A read message without a body is described by its time alone.
    if (!n.body.isEmpty())
        parts.append(BidiText::oneLine(n.body.left(kSpokenBody)));
    return parts.join(QStringLiteral(". "));
}
