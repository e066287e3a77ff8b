#pragma once

#include "ui/widgets/accessible_control.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class HoverAnimation;

// A painted button with an optional leading icon: filled in the accent, outlined, or plain text.
// While busy it shows a spinner in place of its icon and ignores taps; disabled ones are faded.
class ActionButton : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    enum class Style { filled, outlined, text };

    ActionButton(QString icon, QString label, Style style, QWidget *parent = nullptr);

    void setLabel(QString label);
    void setIcon(QString icon);
    QString label() const { return _label; }
    QString icon() const { return _icon; }
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    // The colour of text buttons and outlined ones; the accent when not set.
    void setColour(std::function<QColor()> colour) { _colour = std::move(colour); }

    QSize sizeHint() const override;
    QAccessible::State accessibleState() const override;
    bool accessiblePress() override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QString accessibleText() const override { return _label; }
    void changeEvent(QEvent *event) override;

private:
    QFont _font() const;

    QString _icon;
    QString _label;
    Style _style;
    std::function<QColor()> _colour;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
    bool _busy = false;
};
