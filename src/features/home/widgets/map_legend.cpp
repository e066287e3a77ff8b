/*
 * Measures and paints a small translucent panel with a title and three rows, each a coloured dot
 * and its label. sizeHint and paintEvent build on the same padding, row heights and fonts, so a
 * change to one has to be made in the other or text gets cut off. Dot colours come from the map
 * painter itself, which keeps the key in step with the markers.
 */
#include "features/home/widgets/map_legend.h"

#include "features/home/widgets/text_run.h"
#include "features/home/widgets/world_map_painter.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/dashboard_texts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {
constexpr double kPadding = 10;
constexpr double kRowHeight = 17;
constexpr double kTitleHeight = 18;
} // namespace

MapLegend::MapLegend(QWidget *parent) : QWidget(parent) {
    // Clicks, drags and hovering pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The width is that of the widest text in the current language, where a row counts 16 px more for
// its dot. The height is fixed by the constants: 2 * 10 + 18 + 3 * 17 = 89. Fractions round up so
// no glyph loses its edge.
QSize MapLegend::sizeHint() const {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QFontMetricsF title(AppFonts::font(10, QFont::DemiBold, tracking(0.4)));
    const QFontMetricsF row(AppFonts::font(11));
    double width = title.horizontalAdvance(texts.pick(kServerStatus));
    for (const L10nText &label : {kHealthy, kBusy, kFull})
        width = std::max(width, 16 + row.horizontalAdvance(texts.pick(label)));
    return {static_cast<int>(std::ceil(width + 2 * kPadding)),
            static_cast<int>(std::ceil(2 * kPadding + kTitleHeight + 3 * kRowHeight))};
}

void MapLegend::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Translated labels differ in length, so the layout has to ask for the size again besides
    // repainting.
    if (event->type() == QEvent::LanguageChange) {
        updateGeometry();
        update();
    }
}

void MapLegend::paintEvent(QPaintEvent *) {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const AppPalette &palette = AppPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(palette.outline, 0.9), 1));
    painter.setBrush(withAlpha(palette.surface, 0.82));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const double left = kPadding;
    const double width = this->width() - 2 * kPadding;
    drawTextRun(painter, QRectF(left, kPadding - 2, width, kTitleHeight), texts.pick(kServerStatus),
                AppFonts::font(10, QFont::DemiBold, tracking(0.4)), palette.mutedText);
    const std::pair<ServerHealth, L10nText> rows[] = {
        {ServerHealth::healthy, kHealthy}, {ServerHealth::busy, kBusy}, {ServerHealth::full, kFull}};
    const QFont rowFont = AppFonts::font(11);
    painter.setFont(AppFonts::font(11));
    // Rows start at 28, 45 and 62 and the last ends at 79, which leaves the bottom padding of 10
    // at the hinted height.
    double y = kPadding + kTitleHeight;
    for (const auto &[health, label] : rows) {
        const QColor colour = WorldMapPainter::_healthColor(health);
        painter.setPen(Qt::NoPen);
        // A faint halo of radius 5 goes down first and the solid dot of radius 3.2 on top. The
        // halo reaches to left + 9, clear of the label at left + 16.
        painter.setBrush(withAlpha(colour, 0.25));
        painter.drawEllipse(QPointF(left + 4, y + kRowHeight / 2), 5, 5);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(left + 4, y + kRowHeight / 2), 3.2, 3.2);
        drawTextRun(painter, QRectF(left + 16, y, width - 16, kRowHeight), texts.pick(label), rowFont,
                    palette.secondaryText);
        y += kRowHeight;
    }
}
