/*
 * One number, _offset, drives both the panel's place and the strength of the dimming: each
 * animation step stores it, moves the panel and repaints. Construction starts the slide in at
 * once, and _close() sends the same animation back towards 1. Caption suppression is pushed in the
 * constructor and popped in the destructor, so it lasts through the slide out, until the layer is
 * destroyed.
 */
#include "ui/widgets/slide_over_layer.h"

#include "ui/app_colors.h"
#include "ui/widgets/elevation_shadow.h"
#include "ui/widgets/window_chrome.h"

#include <QMouseEvent>
#include <QPainter>

SlideOverLayer::SlideOverLayer(int panelWidth, double scrimAlpha, std::function<void()> onClosed,
                               QWidget *parent)
    : QWidget(parent), _panelWidth(panelWidth), _scrimAlpha(scrimAlpha), _onClosed(std::move(onClosed)) {
    WindowChrome::pushCaptionSuppression();
    _slide.setDuration(kSlideMs);
    _slide.setEasingCurve(QEasingCurve::OutCubic);
    _slide.setStartValue(1.0);
    _slide.setEndValue(0.0);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _offset = v.toDouble();
        _place();
        update();
    });
    _slide.start();
}

SlideOverLayer::~SlideOverLayer() {
    WindowChrome::popCaptionSuppression();
}

void SlideOverLayer::setPanel(QWidget *panel) {
    _panel = panel;
    panel->setParent(this);
    _place();
}

void SlideOverLayer::_close() {
    // A second tap during the slide out must not restart it or connect the handler below again,
    // which would run _onClosed twice.
    if (!_open)
        return;
    _open = false;
    _slide.stop();
    // Leaves from where the panel is now, so closing during the slide in does not make it jump.
    _slide.setStartValue(_offset);
    _slide.setEndValue(1.0);
    _slide.setEasingCurve(QEasingCurve::InCubic);
    // Connected only here, so the end of the slide in does not run _onClosed.
    connect(&_slide, &QVariantAnimation::finished, this, [this] {
        if (_onClosed)
            _onClosed();
    });
    _slide.start();
}

void SlideOverLayer::_place() {
    if (!_panel)
        return;
    // A 400 px panel in a 1000 px layer has its left edge at 1000 for offset 1, at 700 for 0.25
    // and at 600 for 0.
    _panel->setGeometry(width() - _panelWidth + static_cast<int>(_panelWidth * _offset), 0, _panelWidth,
                        height());
    panelMoved();
}

void SlideOverLayer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The dimmed layer fades with the slide.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(255 * _scrimAlpha * (1 - _offset))));
    if (_panel)
        paintElevationShadow(painter, QRectF(_panel->geometry()), 0, _panelElevation);
}

void SlideOverLayer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void SlideOverLayer::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (!_panel || !_panel->geometry().contains(event->position().toPoint()))
        _close();
}

SlideOverSurface::SlideOverSurface(std::function<void(QPainter &)> extras, QWidget *parent)
    : QWidget(parent), _extras(std::move(extras)) {
    // It paints every pixel of itself: what moves beneath it (the map's pulse) then repaints
    // nothing under the panel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SlideOverSurface::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    painter.fillRect(rect(), palette.windowBackground);
    painter.setPen(QPen(palette.outline, 1));
    // Centred on x = 0.5, the 1 px line covers exactly the first pixel column.
    painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    if (_extras)
        _extras(painter);
}

void SlideOverSurface::mousePressEvent(QMouseEvent *event) {
    event->accept();
}
