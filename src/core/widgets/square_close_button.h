#pragma once

#include <QWidget>

class HoverAnimation;

// A small square close button with a cross, outlined, faintly filled on hover.
class SquareCloseButton : public QWidget {
    Q_OBJECT
public:
    explicit SquareCloseButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {34, 34}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HoverAnimation *_hover;
};
