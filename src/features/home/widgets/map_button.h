#pragma once

#include "ui/widgets/accessible_control.h"

#include <QString>
#include <QWidget>

#include <functional>

class HoverAnimation;
class StateFade;

// A small square button of the map card: an icon, a tooltip, highlighted while active or
// hovered. Without a tap callback it is disabled: muted, no click cursor, taps do nothing. Its
// name is its tooltip; an active one reads as checked.
class MapButton : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    MapButton(QString icon, QWidget *parent = nullptr);

    void setState(QString tooltip, bool active, std::function<void()> onTap);

    bool active() const { return _active; }
    bool tappable() const { return static_cast<bool>(_onTap); }
    bool highlighted() const;
    QColor iconColour() const;

    QSize sizeHint() const override { return {34, 34}; }
    QAccessible::State accessibleState() const override;
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _icon;
    bool _active = false;
    std::function<void()> _onTap;
    HoverAnimation *_hover;
    StateFade *_activeFade;
};
