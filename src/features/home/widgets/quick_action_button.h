#pragma once

#include "features/home/widgets/quick_action_widget.h"

// One quick action of the dashboard's card: its icon and label in a chip. While the action is
// busy it shows a spinner, ignores taps and hover, and has the basic cursor.
class QuickActionButton : public QuickActionWidget {
    Q_OBJECT
public:
    explicit QuickActionButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    QFont labelFont() const override;
    double labelRoom() const override;
};
