#pragma once

#include "ui/widgets/accessible_control.h"

#include <QString>
#include <QWidget>

#include <functional>

class HoverAnimation;

// One row of the "Manage account" list: icon, label and a chevron toward the end of the line;
// a destructive row draws icon and label in the accent. The whole row takes the tap.
class ManageItem : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    ManageItem(QString icon, QString label, bool destructive, std::function<void()> onTap,
               QWidget *parent = nullptr);

    const QString &icon() const { return _icon; }
    const QString &label() const { return _label; }
    void setLabel(const QString &label);
    bool destructive() const { return _destructive; }
    bool hovered() const;
    // The chevron's icon: the root layout runs left to right in both languages.
    QString chevron() const { return QStringLiteral("chevron-right"); }

    QSize sizeHint() const override { return {600, 60}; }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QString accessibleText() const override { return _label; }

private:
    QString _icon;
    QString _label;
    bool _destructive;
    std::function<void()> _onTap;
    HoverAnimation *_hover;
    bool _pressed = false;
};
