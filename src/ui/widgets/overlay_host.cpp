/*
 * Shows dialogs as child widgets stacked over the window and hands their results to awaiting
 * callers. AppDialog::show() wraps the content in a DialogLayer, adds it to the nearest
 * OverlayHost and waits for the layer's finished signal. That signal comes from close(), from a
 * dismissal or from the layer's destructor, whichever is first. The host's visibility follows its
 * child widgets, so each addition or removal ends in _sync().
 */
#include "ui/widgets/overlay_host.h"

#include "ui/app_colors.h"
#include "ui/app_theme.h"
#include "ui/widgets/elevation_shadow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/common/await_signal.h"

namespace {

// One open dialog: the scrim and the content centred on it.
class DialogLayer : public QWidget {
    Q_OBJECT
public:
    DialogLayer(QWidget *content, DialogOptions options, QWidget *parent)
        : QWidget(parent), _content(content), _options(options) {
        setObjectName(QStringLiteral("app-dialog-layer"));
        setFocusPolicy(Qt::StrongFocus);
        content->setParent(this);
        // setParent() hides a widget, so the content has to be shown again.
        content->show();
    }
    // If the layer is destroyed with its host, this still ends the wait in AppDialog::show(), with
    // a null result.
    ~DialogLayer() override { finish({}); }

    QWidget *content() const { return _content; }

    // Only the first result counts. Without the flag, the destructor would send a second, null one
    // after every normal close.
    void finish(const QVariant &result) {
        if (_finished)
            return;
        _finished = true;
        emit finished(result);
    }

signals:
    void finished(QVariant result);

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), _options.scrim);
        // Dialogs stand raised in the light mode (elevation 0 in the dark one).
        if (_content && _content->isVisible()) {
            // A parent paints before its children, so the shadow lies under the content.
            const AppThemeData theme = themeFor(AppColors::isDark());
            paintElevationShadow(painter, QRectF(_content->geometry()), theme.dialogRadius,
                                 theme.dialogElevation);
        }
    }
    void resizeEvent(QResizeEvent *) override { _centre(); }
    void showEvent(QShowEvent *) override {
        _centre();
        // Taking the focus lets Escape work before anything in the dialog has been clicked.
        setFocus();
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        // A press that the content ignored is passed up to this layer too, so the position must be
        // checked before treating it as a tap on the scrim.
        if (_content && !_content->geometry().contains(event->position().toPoint()) &&
            _options.barrierDismissible)
            _dismiss();
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape && _options.barrierDismissible)
            _dismiss();
        else
            QWidget::keyPressEvent(event);
    }

private:
    void _dismiss() {
        finish({});
        if (auto *host = qobject_cast<OverlayHost *>(parentWidget()))
            host->removeLayer(this);
    }
    // Content of 400 x 300 in a 1000 x 700 layer lands at (300, 200). Content larger than the
    // layer is cut down to the layer's size, so the offsets never go negative.
    void _centre() {
        if (!_content)
            return;
        // A fixed-size card keeps its size; anything else takes what it asks for.
        QSize wanted = _content->minimumSize() == _content->maximumSize() ? _content->minimumSize()
                                                                          : _content->sizeHint();
        // A plain widget without a layout has an invalid size hint; its present size is used then.
        if (!wanted.isValid())
            wanted = _content->size();
        const QSize size = wanted.boundedTo(this->size());
        _content->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                              size.height());
    }

    QPointer<QWidget> _content;
    DialogOptions _options;
    bool _finished = false;
};

// Finds the nearest layer at or above the widget, or null when it is not inside a dialog.
DialogLayer *layerHolding(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *layer = qobject_cast<DialogLayer *>(const_cast<QWidget *>(w)))
            return layer;
    }
    return nullptr;
}

} // namespace

OverlayHost::OverlayHost(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app-overlay-host"));
    _sync();
}

// Climbs from the widget and tests each ancestor and that ancestor's direct children. A widget
// inside a dialog meets the host as an ancestor; one on a page can find it as a sibling of the
// page.
OverlayHost *OverlayHost::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *self = qobject_cast<OverlayHost *>(const_cast<QWidget *>(w)))
            return self;
        if (auto *host = w->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    }
    return nullptr;
}

QList<QWidget *> OverlayHost::layers() const {
    // Every direct child widget counts as a layer. raise() moves a child to the end of this list,
    // which keeps the order bottom first.
    return findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget *OverlayHost::addLayer(QWidget *layer) {
    layer->setParent(this);
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    _sync();
    emit layersChanged();
    return layer;
}

void OverlayHost::removeLayer(QWidget *layer) {
    if (!layer || layer->parentWidget() != this)
        return;
    layer->hide();
    // Detaching now lets _sync() count the remaining layers correctly. Deletion is deferred
    // because the call may come from the layer's own event handler, as in _dismiss().
    layer->setParent(nullptr);
    layer->deleteLater();
    _sync();
    emit layersChanged();
}

void OverlayHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (QWidget *layer : layers())
        layer->setGeometry(rect());
}

void OverlayHost::_sync() {
    // Without layers the host must not catch the pages' input.
    const bool any = !layers().isEmpty();
    setVisible(any);
    if (any)
        raise();
}

QCoro::Task<QVariant> AppDialog::show(const QWidget *context, QWidget *content, DialogOptions options) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        // show() takes over the content in every case, so it is deleted when there is no host to
        // hold it.
        delete content;
        co_return QVariant();
    }
    auto *layer = new DialogLayer(content, options, nullptr);
    host->addLayer(layer);
    QCoro::Task<std::optional<QVariant>> finishing = Await::signal(layer, &DialogLayer::finished);
    const std::optional<QVariant> result = co_await std::move(finishing);
    // An empty optional becomes a null QVariant, which the caller cannot tell from a dismissal.
    co_return result.value_or(QVariant());
}

QCoro::Task<QVariant> AppDialog::show(const QWidget *context, QWidget *content) {
    const DialogOptions options;
    return show(context, content, options);
}

void AppDialog::close(const QWidget *insideDialog, QVariant result) {
    DialogLayer *layer = layerHolding(insideDialog);
    if (!layer)
        return;
    // The result must go out before the layer is removed, or the destructor's null would become
    // the answer.
    layer->finish(result);
    if (auto *host = qobject_cast<OverlayHost *>(layer->parentWidget()))
        host->removeLayer(layer);
}

bool AppDialog::isOpen(const QWidget *content) {
    DialogLayer *layer = layerHolding(content);
    // A closed layer holds its content until its deferred deletion, but it is already hidden, so
    // this returns false.
    return layer && layer->isVisible();
}

#include "overlay_host.moc"
