#pragma once

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// Dialogs and panels drawn inside the window, above the pages and below the caption buttons:
// each open overlay is a full-window layer with a scrim and its content. The window is fixed
// and frameless, so a separate top-level dialog would lose the text scale, the direction, the
// caption buttons above it and the outside-tap rules.
class OverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget *parent = nullptr);

    static OverlayHost *of(const QWidget *context);

    // The layers open now, bottom first.
    QList<QWidget *> layers() const;
    // Adds a layer covering the host and gives it back; the layer owns its content.
    QWidget *addLayer(QWidget *content);
    void removeLayer(QWidget *layer);

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    void layersChanged();

private:
    void _sync();
};

struct DialogOptions {
    // A tap on the scrim closes the dialog with a null result.
    bool barrierDismissible = true;
    QColor scrim = QColor(0, 0, 0, 138);
};

// A modal dialog: the content is centred on a scrim over the whole window. show() completes with
// the value passed to close(), or a null QVariant when it was dismissed by the scrim or Escape
// (only when dismissible) or closed because its host went away.
class AppDialog {
public:
    AppDialog() = delete;

    static QCoro::Task<QVariant> show(const QWidget *context, QWidget *content, DialogOptions options);
    // With the default options. An overload rather than a default argument: GCC 12 destroys an
    // aggregate default argument twice when the call is awaited.
    static QCoro::Task<QVariant> show(const QWidget *context, QWidget *content);
    // Closes the dialog holding this content (or any widget inside it) with a result.
    static void close(const QWidget *insideDialog, QVariant result = {});
    // Whether the content is still shown.
    static bool isOpen(const QWidget *content);
};
