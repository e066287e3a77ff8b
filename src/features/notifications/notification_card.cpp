/*
 * Measures one inbox message for a given width and paints it into a given box, keeping no layout
 * between the two. Both prepare their texts through the same helpers and add up the same gaps, so
 * a font, margin or gap changed in heightForWidth must change in paint as well, or the text no
 * longer fits the card. Colours follow the unread state and the theme at the moment of painting.
 */
#include "features/notifications/notification_card.h"

#include "core/common/bidi_text.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPadding = 16;
constexpr int kIcon = 34;

// The title and the body come from the backend: they are shown only cleaned and isolated.
TextBlock titleBlock(const QString &title) {
    // The script test runs on the prepared text. Measuring and painting both come through here, so
    // they agree on font and line height.
    const QString text = BidiText::isolated(title);
    return TextBlock{text,        AppFonts::font(14.5, QFont::DemiBold), 2, hasArabicScript(text), false,
                     leading(1.3)};
}
TextBlock bodyBlock(const QString &body) {
    const QString text = BidiText::paragraphs(body);
    return TextBlock{text, AppFonts::font(13), 8, hasArabicScript(text), false, leading(1.5)};
}
// An empty title keeps its line, so the unread dot beside it never sits on the date below.
double titleHeight(const TextBlock &title, double laidOut) {
    return std::max(laidOut, title.font.pixelSize() * title.lineHeight);
}
QFont timeFont() {
    return AppFonts::font(11.5);
}

} // namespace

QString NotificationCard::formatTime(const DateTime &time, const QString &languageCode) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch()).toLocalTime();
    // Only "fa" picks the Persian locale, which writes the same pattern with Persian digits; every
    // other code falls to en_US.
    return QLocale(languageCode == QLatin1String("fa") ? QStringLiteral("fa_IR") : QStringLiteral("en_US"))
        .toString(local, QStringLiteral("yyyy/MM/dd · HH:mm"));
}

int NotificationCard::heightForWidth(int width) const {
    // A card 480 wide leaves 480 - 32 - 34 - 14 = 400 for the body. The title gets 386: the last
    // 14 are kept for the dot even on a read card, so marking it read does not change its height.
    const double text = width - 2 * kPadding - kIcon - 14;
    const TextBlock title = titleBlock(_notification.title);
    double h = titleHeight(title, title.height(text - 14));
    if (const TextBlock body = bodyBlock(_notification.body); !body.text.isEmpty())
        h += 4 + body.height(text);
    h += 6 + QFontMetricsF(timeFont()).height();
    // The icon sets the least height, 34 + 32 = 66. Rounding up keeps a fraction of a pixel from
    // being lost at the bottom.
    return static_cast<int>(std::ceil(std::max<double>(h, kIcon) + 2 * kPadding));
}

QColor NotificationCard::fillColour() const {
    if (unread())
        return withAlpha(accentRed(), AppColors::isDark() ? 0.13 : 0.10);
    return AppPalette::current().surface;
}

QColor NotificationCard::borderColour() const {
    return unread() ? withAlpha(accentRed(), 0.35) : AppPalette::current().outline;
}

void NotificationCard::paint(QPainter &painter, const QRect &box, const QString &languageCode,
                             bool focused) const {
    painter.save();
    painter.translate(box.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QRect rect(0, 0, box.width(), box.height());
    const int width = box.width();
    QPainterPath card;
    // Half a pixel inwards puts the one-pixel border wholly inside the box.
    card.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    if (!AppColors::isDark())
        painter.fillPath(card.translated(0, 1.5), QColor(0, 0, 0, 10));
    painter.fillPath(card, fillColour());
    painter.setPen(QPen(focused ? accentRed() : borderColour(), focused ? 2 : 1));
    painter.drawPath(card);

    const QRectF iconBox(kPadding, kPadding, kIcon, kIcon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(unread() ? withAlpha(accentRed(), 0.16) : withAlpha(palette.mutedText, 0.14));
    painter.drawRoundedRect(iconBox, 10, 10);
    AppIcon::paint(painter, iconBox.adjusted(8, 8, -8, -8), QStringLiteral("bullhorn-outline"),
                   unread() ? accentRed() : palette.mutedText);

    const double left = kPadding + kIcon + 14;
    const double textWidth = width - left - kPadding;
    double y = kPadding;
    const TextBlock title = titleBlock(_notification.title);
    const double titleUsed = title.paint(painter, QRectF(left, y, textWidth - 14, 400), palette.primaryText);
    if (unread()) {
        const QFontMetricsF metrics(title.font);
        // The advance is that of the whole title, so a wrapped one is held to the column's edge.
        // At 480 wide the dot then ends at 64 + 386 + 9 + 3.5 = 462.5, just short of the padding
        // at 464.
        const double firstLine = std::min(metrics.horizontalAdvance(title.text), textWidth - 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentRed());
        painter.drawEllipse(QPointF(left + firstLine + 9, y + metrics.height() / 2), 3.5, 3.5);
    }
    y += titleHeight(title, titleUsed);
    if (const TextBlock body = bodyBlock(_notification.body); !body.text.isEmpty())
        y += 4 + body.paint(painter, QRectF(left, y + 4, textWidth, 800), palette.secondaryText);
    painter.setFont(timeFont());
    painter.setPen(palette.mutedText);
    // AlignAbsolute keeps the time at the left under a right-to-left painter too.
    painter.drawText(QRectF(left, y + 6, textWidth, QFontMetricsF(timeFont()).height()),
                     Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter,
                     formatTime(_notification.createdAt, languageCode));
    painter.restore();
}
