/*
 * Shows four protections as rows with a mark, a title and a value, two by two in a card. A model
 * goes through setModel() to _refresh(), where the static rows() turns it into texts and flags,
 * and each row repaints only if its state differs. A language change takes the same path with the
 * model unchanged. Each row runs its own delayed tooltip.
 */
#include "features/home/widgets/security_card.h"

#include "features/home/widgets/dashboard_card.h"
#include "features/home/widgets/text_run.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/dashboard_texts.h"
#include "ui/widgets/app_icon.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QToolTip>

SecurityRow::SecurityRow(QWidget *parent) : QWidget(parent) {
    // One shot per entry: the tooltip appears after the pointer has stayed 400 ms, 4 pixels below
    // the row. The text is read when the timer fires, so a state set during the wait is the one
    // shown.
    _tooltipDelay.setSingleShot(true);
    _tooltipDelay.setInterval(400);
    connect(&_tooltipDelay, &QTimer::timeout, this,
            [this] { QToolTip::showText(mapToGlobal(QPoint(0, height() + 4)), _state.tooltip, this); });
}

void SecurityRow::setState(SecurityRowState state) {
    const bool changed = state.title != _state.title || state.active != _state.active ||
                         state.value != _state.value || state.tooltip != _state.tooltip;
    _state = std::move(state);
    if (changed)
        update();
}

void SecurityRow::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    _tooltipDelay.start();
}

void SecurityRow::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // Stops a tooltip still waiting, which would otherwise appear after the pointer has left.
    _tooltipDelay.stop();
    QToolTip::hideText();
}

void SecurityRow::paintEvent(QPaintEvent *) {
    const AppPalette &palette = AppPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    const QRectF icon(0, cy - 9, 18, 18);
    if (_state.active) {
        // A filled check circle: the set has only the outlined one.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.success);
        painter.drawEllipse(icon.adjusted(1, 1, -1, -1));
        QPen tick(palette.surface, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        // The tick's points count from the corner of the 18-pixel icon box, so the mark moves with
        // the row's centre.
        const QPointF o = icon.topLeft();
        painter.drawPolyline(
            QList<QPointF>{o + QPointF(5.2, 9.4), o + QPointF(7.9, 12), o + QPointF(12.9, 6.6)});
    } else {
        AppIcon::paint(painter, icon, QStringLiteral("minus-circle-outline"), palette.mutedText);
    }
    const QFont valueFont = AppFonts::font(11.5, QFont::DemiBold);
    const QFontMetricsF valueMetrics(valueFont);
    const double valueWidth = valueMetrics.horizontalAdvance(_state.value);
    const QFont titleFont = AppFonts::font(12.5, QFont::Medium);
    const double titleLeft = 26;
    // The value is measured first and the title gets the rest: in a row of 200 with a value of 30,
    // the title has 200 - 26 - 30 - 8 = 136 and ends at 162, and the value's box starts at 169. A
    // row too narrow leaves the title 0.
    const double titleWidth = std::max(0.0, width() - titleLeft - valueWidth - 8);
    drawTextRun(painter, QRectF(titleLeft, 0, titleWidth, height()), _state.title, titleFont,
                _state.active ? palette.primaryText : palette.secondaryText);
    drawTextRun(painter, QRectF(width() - valueWidth - 1, 0, valueWidth + 1, height()), _state.value,
                valueFont, _state.active ? palette.success : palette.mutedText,
                Qt::AlignRight | Qt::AlignVCenter);
}

SecurityCard::SecurityCard(QWidget *parent) : QWidget(parent) {
    auto *grid = new QWidget;
    // Taken by reference, so that the new row is stored in the array.
    for (SecurityRow *&row : _rows)
        row = new SecurityRow(grid);
    _card = new DashboardCard(kSecurity, grid, this);
    // Shows the default model at once. setModel() returns early for an equal model, so without
    // this call a first model equal to the default would leave the rows blank.
    _refresh();
}

QString SecurityCard::tooltipFor(bool active, bool limited, const QString &base,
                                 const AppLocalizations &texts) {
    // The limit is mentioned only for an active protection; an inactive one gets the hint to
    // connect, whatever limited says.
    if (active && limited)
        return base + QStringLiteral("\n\n") + texts.pick(kLimitedBySplitTunnel);
    if (active)
        return base;
    return base + QStringLiteral("\n\n") + texts.pick(kConnectToActivate);
}

std::array<SecurityRowState, 4> SecurityCard::rows(const SecurityCardModel &m,
                                                   const AppLocalizations &texts) {
    const bool connected = m.status == VpnStatus::connected;
    // DNS and WebRTC protection need this, IPv6 only the connection. Connected in onlySelected
    // mode with splitTunnelHasEffect set, IPv6 reads kPartial while the other two read kOff.
    const bool fullTunnel = connected && m.splitTunnelMode != SplitTunnelMode::onlySelected;
    const bool limited = connected && m.splitTunnelHasEffect;
    const auto valueOf = [&](bool active) {
        if (!active)
            return texts.pick(kOff);
        return texts.pick(limited ? kPartial : kOn);
    };
    const auto protection = [&](const L10nText &title, bool active, const L10nText &base) {
        return SecurityRowState{texts.pick(title), active, valueOf(active),
                                tooltipFor(active, limited, texts.pick(base), texts)};
    };
    // The order here is the order on screen, left to right and then down. The kill switch follows
    // its own setting, connected or not, and is never partial.
    return {SecurityRowState{texts.pick(kKillSwitch), m.killSwitch, texts.pick(m.killSwitch ? kOn : kOff),
                             texts.pick(kKillSwitchTip)},
            protection(kDnsProtection, fullTunnel, kDnsTip), protection(kIpv6Protection, connected, kIpv6Tip),
            protection(kWebRtcProtection, fullTunnel, kWebRtcTip)};
}

void SecurityCard::setModel(const SecurityCardModel &model) {
    if (model == _model)
        return;
    _model = model;
    _refresh();
}

void SecurityCard::_refresh() {
    const std::array<SecurityRowState, 4> states = rows(_model, AppLocalizations::of(this));
    for (size_t i = 0; i < 4; ++i)
        _rows[i]->setState(states[i]);
}

void SecurityCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Set first, as the body's geometry is derived from the card's rectangle.
    _card->setGeometry(rect());
    // Two columns of cells 4.4 times as wide as they are high, centred in the body's height.
    QWidget *grid = _card->body();
    grid->setGeometry(_card->rect().adjusted(DashboardCard::padding,
                                             DashboardCard::padding + DashboardCard::titleHeight,
                                             -DashboardCard::padding, -DashboardCard::padding));
    const double gap = 14;
    const double cellWidth = (grid->width() - gap) / 2;
    // Capped at half the height so that both rows fit. A body of 374 by 120 gives cells 180 wide
    // and 180 / 4.4 = 40.9 high, with top at (120 - 81.8) / 2 - 4 = 15.1.
    const double cellHeight = std::min(cellWidth / 4.4, grid->height() / 2.0);
    const double top = std::max(0.0, (grid->height() - 2 * cellHeight) / 2 - 4);
    for (size_t i = 0; i < 4; ++i) {
        const double x = (i % 2) * (cellWidth + gap);
        // i / 2 is a whole-number division and gives the row: indices 0 and 1 are in the first, 2
        // and 3 in the second.
        const double y = top + static_cast<double>(i / 2) * cellHeight;
        _rows[i]->setGeometry(QRectF(x, y, cellWidth, cellHeight).toRect());
    }
}

void SecurityCard::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The rows hold finished texts, so a new language needs them built again.
    if (event->type() == QEvent::LanguageChange)
        _refresh();
}
