/*
 * Paints a card that shows whether Telegram is linked, and a centred message with an icon, each
 * using an ActionButton as a child widget for its action. The card takes its link status in the
 * constructor and turns a click into a connect or disconnect signal; it changes no link itself.
 * Its fixed height is summed in _contentHeight() from the same offsets that paintEvent() and
 * resizeEvent() use, so the three have to be changed together. retranslate() renews the button and
 * the height, while the painted texts are picked again at each paint.
 */
#include "features/notifications/telegram_card.h"

#include "core/common/bidi_text.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/notifications_texts.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

using namespace notifications_texts;

namespace {

constexpr int kPadding = 18;
const QColor kTelegramBlue = QColor::fromRgba(argb(0xFF2AABEE));

// Measuring and painting both go through this block, so the height reserved for the status text
// matches the way it is wrapped and spaced on screen.
TextBlock statusBlock(const QString &text) {
    return TextBlock{text, AppFonts::font(13), 4, hasArabicScript(text), false, leading(1.45)};
}

} // namespace

TelegramCard::TelegramCard(TelegramLinkStatus status, QWidget *parent)
    : QWidget(parent), _status(std::move(status)),
      _button(new ActionButton(QString(), QString(), ActionButton::Style::outlined, this)) {
    setObjectName(QStringLiteral("telegram-card"));
    connect(_button, &ActionButton::clicked, this, [this] {
        if (_status.linked)
            emit disconnectRequested();
        else
            emit connectRequested();
    });
    retranslate();
}

// Tries the username first and then the first name. A name that is absent, or that is empty once
// isolated, is passed over, so an empty username still lets the first name show.
QString TelegramCard::handleLine() const {
    if (!_status.linked)
        return {};
    // The names come from Telegram through the backend.
    for (const std::optional<QString> &name : {_status.username, _status.firstName})
        if (name)
            if (const QString shown = BidiText::isolated(*name); !shown.isEmpty())
                return QStringLiteral("@") + shown;
    return {};
}

QString TelegramCard::statusLine() const {
    return AppLocalizations::of(this).pick(_status.linked ? kLinked : kUnlinked);
}

void TelegramCard::retranslate() {
    const AppLocalizations &l = AppLocalizations::of(this);
    _button->setLabel(l.pick(_status.linked ? kDisconnect : kConnect));
    _button->setIcon(_status.linked ? QStringLiteral("link-variant-off") : QStringLiteral("link-variant"));
    // Another language may wrap the status text onto a different number of lines, so the height is
    // worked out again with the texts.
    setFixedSize(kWidth, _contentHeight());
    update();
}

void TelegramCard::setBusy(bool busy) {
    _button->setBusy(busy);
    _button->setEnabled(!busy);
}

// Adds up the rows from top to bottom. With a status text 38 px high and no handle this gives 18 +
// 32 + 12 + 38 + 16 + 38 + 18 = 172; a handle adds 6 px and one line of its font. The sum is
// rounded up so that a fraction of a pixel cuts nothing off.
int TelegramCard::_contentHeight() const {
    double h = kPadding + 32 + 12 + statusBlock(statusLine()).height(kWidth - 2 * kPadding);
    if (!handleLine().isEmpty())
        h += 6 + QFontMetricsF(AppFonts::font(13, QFont::DemiBold)).height();
    h += 16 + 38 + kPadding;
    return static_cast<int>(std::ceil(h));
}

void TelegramCard::resizeEvent(QResizeEvent *) {
    // Placed from the bottom edge, which leaves the 16 px gap counted in _contentHeight() above
    // the button.
    _button->setGeometry(kPadding, height() - kPadding - 38, width() - 2 * kPadding, 38);
}

void TelegramCard::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void TelegramCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    QPainterPath card;
    // The half-pixel inset puts the 1 px outline wholly inside the widget instead of letting its
    // outer half be clipped.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    if (!AppColors::isDark())
        painter.fillPath(card.translated(0, 1.5), QColor(0, 0, 0, 10));
    painter.fillPath(card, palette.surface);
    painter.setPen(QPen(palette.outline, 1));
    painter.drawPath(card);

    const QRectF iconBox(kPadding, kPadding, 32, 32);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(kTelegramBlue, 0.15));
    painter.drawRoundedRect(iconBox, 9, 9);
    AppIcon::paint(painter, iconBox.adjusted(7, 7, -7, -7), QStringLiteral("send"), kTelegramBlue);
    const QString title = AppLocalizations::of(this).pick(kTelegramTitle);
    painter.setFont(AppFonts::font(15, QFont::DemiBold));
    painter.setPen(palette.primaryText);
    // The direction follows the script of the title, and AlignAbsolute keeps the text at the left,
    // beside the icon, even when it runs right to left.
    painter.setLayoutDirection(hasArabicScript(title) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(QRectF(kPadding + 44, kPadding, width() - kPadding * 2 - 44, 32),
                     Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, title);
    double y = kPadding + 32 + 12;
    // The result moves y past the status text, so the handle starts 6 px below its last line.
    y += statusBlock(statusLine())
             .paint(painter, QRectF(kPadding, y, width() - 2 * kPadding, 200), palette.secondaryText);
    const QString handle = handleLine();
    if (!handle.isEmpty()) {
        const QFont font = AppFonts::font(13, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(kTelegramBlue);
        // Set again because the title may have left the painter running right to left, which would
        // move the "@" to the other side.
        painter.setLayoutDirection(Qt::LeftToRight);
        const QRectF box(kPadding, y + 6, width() - 2 * kPadding, QFontMetricsF(font).height());
        // The height allows for one line only, so a long name is shortened rather than wrapped.
        painter.drawText(box, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(handle, Qt::ElideRight, box.width()));
    }
}

EmptyMessage::EmptyMessage(QString icon, QString message, QString actionLabel, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)) {
    setTexts(std::move(message), std::move(actionLabel));
}

// An empty label leaves an existing action as it is. The button is made and connected only once,
// so later calls just rename it and a click is not reported twice.
void EmptyMessage::setTexts(QString message, QString actionLabel) {
    _message = std::move(message);
    if (!actionLabel.isEmpty()) {
        if (!_action) {
            _action =
                new ActionButton(QStringLiteral("refresh"), actionLabel, ActionButton::Style::outlined, this);
            connect(_action, &ActionButton::clicked, this, &EmptyMessage::actionTriggered);
            // Qt does not show a child by itself when it is added to a parent that is already
            // visible.
            _action->show();
        }
        _action->setLabel(actionLabel);
        // The new label may change the size hint, so the button is centred again; the handler does
        // not use its event, hence the null.
        resizeEvent(nullptr);
    }
    update();
}

void EmptyMessage::resizeEvent(QResizeEvent *) {
    if (_action) {
        const QSize hint = _action->sizeHint();
        _action->setGeometry((width() - hint.width()) / 2, height() / 2 + 34, hint.width(), hint.height());
    }
}

void EmptyMessage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    // An action moves the icon and text up by 24 px to make room. At a height of 400 the circle
    // spans 102 to 162, the text 176 to 206, and the button starts at 234.
    const double cy = height() / 2.0 - (_action ? 24 : 0);
    const QRectF circle(width() / 2.0 - 30, cy - 74, 60, 60);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(palette.mutedText, 0.12));
    painter.drawEllipse(circle);
    AppIcon::paint(painter, circle.adjusted(16, 16, -16, -16), _icon, palette.mutedText);
    painter.setFont(AppFonts::font(14.5, QFont::Medium));
    painter.setPen(palette.secondaryText);
    painter.setLayoutDirection(hasArabicScript(_message) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(QRectF(0, cy, width(), 30), Qt::AlignCenter, _message);
}
