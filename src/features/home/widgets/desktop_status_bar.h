#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class WindowDragArea;

// The line above the home screen's main view: a glowing dot and the connection's state in its
// colour, then the area that moves the window, then the corner left free for the caption
// buttons. Without the app's own window chrome it is an empty box of no height: the system's
// caption then does the moving.
class DesktopStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    explicit DesktopStatusBar(QWidget *parent = nullptr);

    void setStatus(QString label, QColor colour);
    const QString &label() const { return _label; }
    const QColor &colour() const { return _colour; }
    // The height it takes in the home screen's column.
    static int preferredHeight();
    WindowDragArea *dragArea() const { return _drag; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int _labelEnd() const;

    QString _label;
    QColor _colour;
    WindowDragArea *_drag;
};
