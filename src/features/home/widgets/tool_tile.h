#pragma once

#include "features/home/widgets/quick_action.h"

#include <QVariantAnimation>
#include <QWidget>

class HoverAnimation;

// One action of the Tools page: the icon in an accent-tinted box (a spinner while busy), the
// label, and a chevron toward the end of the line. A busy tile ignores taps and hover.
class ToolTile : public QWidget {
    Q_OBJECT
public:
    explicit ToolTile(QWidget *parent = nullptr);

    void setAction(QuickAction action);
    const QuickAction &action() const { return _action; }
    double hoverValue() const;

    QSize sizeHint() const override { return {280, 68}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QuickAction _action;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
};
