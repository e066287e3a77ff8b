#pragma once

#include "features/home/widgets/quick_action.h"

#include <QVariantAnimation>
#include <QWidget>

class HoverAnimation;

// One quick action of the dashboard's card: its icon and label in a chip. While the action is
// busy it shows a spinner, ignores taps and hover, and has the basic cursor.
class QuickActionButton : public QWidget {
    Q_OBJECT
public:
    explicit QuickActionButton(QWidget *parent = nullptr);

    void setAction(QuickAction action);
    const QuickAction &action() const { return _action; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QuickAction _action;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
};

// Starts a quick action's tap without waiting for it; its failure reaches the uncaught-error hook.
void runQuickAction(const QuickAction &action);
