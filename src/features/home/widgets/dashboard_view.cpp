/*
 * Turns one model plus the view's own zoom, focus and locating flag into the state of the child
 * cards. A new model, a map button or a language change ends in _rebuild, which hands everything
 * out again, while _layout alone decides the geometry. The map buttons close the loop: their
 * callbacks change the view state and rebuild, which in turn renews the callbacks. A location
 * refresh is a coroutine that may outlast both the model and the view it started from.
 */
#include "features/home/widgets/dashboard_view.h"

#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/map_button.h"
#include "features/home/widgets/quick_actions_card.h"
#include "features/home/widgets/security_card.h"
#include "features/home/widgets/session_card.h"
#include "features/home/widgets/world_map_widget.h"
#include "ui/app_colors.h"
#include "ui/l10n/gen/accessibility_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/dashboard_texts.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <exception>

namespace {
constexpr int kMarginX = 18;
constexpr int kMarginTop = 6;
constexpr int kMarginBottom = 18;
constexpr int kGap = 12;
constexpr int kConnectionCardHeight = 72;
constexpr int kCardsHeight = 150;
} // namespace

DashboardView::DashboardView(QWidget *parent)
    : QWidget(parent), _mapCard(new DashboardMapCard(this)), _metrics(new MetricsStrip(this)),
      _security(new SecurityCard(this)), _quickActions(new QuickActionsCard(this)),
      _session(new SessionCard(this)) {
    // The default model is handed out at once, so the children have their texts and callbacks
    // before the first setModel.
    _rebuild();
}

void DashboardView::setModel(DashboardViewModel model) {
#ifndef ZELMO_PRODUCTION
    ++_modelsSet;
#endif
    _model = std::move(model);
    _rebuild();
}

void DashboardView::setConnectionCard(QWidget *card) {
    // The view owns the card it holds, so the earlier one is deleted here; null leaves no card,
    // and _layout gives the row's height to the map.
    delete _connectionCard;
    _connectionCard = card;
    if (card) {
        card->setParent(this);
        // setParent hides a widget, so it has to be shown again.
        card->show();
    }
    _layout();
}

void DashboardView::_zoomBy(double factor) {
    // Clamping lands exactly on the limits, which _rebuild compares with to take a zoom button's
    // action away. From 1.0, steps of 1.4 give 1.4, 1.96, 2.744, 3.8416 and then 4.0.
    _zoom = std::clamp(_zoom * factor, 0.6, 4.0);
    _rebuild();
}

void DashboardView::_setFocus() {
    _focus = MapFocus::user;
    _zoom = 1.0;
    _rebuild();
}

QCoro::Task<void> DashboardView::_refreshUserLocation() {
    // A refresh already under way swallows the request; the flag is set before the first wait, so
    // two cannot overlap.
    if (_locating)
        co_return;
    const LifetimeGuard self(this);
    _locating = true;
    _rebuild();
    // Held here: the model (and the callback in it) may be replaced while the refresh runs.
    const std::function<QCoro::Task<void>()> refresh = _model.refreshLocation;
    // Kept until the flag is cleared: an exception leaving at once would keep the view locating
    // for good and block later refreshes.
    std::exception_ptr failure;
    try {
        if (refresh)
            co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    // The view may be gone after the wait; outside this check only locals are used.
    if (self) {
        // A failed refresh leaves zoom and focus as they were; a model without a callback counts
        // as a success.
        if (!failure) {
            _focus = MapFocus::user;
            _zoom = 1.0;
        }
        _locating = false;
        _rebuild();
    }
    // Not handled here: the caller's (the uncaught-error hook's) to report.
    if (failure)
        std::rethrow_exception(failure);
}

void DashboardView::_rebuild() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const DashboardViewModel &m = _model;
    std::optional<QString> code;
    if (m.server)
        code = m.server->countryCode.toLower();

    // The map gets the country code in lower case, the metrics strip below as the model has it.
    _mapCard->map()->setInputs({.status = m.status,
                                .countryCode = code,
                                .serverLatitude = m.serverLatitude,
                                .serverLongitude = m.serverLongitude,
                                .userLatitude = m.userLatitude,
                                .userLongitude = m.userLongitude,
                                .zoomMultiplier = _zoom,
                                .focus = _focus,
                                .markers = m.markers});
    const QString recentreTip = texts.pick(kRecentreOnYourLocation);
    _mapCard->locateButton()->setState(
        recentreTip, _locating,
        _locating ? std::function<void()>() : [this] { detached::start(_refreshUserLocation()); });
    _mapCard->recentreButton()->setState(recentreTip, _focus == MapFocus::user, [this] { _setFocus(); });
    // The two share a tooltip; a screen reader tells them apart by the locate button's own name.
    const QString locateName = texts.pick(accessibility_texts::kRefreshYourLocation);
    if (_mapCard->locateButton()->accessibleName() != locateName)
        _mapCard->locateButton()->setAccessibleName(locateName);
    _mapCard->zoomInButton()->setState(texts.pick(kZoomIn), false,
                                       _zoom < 4.0 ? std::function<void()>([this] { _zoomBy(zoomStep); })
                                                   : std::function<void()>());
    _mapCard->zoomOutButton()->setState(texts.pick(kZoomOut), false,
                                        _zoom > 0.6 ? std::function<void()>([this] { _zoomBy(1 / zoomStep); })
                                                    : std::function<void()>());

    _metrics->setModel(
        {.status = m.status,
         .stats = m.stats,
         .connectionTime = m.connectionTime,
         .downloadHistory = m.downloadHistory,
         .uploadHistory = m.uploadHistory,
         .pingHistory = m.pingHistory,
         .ping = m.ping,
         .jitter = m.jitter,
         .packetLoss = m.packetLoss,
         .countryCode = m.server ? std::optional<QString>(m.server->countryCode) : std::nullopt,
         .latencyColour = m.latencyColour});
    _security->setModel({.status = m.status,
                         .killSwitch = m.killSwitch,
                         .splitTunnelMode = m.splitTunnelMode,
                         .splitTunnelHasEffect = m.splitTunnelHasEffect});
    _quickActions->setActions(m.quickActions);
    _session->setUsage(m.profile ? m.profile->trafficUsedGb : 0, m.profile ? m.profile->trafficTotalGb : 0);
}

void DashboardView::_layout() {
    const int width = this->width() - 2 * kMarginX;
    int y = kMarginTop;
    if (_connectionCard) {
        _connectionCard->setGeometry(kMarginX, y, width, kConnectionCardHeight);
        y += kConnectionCardHeight + kGap;
    }
    // Rows are stacked from the bottom and the map takes what is left, down to nothing in a short
    // window. At a height of 700, with a metrics strip of 80 and a connection card, the cards
    // start at 532, the strip at 440, and the map runs from 90 for 338.
    const int metricsHeight = _metrics->height();
    const int bottom = height() - kMarginBottom;
    const int cardsTop = bottom - kCardsHeight;
    const int metricsTop = cardsTop - kGap - metricsHeight;
    _mapCard->setGeometry(kMarginX, y, width, std::max(0, metricsTop - kGap - y));
    _metrics->setGeometry(kMarginX, metricsTop, width, metricsHeight);
    // Flex 4 : 4 : 3.
    const double unit = (width - 2.0 * kGap) / 11;
    const int securityWidth = static_cast<int>(unit * 4);
    const int actionsWidth = static_cast<int>(unit * 4);
    _security->setGeometry(kMarginX, cardsTop, securityWidth, kCardsHeight);
    _quickActions->setGeometry(kMarginX + securityWidth + kGap, cardsTop, actionsWidth, kCardsHeight);
    // The last card takes the remainder, so pixels lost to truncation open no gap at the right: at
    // a view width of 1000 the widths are 341, 341 and 258.
    const int sessionLeft = kMarginX + securityWidth + actionsWidth + 2 * kGap;
    _session->setGeometry(sessionLeft, cardsTop, kMarginX + width - sessionLeft, kCardsHeight);
}

void DashboardView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layout();
}

void DashboardView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The buttons' tooltips are texts of the language.
    if (event->type() == QEvent::LanguageChange)
        _rebuild();
}

void DashboardView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), AppPalette::current().windowBackground);
}
