#pragma once

#include "ui/widgets/accessible_control.h"

#include <QWidget>

class HoverAnimation;

// A painted row, card or button that a person taps. It fades its hover in and out, and a left
// click released on it, Space or Enter with the keyboard focus on it, and assistive technology's
// press all become one clicked(), which the row may refuse while it does not take taps. A row
// made without taps is plain text: no Tab stop, no hand cursor, no hover.
class HoverRow : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    // Whether a tap does anything now.
    virtual bool acceptsTaps() const { return _tappable; }
    bool accessiblePress() override;
    // Whether the pointer is over it now (false for a row that shows no hover).
    bool hovered() const;

signals:
    void clicked();

protected:
    // hoverMs: the hover fade's length; 0 for a row that shows no hover.
    HoverRow(QAccessible::Role role, int hoverMs, QWidget *parent, bool tappable = true);

    // How far the pointer's hover has faded in, from 0 to 1, to read while painting.
    double hoverValue() const;
    // A busy row refuses hovering; its hover then fades back out.
    void setHoverEnabled(bool enabled);
    // Where a click counts.
    virtual QRect tapArea() const { return rect(); }
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _tappable;
    HoverAnimation *_hover = nullptr;
};
