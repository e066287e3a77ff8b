#pragma once

#include <QWidget>

// A strip of the frameless window that moves the window when pressed and dragged. It does
// nothing unless the app draws its own window chrome; children that do not take the press
// (painted labels, the logo) pass it on to the strip.
class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget *parent = nullptr);

    // Whether a press here moves the window now.
    static bool active();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
