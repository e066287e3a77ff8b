#pragma once

#include "ui/widgets/accessible_control.h"

#include <QColor>
#include <QWidget>

#include <functional>

class HoverAnimation;

// One caption button: an icon in a small box whose background fades in on hover (red for close,
// a faint white tint otherwise). A press anywhere in the box, its empty parts included, counts.
class CaptionButton : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    // iconColour is read while painting, so the icon follows the mode; none means the defaults.
    CaptionButton(QString icon, std::function<void()> onTap, bool isClose, std::function<QColor()> iconColour,
                  QWidget *parent = nullptr);

    bool isClose() const { return _isClose; }
    bool hovered() const;
    static constexpr QSize kSize{46, 32};
    QSize sizeHint() const override { return kSize; }
    // What it paints now, for tests: the box's fill and the icon's colour.
    QColor backgroundColour() const;
    QColor iconColour() const;
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    QString accessibleText() const override;

private:
    QString _icon;
    std::function<void()> _onTap;
    bool _isClose;
    std::function<QColor()> _iconColour;
    HoverAnimation *_hover;
};
