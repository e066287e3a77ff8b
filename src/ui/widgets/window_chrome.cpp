#include "ui/widgets/window_chrome.h"

#include "ui/app_colors.h"
#include "ui/widgets/window_caption_controls.h"

#include <QChildEvent>
#include <QPainter>

namespace {
bool &chromeFlag() {
    static bool active = false;
    return active;
}
} // namespace

bool windowChromeActive() {
    return chromeFlag();
}

void setWindowChromeActive(bool active) {
    chromeFlag() = active;
}

CaptionSuppression &CaptionSuppression::instance() {
    static CaptionSuppression *const suppression = new CaptionSuppression;
    return *suppression;
}

int WindowChrome::pushCaptionSuppression() {
    CaptionSuppression &s = CaptionSuppression::instance();
    const int before = s._depth++;
    emit s.depthChanged(s._depth);
    return before;
}

void WindowChrome::popCaptionSuppression() {
    CaptionSuppression &s = CaptionSuppression::instance();
    if (s._depth <= 0)
        return;
    --s._depth;
    emit s.depthChanged(s._depth);
}

WindowChrome::WindowChrome(QWidget *content, QWidget *parent)
    : QWidget(parent), _content(content), _active(windowChromeActive()) {
    if (_content)
        _content->setParent(this);
    if (_active) {
        _controls = new WindowCaptionControls(this);
        _depthWatch = connect(&CaptionSuppression::instance(), &CaptionSuppression::depthChanged, this,
                              [this](int depth) { _applyDepth(depth); });
        _applyDepth(suppressCaptionDepth());
    }
    _layoutChildren();
}

// The pages are children and go only after this destructor, when the base class deletes them; a
// panel still open among them then pops its suppression, which must no longer reach this half of
// the object.
WindowChrome::~WindowChrome() {
    disconnect(_depthWatch);
}

void WindowChrome::_applyDepth(int depth) {
    if (!_controls)
        return;
    _controls->setVisible(depth == 0);
    _controls->raise();
}

void WindowChrome::paintEvent(QPaintEvent *) {
    if (!_active)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(argb(AppColors::isDark() ? 0xFF0A0A0B : 0xFFE7E9ED)));
}

void WindowChrome::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutChildren();
}

bool WindowChrome::event(QEvent *event) {
    // Whatever a page adds on top later (dialogs, panels), the caption buttons stay above it.
    if (event->type() == QEvent::ChildAdded && _controls)
        QMetaObject::invokeMethod(_controls, &QWidget::raise, Qt::QueuedConnection);
    return QWidget::event(event);
}

void WindowChrome::_layoutChildren() {
    if (_content)
        _content->setGeometry(rect());
    if (_controls) {
        const QSize hint = _controls->sizeHint();
        _controls->setGeometry(width() - hint.width(), 0, hint.width(), hint.height());
        _controls->raise();
    }
}
