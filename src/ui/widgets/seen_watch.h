#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Whether a widget can be seen: shown, with every widget above it, in a window that is neither
// hidden nor minimised. A minimised window leaves its widgets visible to Qt (they receive only a
// spontaneous hide), so the window's state is asked as well. seenChanged() follows each change,
// from inside the show or hide that caused it, before anything is painted.
class SeenWatch : public QObject {
    Q_OBJECT
public:
    // Watches the target for as long as it lives (the watch is its child).
    explicit SeenWatch(QWidget *target);

    bool seen() const { return _seen; }

signals:
    void seenChanged(bool seen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _canBeSeen() const;
    void _followWindow();
    void _update();

    QWidget *_target;
    QPointer<QWidget> _window;
    bool _seen = false;
};
