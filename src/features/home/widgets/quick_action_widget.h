#pragma once

#include "features/home/widgets/quick_action.h"
#include "ui/widgets/accessible_control.h"

#include <QVariantAnimation>
#include <QWidget>

class HoverAnimation;

// What the dashboard's chip and the Tools page's tile share: the action they show, its hover
// (none while busy), the busy spinner's turn, and a tap that starts the action unless it is busy.
// To assistive technology it is a button named by the action's label, busy while it runs.
class QuickActionWidget : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    void setAction(QuickAction action);
    const QuickAction &action() const { return _action; }
    // 0 to 1; always 0 while the action is busy.
    double hoverValue() const;
    QAccessible::State accessibleState() const override;
    bool accessiblePress() override;

protected:
    QuickActionWidget(int hoverMs, QWidget *parent);
    double spinValue() const { return _spin.currentValue().toDouble(); }
    // The label's font and the width it may take at the widget's size. A label cut to fit is the
    // control's only text, so its whole text becomes the tooltip.
    virtual QFont labelFont() const = 0;
    virtual double labelRoom() const = 0;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QString accessibleText() const override { return _action.label; }
    void resizeEvent(QResizeEvent *event) override;

private:
    void _syncCutLabelTip();

    QuickAction _action;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
};

// Starts a quick action's tap without waiting for it; its failure reaches the uncaught-error hook.
void runQuickAction(const QuickAction &action);
