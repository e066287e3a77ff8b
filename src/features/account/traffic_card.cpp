/*
 * Draws the usage card by hand: paintEvent lets AccountPanel paint first, then fills contentBox()
 * with either the unlimited sign or a ring and two amount lines. setContent replaces _content as a
 * whole, and the texts and the ring colour are worked out from it again at each paint, so nothing
 * derived can go stale. The public line getters share their amounts with the painted lines, but
 * leave out the direction marks that paintEvent adds for Arabic script.
 */
#include "features/account/traffic_card.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kRing = 104;
constexpr double kStroke = 10;

QFont lineFont() {
    return AppFonts::font(13.5, QFont::Medium);
}
} // namespace

QString fixedDecimals(double value, int decimals) {
    // QString::number would write these values as "nan" and "inf", so they are answered before it
    // is reached.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(value, 'f', decimals);
}

TrafficCard::TrafficCard(QWidget *parent) : AccountPanel(parent) {
    setObjectName(QStringLiteral("account-traffic-card"));
}

void TrafficCard::setContent(Content content) {
    _content = std::move(content);
    updateGeometry();
    update();
}

QString TrafficCard::percentText() const {
    // A fraction of 0.4237 gives "42%". It is not clamped, so 1.2 reads "120%".
    return fixedDecimals(_content.fraction * 100, 0) + QLatin1Char('%');
}

QString TrafficCard::_usedAmount() const {
    return fixedDecimals(_content.used, 2) + QStringLiteral(" GB");
}

QString TrafficCard::_remainingAmount() const {
    // The total is rounded to whole gigabytes while the remainder keeps two decimals: 57.63 of
    // 99.6 reads "57.63 GB / 100 GB".
    return fixedDecimals(_content.remaining, 2) + QStringLiteral(" GB / ") +
           fixedDecimals(_content.total, 0) + QStringLiteral(" GB");
}

QString TrafficCard::usedLine() const {
    return _content.usedLabel + QStringLiteral(": ") + _usedAmount();
}

QString TrafficCard::remainingLine() const {
    return _content.remainingLabel + QStringLiteral(": ") + _remainingAmount();
}

QColor TrafficCard::ringColour() const {
    // The comparison is strict, so exactly 0.85 still counts as success; so does NaN, for which
    // the comparison is false.
    return _content.fraction > 0.85 ? accentRed() : AppPalette::current().success;
}

double TrafficCard::contentHeight(double) const {
    // The ring's outer diameter sets the height of both forms of the card, whatever the width; the
    // unlimited disc, 60 high, fits within it.
    return kRing;
}

void TrafficCard::paintEvent(QPaintEvent *event) {
    AccountPanel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QRectF box = contentBox();

    if (!_content.limited) {
        const QColor success = palette.success;
        const QRectF disc(box.left(), box.center().y() - 30, 60, 60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(success, 0.14));
        painter.drawEllipse(disc);
        AppIcon::paint(painter, disc.adjusted(14, 14, -14, -14), QStringLiteral("infinity"), success);
        const TextBlock text{_content.unlimitedText, AppFonts::font(20, QFont::Bold, tracking(-0.2)), 1,
                             hasArabicScript(_content.unlimitedText)};
        const double h = text.height(box.width());
        text.paint(painter,
                   QRectF(disc.right() + 18, box.center().y() - h / 2, box.right() - disc.right() - 18, h),
                   palette.primaryText);
        return;
    }

    // A pen paints half its width on each side of the path. Insetting by kStroke / 2 makes the
    // path 94 across, so the painted ring spans exactly 104.
    const QRectF ring(box.left() + kStroke / 2, box.center().y() - kRing / 2 + kStroke / 2, kRing - kStroke,
                      kRing - kStroke);
    QPen track(AppColors::isDark() ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.08), kStroke);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    const QColor colour = ringColour();
    // A fraction that is not a number draws no arc (and still writes its text).
    if (_content.fraction > 0) {
        QPen arc(colour, kStroke);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. 90 * 16
        // therefore starts at the top and a negative span runs clockwise: 0.25 gives -1440, a
        // quarter turn.
        painter.drawArc(ring, 90 * 16, static_cast<int>(-_content.fraction * 360 * 16));
    }
    painter.setPen(palette.primaryText);
    painter.setFont(AppFonts::font(22, QFont::Bold, tracking(-0.4)));
    painter.drawText(ring, Qt::AlignCenter | Qt::TextSingleLine, percentText());

    // ring is the rectangle of the path, so half the stroke is added to reach the outer edge
    // before the gap of 24.
    const double left = ring.right() + kStroke / 2 + 24;
    const double width = box.right() - left;
    const QFont font = lineFont();
    const double lineHeight = std::ceil(QFontMetricsF(font).height());
    const double gap = 14;
    // Centres the pair of lines: together they take 2 * lineHeight + gap, and half of that lies
    // above the centre. With a lineHeight of 18 the first line starts 18 + 7 = 25 above it.
    double y = box.center().y() - lineHeight - gap / 2;
    // The order matches lines below: index 0 is the used amount, index 1 the remaining one.
    const QColor dots[] = {colour,
                           AppColors::isDark() ? withAlpha(Qt::white, 0.22) : withAlpha(Qt::black, 0.2)};
    // In a right-to-left line the amount still reads "42.37 GB": it is isolated as a left-to-right
    // run, or the bidirectional order would put the unit before the number.
    const auto shown = [](const QString &label, const QString &amount) {
        if (!hasArabicScript(label))
            return label + QStringLiteral(": ") + amount;
        // U+2066 opens the isolate and U+2069 closes it; without the second it would run on to the
        // end of the paragraph.
        return label + QStringLiteral(": ") + QChar(0x2066) + amount + QChar(0x2069);
    };
    const QString lines[] = {shown(_content.usedLabel, _usedAmount()),
                             shown(_content.remainingLabel, _remainingAmount())};
    for (int i = 0; i < 2; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dots[i]);
        painter.drawEllipse(QRectF(left, y + lineHeight / 2 - 4, 8, 8));
        const TextBlock text{lines[i], font, 1, hasArabicScript(lines[i])};
        text.paint(painter, QRectF(left + 18, y, width - 18, lineHeight),
                   i == 0 ? palette.primaryText : palette.secondaryText);
        y += lineHeight + gap;
    }
}
