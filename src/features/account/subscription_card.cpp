/*
 * Paints the subscription status above a button that is a child widget of its own. The days left
 * decide the tone, and the tone gives one colour shared by tile, icon and main line. contentHeight
 * reserves room for the status row and the button, resizeEvent pins the button to the bottom, and
 * paintEvent centres the tile in the space above it. A click on the button leaves the card as
 * managePlanRequested.
 */
#include "features/account/subscription_card.h"

#include "features/account/account_button.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kTile = 50;
constexpr double kButton = 40;
constexpr double kButtonGap = 18;

QFont mainFont() {
    return AppFonts::font(19, QFont::Bold, tracking(-0.2));
}
QFont renewalFont() {
    return AppFonts::font(13);
}
} // namespace

QColor subscriptionToneColour(SubscriptionTone tone) {
    switch (tone) {
    case SubscriptionTone::expired:
        return accentRed();
    case SubscriptionTone::expiring:
        return AppPalette::current().warning;
    case SubscriptionTone::healthy:
        // Falls through to the final return, which also covers a value outside the enumerators.
        break;
    }
    return AppPalette::current().success;
}

SubscriptionCard::SubscriptionCard(QWidget *parent) : AccountPanel(parent) {
    setObjectName(QStringLiteral("account-subscription-card"));
    // The label stays empty until setContent supplies it, and the colour is passed as a function
    // rather than a fixed value.
    _managePlan = new AccountButton(
        AccountButton::Kind::outlined, QString(), [] { return accentRed(); }, this);
    _managePlan->setObjectName(QStringLiteral("account-manage-plan"));
    connect(_managePlan, &AccountButton::clicked, this, &SubscriptionCard::managePlanRequested);
}

void SubscriptionCard::setContent(Content content) {
    _content = std::move(content);
    _managePlan->setLabel(_content.managePlanLabel);
    updateGeometry();
    update();
}

QColor SubscriptionCard::statusColour() const {
    return subscriptionToneColour(tone());
}

QString SubscriptionCard::mainLine() const {
    // Checked first, so without an expiry the day count has no say in the text.
    if (!_content.hasExpiry)
        return _content.noExpiryText;
    // Only a negative count reads as expired; 0 days left still goes to daysLeftText.
    if (_content.daysLeft && *_content.daysLeft < 0)
        return _content.expiredText;
    // A missing count is formatted as 0, and without a formatter the line is empty, since calling
    // an empty std::function would throw.
    return _content.daysLeftText ? _content.daysLeftText(_content.daysLeft.value_or(0)) : QString();
}

double SubscriptionCard::contentHeight(double) const {
    // The renewal line is counted even when the content has none, so the height does not jump when
    // it appears. The least height is 50 + 18 + 40 = 108.
    const double lines =
        std::ceil(QFontMetricsF(mainFont()).height()) + 4 + std::ceil(QFontMetricsF(renewalFont()).height());
    return std::max(kTile, lines) + kButtonGap + kButton;
}

void SubscriptionCard::resizeEvent(QResizeEvent *) {
    const QRectF box = contentBox();
    _managePlan->setGeometry(QRectF(box.left(), box.bottom() - kButton, box.width(), kButton).toRect());
}

void SubscriptionCard::paintEvent(QPaintEvent *event) {
    // The panel paints first so the content lands on top, and the painter here opens after that
    // call because a widget takes one active painter at a time.
    AccountPanel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QColor colour = statusColour();
    const QRectF box = contentBox();
    // Spare height is split evenly above and below the tile: a content box of 128 leaves 20 beyond
    // the needed 108, so the tile starts 10 lower.
    const double top = box.top() + (box.height() - kButton - kButtonGap - kTile) / 2;

    const QRectF tile(box.left(), top, kTile, kTile);
    painter.setPen(QPen(withAlpha(colour, 0.35), 1));
    painter.setBrush(withAlpha(colour, 0.14));
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    AppIcon::paint(painter, tile.adjusted(13, 13, -13, -13), QStringLiteral("calendar-check-outline"),
                   colour);

    const QString main = mainLine();
    const double mainHeight = std::ceil(QFontMetricsF(mainFont()).height());
    const double renewalHeight = std::ceil(QFontMetricsF(renewalFont()).height());
    const double linesHeight = _content.renewalText ? mainHeight + 4 + renewalHeight : mainHeight;
    const double left = tile.right() + 16;
    // The text is centred on the tile, not on the box, so a single line without a renewal date
    // sits level with the icon.
    double y = tile.center().y() - linesHeight / 2;
    const TextBlock mainText{main, mainFont(), 1, hasArabicScript(main)};
    mainText.paint(painter, QRectF(left, y, box.right() - left, mainHeight), colour);
    if (_content.renewalText) {
        y += mainHeight + 4;
        const TextBlock renewal{*_content.renewalText, renewalFont(), 1,
                                hasArabicScript(*_content.renewalText)};
        renewal.paint(painter, QRectF(left, y, box.right() - left, renewalHeight), palette.secondaryText);
    }
}
