#pragma once

#include "ui/widgets/accessible_control.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

enum class AppSnackBarKind { info, success, error };

class SnackBar;

// The page's floating-message host: a transparent layer over the window that shows at most one
// message bar at the bottom. Look it up (of) before any asynchronous step, so a message can still
// be shown when the result arrives, whatever happened to the widget that asked.
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    explicit SnackBarHost(QWidget *parent = nullptr);

    static SnackBarHost *of(const QWidget *context);
    // The bar shown now, or null.
    SnackBar *current() const { return _current; }

    void show(const QString &text, AppSnackBarKind kind);
    void hideCurrent();

    // How long a bar stays by itself.
    static constexpr int kDisplayMs = 4000;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();
    QPointer<SnackBar> _current;
};

// One message bar: 440 wide, the kind's icon and border colour, the text (at most three lines)
// and a close button.
class SnackBar : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    SnackBar(QString text, AppSnackBarKind kind, QWidget *parent);

    const QString &text() const { return _text; }
    AppSnackBarKind kind() const { return _kind; }
    bool rightToLeft() const;
    QColor kindColour() const;
    QString iconName() const;
    QSize sizeHint() const override;
    bool accessiblePress() override { return false; }
    QList<AccessibleItem> accessibleItems() const override;
    bool accessiblePressItem(int index) override;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QString accessibleText() const override { return _text; }

private:
    QRectF _closeBox() const;
    double _textHeight() const;

    QString _text;
    AppSnackBarKind _kind;
};

class AppSnackBar {
public:
    AppSnackBar() = delete;
    // Replaces the bar shown now, if any, with this one. A null host does nothing.
    static void show(SnackBarHost *messenger, const QString &text,
                     AppSnackBarKind kind = AppSnackBarKind::info);
};
