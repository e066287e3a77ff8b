#pragma once

#include "ui/widgets/hover_row.h"

#include <QString>
#include <QWidget>

#include <functional>

// One row of the "Manage account" list: icon, label and a chevron toward the end of the line;
// a destructive row draws icon and label in the accent. The whole row takes the tap.
class ManageItem : public HoverRow {
    Q_OBJECT
public:
    ManageItem(QString icon, QString label, bool destructive, std::function<void()> onTap,
               QWidget *parent = nullptr);

    const QString &icon() const { return _icon; }
    const QString &label() const { return _label; }
    void setLabel(const QString &label);
    bool destructive() const { return _destructive; }
    // The chevron's icon: the root layout runs left to right in both languages.
    QString chevron() const { return QStringLiteral("chevron-right"); }

    QSize sizeHint() const override { return {600, 60}; }
    bool acceptsTaps() const override { return bool(_onTap); }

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
    bool _pressed = false;
};
