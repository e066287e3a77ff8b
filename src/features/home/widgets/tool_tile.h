#pragma once

#include "features/home/widgets/quick_action_widget.h"

// One action of the Tools page: the icon in an accent-tinted box (a spinner while busy), the
// label, and a chevron toward the end of the line. A busy tile ignores taps and hover.
class ToolTile : public QuickActionWidget {
    Q_OBJECT
public:
    explicit ToolTile(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {280, 68}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    QFont labelFont() const override;
    double labelRoom() const override;
};
