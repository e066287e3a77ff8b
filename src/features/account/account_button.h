#pragma once

#include "ui/widgets/accessible_control.h"

#include <QColor>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class HoverAnimation;

// The buttons of the account page and its dialogs: filled in a colour (white label), outlined,
// a plain text button, or a round icon button. A busy filled button shows a small white
// spinner in place of its label and takes no taps.
class AccountButton : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    enum class Kind { filled, outlined, text, icon };

    AccountButton(Kind kind, QString label, std::function<QColor()> colour, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    const QString &label() const { return _label; }
    void setLabel(const QString &label);
    void setIcon(const QString &iconName);
    QColor colour() const { return _colour(); }
    bool busy() const { return _busy; }
    void setBusy(bool busy);
    // Whether a tap does something now (enabled and not busy).
    bool acceptsTaps() const { return isEnabled() && !_busy; }

    QSize sizeHint() const override;
    QAccessible::State accessibleState() const override;
    bool accessiblePress() override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QString accessibleText() const override { return _label; }
    void changeEvent(QEvent *event) override;

private:
    QFont _font() const;

    Kind _kind;
    QString _label;
    QString _icon;
    std::function<QColor()> _colour;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
    bool _busy = false;
    bool _pressed = false;
};
