#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QObject;
class QWidget;

// A part of a painted control that a person chooses on its own (a chip, a swatch, a link).
struct AccessibleItem {
    QAccessible::Role role = QAccessible::Button;
    QString name;
    QAccessible::State state;
    QRect rect;
};

// What a painted control tells assistive technology and how it works from the keyboard, as the
// toolkit's own buttons do: the control inherits this next to QWidget and names its role; its
// name is its accessible name, else its text (accessibleText), else the label it is named from
// (setNameFrom), else its tooltip. Tab reaches it and rings it in the accent, Space or Enter
// presses it (or its current item; the arrow keys move among items). Whenever what it shows
// changes, it calls accessibleChanged(), which reports the name and the state that differ from
// those last reported.
class AccessibleControl {
public:
    virtual ~AccessibleControl() = default;

    QAccessible::Role accessibleRole() const { return _role; }
    // For a control whose kind follows its state (a row that carries a switch).
    void setAccessibleRole(QAccessible::Role role) { _role = role; }
    // Its name now, in the current language.
    QString accessibleNameNow() const;
    // checkable, checked, selected, busy…; disabled and focus come from the widget.
    virtual QAccessible::State accessibleState() const { return {}; }
    // What a tap does; false where a tap would do nothing now.
    virtual bool accessiblePress() = 0;

    virtual QList<AccessibleItem> accessibleItems() const { return {}; }
    virtual bool accessiblePressItem(int index) {
        Q_UNUSED(index);
        return false;
    }
    // The item the keyboard is on (0 when the control has none).
    int currentItem() const { return _current; }
    void setCurrentItem(int index);

    QWidget *controlWidget() const { return _self; }
    // Where the name comes from when the control shows no text of its own: the label beside it.
    void setNameFrom(std::function<QString()> name) { _nameFrom = std::move(name); }
    static AccessibleControl *of(QObject *object);
    // Reports what changed since the last report: the name, the state and the items'.
    void accessibleChanged();

protected:
    AccessibleControl(QWidget *self, QAccessible::Role role);
    virtual QString accessibleText() const { return {}; }

private:
    QWidget *_self;
    QObject *_events;
    QAccessible::Role _role;
    std::function<QString()> _nameFrom;
    int _current = 0;
    QString _reportedName;
    QAccessible::State _reportedState;
    QList<AccessibleItem> _reportedItems;
};
