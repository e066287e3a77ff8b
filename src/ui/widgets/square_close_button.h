#pragma once

#include "ui/widgets/accessible_control.h"

#include <QWidget>

class HoverAnimation;

// A small square close button with a cross, outlined, faintly filled on hover.
class SquareCloseButton : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit SquareCloseButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {34, 34}; }
    bool accessiblePress() override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QString accessibleText() const override;

private:
    HoverAnimation *_hover;
};
