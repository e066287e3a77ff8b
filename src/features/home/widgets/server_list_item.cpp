/*
 * Paints one row from the values passed in and keeps no state of its own. The layers go down in
 * order: hover and selection backgrounds, the row's focus ring, flag, country name, latency or
 * spinner, and the star last. Both side columns have fixed widths, so the name takes what is left
 * between them. The result of the paint call tells the caller whether the row is still animating.
 */
#include "features/home/widgets/server_list_item.h"

#include "core/common/bidi_text.h"
#include "features/home/location_ping.h"
#include "features/home/widgets/flag_image.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_block.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPadding = 14;
constexpr int kStar = 30;
constexpr int kFlagHeight = 32;
constexpr qint64 kSpinMs = 1400;
} // namespace

// Spinning is tested first because a row not yet measured has no latency either; past that test,
// an empty latency means the measurement ended without an answer.
QString ServerListItem::pingText(const Input &input) {
    if (pingSpins(input))
        return {};
    if (!input.latency)
        return QStringLiteral("Timeout");
    return QString::number(*input.latency) + QStringLiteral(" ms");
}

// QRect::right() is the last pixel inside the row, hence the + 1. A row 300 wide and 56 high at
// the origin puts the star at x 256, y 13.
QRect ServerListItem::starRect(const QRect &row) {
    return {row.right() + 1 - kPadding - kStar, row.top() + (row.height() - kStar) / 2, kStar, kStar};
}

bool ServerListItem::paint(QPainter &painter, const QRect &row, const Input &input, const Look &look,
                           QWidget *flagWaiter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QRectF box = QRectF(row).adjusted(2, 2, -2, -2);
    // The hover look shows only on what is not selected.
    const double hover = look.hover * (1 - look.selection);
    if (hover > 0 || look.selection > 0) {
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        if (hover > 0)
            painter.fillPath(path, withAlpha(palette.primaryText, 0.05 * hover));
        if (look.selection > 0) {
            // The fade multiplies the colour's own alpha, so a full selection ends at the accent's
            // normal translucency and not at an opaque fill.
            painter.fillPath(path, withAlpha(accentSoft(), accentSoft().alphaF() * look.selection));
            // The bar starts and ends 10 px in, where the rounded corners end.
            painter.fillRect(QRectF(box.left(), box.top() + 10, 3, box.height() - 20),
                             withAlpha(accentRed(), accentRed().alphaF() * look.selection));
        }
    }
    if (look.rowFocused) {
        painter.setPen(QPen(accentRed(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 px pen, so the stroke stays inside the box.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
    const QRectF flag(row.left() + kPadding, row.top() + (row.height() - kFlagHeight) / 2.0,
                      std::ceil(kFlagHeight * 1.4), kFlagHeight);
    FlagImage::paintFlag(painter, flag.adjusted(0.5, 0.5, -0.5, -0.5), input.server.countryCode, 6,
                         flagWaiter);

    const QRect star = starRect(row);
    const QFont pingFont = AppFonts::mono(12.5, QFont::Medium);
    const double pingWidth = 74;
    // The width does not depend on the text, so the name does not shift when a spinner turns into
    // a number. In a 300 px row the label spans 174 to 248, and the name gets 93 px from 73.
    const QRectF ping(star.left() - 8 - pingWidth, row.top(), pingWidth, row.height());
    const double nameLeft = flag.right() + 14;
    const QString country = BidiText::isolated(input.server.country);
    TextBlock name{country, AppFonts::font(14, QFont::Medium), 1, hasArabicScript(country)};
    const QFontMetricsF metrics(name.font);
    name.paint(painter,
               QRectF(nameLeft, row.top() + (row.height() - metrics.height()) / 2, ping.left() - nameLeft - 8,
                      metrics.height()),
               blend(palette.secondaryText, palette.primaryText, look.selection));

    const bool spins = pingSpins(input);
    if (spins) {
        // One turn per kSpinMs: a clock of 2100 ms gives 700 / 1400 = 0.5. Rows painted with the
        // same clock turn in step.
        const double phase = double(look.clockMs % kSpinMs) / kSpinMs;
        paintSpinnerArc(
            painter,
            QRectF(ping.right() - 16, row.top() + row.height() / 2.0 - 8, 16, 16).adjusted(2, 2, -2, -2),
            palette.mutedText, 2, phase);
    } else {
        const QColor colour =
            input.latency ? QColor::fromRgba(LocationPing::color(input.latency, input.server.countryCode,
                                                                 AppColors::isDark(), accentRed().rgba()))
                          : accentRed();
        painter.setFont(pingFont);
        painter.setPen(colour);
        // Keeps the number ahead of its unit in a right-to-left interface; AlignAbsolute below
        // likewise keeps the label at the right edge.
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.drawText(ping, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, pingText(input));
    }
    if (look.starFocused) {
        painter.setPen(QPen(accentRed(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(star).adjusted(1, 1, -1, -1), 8, 8);
    }
    AppIcon::paint(painter, QRectF(star).adjusted(5, 5, -5, -5),
                   input.favourite ? QStringLiteral("star") : QStringLiteral("star-outline"),
                   input.favourite ? QColor::fromRgba(argb(0xFFF5B301)) : palette.mutedText);
    return spins;
}
