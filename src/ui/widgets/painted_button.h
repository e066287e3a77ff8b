#pragma once

#include "ui/widgets/accessible_control.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class HoverAnimation;

// What every painted push button of the app shares: a rounded frame, an optional 18 px icon and a
// label centred side by side, a spinner while busy, and one behaviour. A tap (press and release
// inside), Space or Enter emits clicked() unless the button is disabled or busy; a busy or
// disabled button shows no hover; the button reports its role, name (its label, else its tooltip)
// and busy state to assistive technology. A kind of button only says how it looks (look()) and
// how large it wants to be (sizeHint()).
class PaintedButton : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    void setLabel(const QString &label);
    const QString &label() const { return _label; }
    void setIcon(const QString &iconName);
    const QString &icon() const { return _icon; }
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    // Whether a tap does something now (enabled and not busy).
    bool acceptsTaps() const { return isEnabled() && !_busy; }

    QAccessible::State accessibleState() const override;
    bool accessiblePress() override;

signals:
    void clicked();

protected:
    // How the button looks now (pointer, busy, enabled, focus and theme as they are).
    struct Look {
        // The frame: a rounded box, filled flat, or from `sheen` at the top down to `fill` when
        // a sheen is given; a 1 px border when `border` is given and not transparent; a 1.5 px
        // line just inside it when `innerLine` is given.
        double radius = 10;
        QColor fill = Qt::transparent;
        QColor sheen;
        QColor border;
        QColor innerLine;
        // The content, faded as a whole by `contentOpacity`: the icon in `ink`, then the label.
        QFont font;
        QColor ink;
        QColor labelInk;
        double contentOpacity = 1;
        // How far the label starts after the icon's left edge.
        double iconAdvance = 26;
        // While busy: a spinner alone in the middle, or in the icon's place beside the label.
        bool spinnerAlone = true;
        double spinnerSide = 18;
        double spinnerStroke = 2;
        QColor spinnerColour = Qt::white;
        // An arrow in a circle at the trailing end (left under a right-to-left layout), hidden
        // while busy.
        struct Arrow {
            QColor circle;
            QColor arrow;
        };
        std::optional<Arrow> trailingArrow;
    };

    PaintedButton(QString label, int hoverMs, int spinMs, QWidget *parent);
    virtual Look look() const = 0;
    // How far the pointer is over it, 0 to 1.
    double hoverValue() const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    QString accessibleText() const override { return _label; }

private:
    QString _label;
    QString _icon;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
    bool _busy = false;
    bool _pressed = false;
};
