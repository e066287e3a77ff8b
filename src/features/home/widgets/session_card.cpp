/*
 * Shows data usage as three lines of text and, for a limited plan, a ring with a percentage. The
 * outer widget holds the two figures and derives the texts and the fraction from them, while the
 * inner body reads these back each time it paints. New figures or a new language therefore need
 * only a repaint of the body, with no cached text to refresh.
 */
#include "features/home/widgets/session_card.h"

#include "features/home/widgets/dashboard_card.h"
#include "features/home/widgets/dashboard_colours.h"
#include "features/home/widgets/text_run.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/dashboard_texts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Holds nothing but a pointer back to the card, which must outlive its painting.
class SessionCard::Body : public QWidget {
public:
    explicit Body(SessionCard *card) : _card(card) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const AppPalette &palette = AppPalette::current();
        const AppLocalizations &texts = AppLocalizations::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Zero doubles as the sign for no ring: the text then gets the full width. With a 64 px
        // ring, a body 200 wide leaves 200 - 64 - 12 = 124 for the text.
        const double ring = _card->hasLimit() ? std::min(64.0, static_cast<double>(height())) : 0;
        const double textWidth = width() - (ring > 0 ? ring + 12 : 0);
        const QFont small = AppFonts::font(11, QFont::Medium);
        const QFont large = AppFonts::font(22, QFont::Bold, tracking(-0.3));
        const double lineSmall = QFontMetricsF(small).height();
        const double lineLarge = QFontMetricsF(large).height();
        // Centres the block vertically; the 4 is the two gaps of 2 px between three lines.
        double y = (height() - (2 * lineSmall + lineLarge + 4)) / 2;
        // Each call moves y down by reference, so the order of the calls below is the order on
        // screen.
        const auto line = [&](const QFont &font, const QColor &colour, const QString &text, double h) {
            drawTextRun(painter, QRectF(0, y, textWidth, h), text, font, colour);
            y += h + 2;
        };
        line(small, palette.mutedText, texts.pick(kDataUsage), lineSmall);
        line(large, palette.primaryText, _card->amountText(), lineLarge);
        line(small, palette.secondaryText, _card->limitText(), lineSmall);
        if (ring <= 0)
            return;
        const double fraction = _card->fraction();
        const QRectF box(width() - ring, (height() - ring) / 2, ring, ring);
        // The inset of 3 is half the stroke of 6, which keeps the ring's outer edge inside its
        // box.
        RingPainter{fraction, ringColour(fraction), dashboardChipColour()}.paint(
            painter, box.adjusted(3, 3, -3, -3), 6);
        painter.setFont(AppFonts::font(12, QFont::Bold));
        painter.setPen(palette.primaryText);
        // The fraction is already clamped, so usage beyond the limit reads 100%. A fraction of
        // 0.456 reads 46%.
        painter.drawText(box, Qt::AlignCenter, QString::number(fraction * 100, 'f', 0) + QStringLiteral("%"));
    }

private:
    SessionCard *_card;
};

void RingPainter::paint(QPainter &painter, const QRectF &box, double strokeWidth) const {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(trackColour, strokeWidth));
    painter.drawEllipse(box);
    // With nothing used, only the track is drawn.
    if (fraction <= 0)
        return;
    // A fraction of 0.25 becomes a span of -1440 sixteenths, a quarter turn clockwise.
    QPen arc(ringColour, strokeWidth);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // From the top, clockwise: Qt's angles run counter-clockwise in 1/16 degrees.
    painter.drawArc(box, 90 * 16, -static_cast<int>(std::lround(fraction * 360 * 16)));
}

// The body is created first because the dashboard card takes it as an argument. It receives this
// object while still under construction, so its constructor may only store the pointer.
SessionCard::SessionCard(QWidget *parent) : QWidget(parent), _body(new Body(this)) {
    _card = new DashboardCard(kSession, _body, this);
}

void SessionCard::setUsage(double usedGb, double totalGb) {
    if (usedGb == _usedGb && totalGb == _totalGb)
        return;
    _usedGb = usedGb;
    _totalGb = totalGb;
    _body->update();
}

// The limit check also guards the division against a total of zero.
double SessionCard::fraction() const {
    return hasLimit() ? std::clamp(_usedGb / _totalGb, 0.0, 1.0) : 0.0;
}

// The comparison is strict: exactly 0.85 still gets the success colour.
QColor SessionCard::ringColour(double fraction) {
    return fraction > 0.85 ? accentRed() : AppPalette::current().success;
}

// Counts 1000 GB to the terabyte. Only exact multiples drop the decimal: 2000 gives "2 TB", 1500
// "1.5 TB" and 1040 "1.0 TB".
QString SessionCard::_fmtGb(double x) {
    if (x >= 1000) {
        const double terabytes = x / 1000;
        const bool whole = std::fmod(x, 1000) == 0;
        return QString::number(terabytes, 'f', whole ? 0 : 1) + QStringLiteral(" TB");
    }
    if (x < 10)
        return QString::number(x, 'f', 2) + QStringLiteral(" GB");
    return QString::number(x, 'f', 1) + QStringLiteral(" GB");
}

QString SessionCard::limitText() const {
    const AppLocalizations &texts = AppLocalizations::of(this);
    if (!hasLimit())
        return texts.pick(kUnlimitedPlan);
    // In a Persian line the amount must stay one left-to-right run ("100.0 GB", not "GB 100.0"):
    // a left-to-right mark ahead of its digits ties them to the unit.
    const QString mark = texts.isPersian() ? QStringLiteral("\u200E") : QString();
    // No space is added here, so any gap before the amount has to come from the translated text.
    return texts.pick(kOfTotal) + mark + _fmtGb(_totalGb);
}

void SessionCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The card is sized first, since the body's geometry is cut from the card's rectangle.
    _card->setGeometry(rect());
    _body->setGeometry(_card->rect().adjusted(DashboardCard::padding,
                                              DashboardCard::padding + DashboardCard::titleHeight,
                                              -DashboardCard::padding, -DashboardCard::padding));
}

void SessionCard::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _body->update();
}
