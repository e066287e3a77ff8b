/*
 * Frames a body widget handed in by the caller: the card takes it as its child, keeps it below a
 * title strip on every resize, and paints the frame and the title itself.
 */
#include "features/home/widgets/dashboard_card.h"

#include "features/home/widgets/text_run.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/card_frame.h"

#include <QEvent>
#include <QPainter>

DashboardCard::DashboardCard(L10nText title, QWidget *body, QWidget *parent)
    : QWidget(parent), _title(title), _body(body) {
    _body->setParent(this);
}

QString DashboardCard::title() const {
    return AppLocalizations::of(this).pick(_title);
}

void DashboardCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // In a card of 200 by 150 the body starts at 14, 36 and measures 172 by 100.
    _body->setGeometry(rect().adjusted(padding, padding + titleHeight, -padding, -padding));
}

void DashboardCard::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // A repaint is enough: the title is picked on each paint, and its strip has a fixed height.
    if (event->type() == QEvent::LanguageChange)
        update();
}

void DashboardCard::paintEvent(QPaintEvent *) {
    const AppPalette &palette = AppPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardFrame(painter, rect());
    drawTextRun(painter, QRectF(padding, padding - 3, width() - 2 * padding, titleHeight - 4), title(),
                AppFonts::font(11, QFont::DemiBold, tracking(0.6)), palette.mutedText);
}
