#pragma once

#include <QList>
#include <QWidget>

class ManageItem;

// The account actions in one card, separated by thin lines.
class ManageList : public QWidget {
    Q_OBJECT
public:
    explicit ManageList(QWidget *parent = nullptr);

    void addItem(ManageItem *item);
    const QList<ManageItem *> &items() const { return _items; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<ManageItem *> _items;
};
