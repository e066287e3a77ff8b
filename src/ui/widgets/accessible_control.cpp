/*
 * Makes painted widgets usable by keyboard and by assistive technology. Constructing an
 * AccessibleControl installs a factory once and attaches a ControlEvents filter; the factory then
 * answers the toolkit's queries with a ControlAccessible, which creates an ItemAccessible for an
 * item when it is asked for. Keys and accessible actions end in the same accessiblePress() and
 * accessiblePressItem() calls. The interfaces read the control live, while accessibleChanged()
 * compares it with what was last reported and announces the differences.
 */
#include "ui/widgets/accessible_control.h"

#include "ui/app_colors.h"
#include "ui/widgets/spinner_patch.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

// A child that only draws part of its control: its focus ring, its spinner.
bool isDrawingOnly(const QObject *object);

// One item of a control: its own role, name and state, inside its control's geometry.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemAccessible(QWidget *widget, int index) : _widget(widget), _index(index) {}

    // An item is known by its position alone. With three items index 2 is valid; if the list
    // shrinks to two it turns invalid, and it becomes valid again when the list grows back.
    bool isValid() const override { return _widget && _index < _items().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _widget ? _widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_widget); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? _items().at(_index).name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = _items().at(_index).rect;
        // Item rectangles are in widget coordinates, while accessibility wants screen ones. A
        // widget at (100, 50) with an item at (10, 0) sized 40 by 20 yields (110, 50) with the
        // same size.
        return QRect(_widget->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return isValid() ? _items().at(_index).role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // The item's own state is copied first, because the assignment would wipe any flag set
        // before it. The widget then adds to it: a disabled control disables its items, whatever
        // they say themselves.
        s = _items().at(_index).state;
        s.focusable = true;
        s.disabled = s.disabled || !_widget->isEnabled();
        s.invisible = !_widget->isVisible();
        // Items are not widgets and never hold the real focus; the current one counts as focused
        // while its control has it. The control cannot be null here, since isValid() has just
        // found an item through it.
        s.focused = _widget->hasFocus() && AccessibleControl::of(_widget)->currentItem() == _index;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        // The request comes from outside and may arrive after the item has gone or the control was
        // disabled, so both are checked at the moment of the call.
        if (name == pressAction() && isValid() && _widget->isEnabled())
            AccessibleControl::of(_widget)->accessiblePressItem(_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Asks the control anew on each call instead of keeping a copy, so names, states and
    // rectangles are current. A destroyed widget gives an empty list, which makes isValid() false.
    QList<AccessibleItem> _items() const {
        AccessibleControl *control = _widget ? AccessibleControl::of(_widget) : nullptr;
        return control ? control->accessibleItems() : QList<AccessibleItem>();
    }

    QPointer<QWidget> _widget;
    int _index;
};

// The control itself, on top of the toolkit's view of any widget (geometry, focus, disabled,
// its widget children).
class ControlAccessible : public QAccessibleWidget {
public:
    ControlAccessible(QWidget *widget, AccessibleControl *control)
        : QAccessibleWidget(widget, control->accessibleRole()), _control(control) {}
    // The items have no QObject whose destruction would remove them from the toolkit's registry,
    // so the interface that registered them deletes them by id.
    ~ControlAccessible() override {
        for (const QAccessible::Id id : std::as_const(_itemIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessible::Role role() const override { return _control->accessibleRole(); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return _control->accessibleNameNow();
        // The toolkit uses the tooltip as the description when none is set. If the name is that
        // same tooltip, a screen reader would say it twice, so the description is left empty.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty() &&
            widget()->toolTip() == _control->accessibleNameNow())
            return {};
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        // Starts from what the toolkit knows of the widget, such as focus and visibility, and
        // overwrites only the flags a painted control decides itself. Disabled is combined
        // instead, so either side can switch the control off.
        QAccessible::State s = QAccessibleWidget::state();
        const QAccessible::State own = _control->accessibleState();
        s.checkable = own.checkable;
        s.checked = own.checked;
        s.selected = own.selected;
        s.selectable = own.selectable;
        s.busy = own.busy;
        s.pressed = own.pressed;
        s.hasPopup = own.hasPopup;
        s.expandable = own.expandable;
        s.expanded = own.expanded;
        s.collapsed = own.collapsed;
        s.disabled = s.disabled || own.disabled;
        return s;
    }
    // Children are numbered with the items first and the real widgets after them: with three items
    // and one widget, 0 to 2 are items and 3 is the widget. child() and indexOfChild() must keep
    // to this numbering.
    int childCount() const override { return _itemCount() + int(_widgetChildren().size()); }
    QAccessibleInterface *child(int index) const override {
        const int items = _itemCount();
        if (index < 0)
            return nullptr;
        if (index >= items) {
            const QList<QAccessibleInterface *> widgets = _widgetChildren();
            return index - items < widgets.size() ? widgets.at(index - items) : nullptr;
        }
        // Creates the missing items up to the one asked for, so that position in _itemIds equals
        // item index. Asking for index 2 first registers 0, 1 and 2. Ids stay when the list
        // shrinks and are used again when it grows.
        while (_itemIds.size() <= index) {
            auto *item = new ItemAccessible(widget(), static_cast<int>(_itemIds.size()));
            _itemIds.append(QAccessible::registerAccessibleInterface(item));
        }
        return QAccessible::accessibleInterface(_itemIds.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // Bounded by both counts: some items may not have been created yet, and some created ones
        // may lie beyond the present list.
        for (int i = 0; i < _itemIds.size() && i < _itemCount(); ++i)
            if (QAccessible::accessibleInterface(_itemIds.at(i)) == child)
                return i;
        const int own = static_cast<int>(_widgetChildren().indexOf(child));
        return own < 0 ? -1 : own + _itemCount();
    }
    QAccessibleInterface *focusChild() const override {
        if (_itemCount() > 0 && widget()->hasFocus())
            return child(_control->currentItem());
        return QAccessibleWidget::focusChild();
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // The point arrives in screen coordinates. Items are compared in widget coordinates and
        // child widgets in screen ones, and an item wins where the two overlap.
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        const QList<AccessibleItem> items = _control->accessibleItems();
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).rect.contains(local))
                return child(i);
        for (QAccessibleInterface *child : _widgetChildren())
            if (!child->state().invisible && child->rect().contains(x, y))
                return child;
        return nullptr;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Press or toggle is listed only for a control without items; otherwise the items offer
        // their own press. It goes before the toolkit's actions, which makes it the first one
        // listed.
        if (_itemCount() == 0)
            names.prepend(_control->accessibleState().checkable ? toggleAction() : pressAction());
        return names;
    }
    void doAction(const QString &name) override {
        if ((name == pressAction() || name == toggleAction()) && widget()->isEnabled())
            _control->accessiblePress();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    int _itemCount() const { return static_cast<int>(_control->accessibleItems().size()); }
    // The widgets inside the control, as the toolkit lists them, but for the focus ring: that is
    // the control's own drawing of where the keyboard is, not a thing of its own.
    QList<QAccessibleInterface *> _widgetChildren() const {
        QList<QAccessibleInterface *> children;
        // Calls the base class by name, since the overridden childCount() and child() call this
        // method and would recurse without end.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *child = QAccessibleWidget::child(i);
            if (child && !isDrawingOnly(child->object()))
                children.append(child);
        }
        return children;
    }

    AccessibleControl *_control;
    mutable QList<QAccessible::Id> _itemIds;
};

// Returning null for an object that is not a painted control lets the toolkit go on to its other
// factories.
QAccessibleInterface *controlFactory(const QString &, QObject *object) {
    AccessibleControl *control = AccessibleControl::of(object);
    return control ? new ControlAccessible(control->controlWidget(), control) : nullptr;
}

// The ring in the accent colour around a control, or its current item, that the keyboard has
// reached; a click shows none.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget *control) : QWidget(control) {
        // The ring lies on top of the control, so it must let clicks through and stay out of the
        // Tab order.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(accentRed(), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path, so an inset of 1 keeps the stroke
        // inside the widget. The radius is capped at half the box: a ring 16 high has a box of 14
        // and radius 7, while one 40 high gets 10.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double radius = std::min(10.0, box.height() / 2);
        painter.drawRoundedRect(box, radius, radius);
    }
};

// FocusRing has no Q_OBJECT, so qobject_cast cannot tell it apart and dynamic_cast is used. The
// body stands here because the cast needs the complete class.
bool isDrawingOnly(const QObject *object) {
    return dynamic_cast<const FocusRing *>(object) != nullptr ||
           dynamic_cast<const SpinnerPatch *>(object) != nullptr;
}

// Space and Enter press the control, the arrows move among its items, and the focus ring shows
// where the keyboard is.
class ControlEvents : public QObject {
public:
    // The widget is the parent, so the filter and its ring are destroyed along with it.
    ControlEvents(QWidget *widget, AccessibleControl *control)
        : QObject(widget), _control(control), _ring(new FocusRing(widget)) {
        widget->installEventFilter(this);
    }

    void placeRing() {
        if (_ring->isHidden())
            return;
        const QList<AccessibleItem> items = _control->accessibleItems();
        const int current = _control->currentItem();
        const QWidget *widget = _control->controlWidget();
        // Follows the current item, or the whole widget when there is no item at that index.
        // raise() then keeps the ring above children added later.
        _ring->setGeometry(current < items.size() ? items.at(current).rect : widget->rect());
        _ring->raise();
        _ring->update();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != parent())
            return false;
        switch (event->type()) {
        // The queued call has this object as its context, so it is dropped if the widget is
        // destroyed before it runs.
        case QEvent::LanguageChange:
            // The control takes its new texts in its own handler, after this one.
            QMetaObject::invokeMethod(
                this, [control = _control] { control->accessibleChanged(); }, Qt::QueuedConnection);
            return false;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason) {
                // The ring must be shown first, because placeRing() returns at once while it is
                // hidden.
                _ring->show();
                placeRing();
            }
            return false;
        }
        case QEvent::FocusOut:
            _ring->hide();
            return false;
        case QEvent::Resize:
            placeRing();
            return false;
        case QEvent::KeyPress:
            return _key(static_cast<QKeyEvent *>(event));
        default:
            return false;
        }
    }

private:
    bool _key(QKeyEvent *key) {
        // Shortcuts with Ctrl, Alt or Shift are left to others. The keypad flag is let through
        // because the numeric pad's Enter carries it.
        if (key->modifiers() & ~(Qt::KeypadModifier))
            return false;
        const int items = static_cast<int>(_control->accessibleItems().size());
        switch (key->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Reports the key as handled without pressing: holding Space or Enter presses once,
            // and the repeats do not travel on to a parent widget.
            if (key->isAutoRepeat() || !_control->controlWidget()->isEnabled())
                return true;
            if (items > 0)
                _control->accessiblePressItem(_control->currentItem());
            else
                _control->accessiblePress();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            // Without items the arrows mean nothing here and pass on, for instance to a scrolling
            // parent.
            if (items == 0)
                return false;
            // Wraps at both ends. With three items, Left from 0 gives (0 + 3 - 1) % 3 = 2 and
            // Right from 2 gives (2 + 3 + 1) % 3 = 0. Adding the count first keeps the left side
            // from going negative, which % would not wrap.
            _control->setCurrentItem((_control->currentItem() + items +
                                      ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Up) ? -1 : 1)) %
                                     items);
            return true;
        default:
            return false;
        }
    }

    AccessibleControl *_control;
    FocusRing *_ring;
};

} // namespace

AccessibleControl::AccessibleControl(QWidget *self, QAccessible::Role role) : _self(self), _role(role) {
    // The toolkit asks its factories for every widget; this one answers for the painted controls.
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Tab focus alone makes the control reachable by keyboard without a click taking the focus. A
    // policy that was already set is kept.
    if (self->focusPolicy() == Qt::NoFocus)
        self->setFocusPolicy(Qt::TabFocus);
    _events = new ControlEvents(self, this);
}

AccessibleControl *AccessibleControl::of(QObject *object) {
    // Accepts null and any QObject. The dynamic_cast crosses from the QObject side to
    // AccessibleControl, a separate base of the same widget.
    return object && object->isWidgetType() ? dynamic_cast<AccessibleControl *>(object) : nullptr;
}

// Takes the first source that is not empty: the name set on the widget, the control's own text,
// the _nameFrom callback, then the tooltip. The result is empty if all of them are.
QString AccessibleControl::accessibleNameNow() const {
    QString name = _self->accessibleName();
    if (name.isEmpty())
        name = accessibleText();
    if (name.isEmpty() && _nameFrom)
        name = _nameFrom();
    if (name.isEmpty())
        name = _self->toolTip();
    return name;
}

void AccessibleControl::setCurrentItem(int index) {
    // Negative and unchanged indexes are ignored. There is no upper check, so the caller keeps the
    // index within the list, as _key() does with its modulo.
    if (index == _current || index < 0)
        return;
    _current = index;
    _self->update();
    static_cast<ControlEvents *>(_events)->placeRing();
    // Announced only while the control has the focus; otherwise a screen reader would be drawn
    // away from where the user is. _current is already set, so a reader that asks back finds the
    // new item focused.
    if (_self->hasFocus()) {
        QAccessibleEvent focus(_self, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

// To be called after the control's name, state or items change. Nothing is sent for what stayed
// the same, so extra calls are harmless.
void AccessibleControl::accessibleChanged() {
    const QString name = accessibleNameNow();
    if (name != _reportedName) {
        _reportedName = name;
        QAccessibleEvent event(_self, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    const QAccessible::State state = accessibleState();
    // Marks which flags differ, not their new values: going from checked to unchecked sets
    // changed.checked to true. A further flag is announced only if it is added both here and to
    // the condition below.
    QAccessible::State changed;
    changed.checked = state.checked != _reportedState.checked;
    changed.checkable = state.checkable != _reportedState.checkable;
    changed.selected = state.selected != _reportedState.selected;
    changed.busy = state.busy != _reportedState.busy;
    changed.pressed = state.pressed != _reportedState.pressed;
    changed.disabled = state.disabled != _reportedState.disabled;
    _reportedState = state;
    if (changed.checked || changed.checkable || changed.selected || changed.busy || changed.pressed ||
        changed.disabled) {
        QAccessibleStateChangeEvent event(_self, changed);
        QAccessible::updateAccessibility(&event);
    }
    const QList<AccessibleItem> items = accessibleItems();
    for (int i = 0; i < items.size(); ++i) {
        // An item with no earlier counterpart is compared with an empty one, so a new item with a
        // name is announced as a name change.
        const AccessibleItem before = i < _reportedItems.size() ? _reportedItems.at(i) : AccessibleItem{};
        if (items.at(i).name != before.name) {
            QAccessibleEvent event(_self, QAccessible::NameChanged);
            event.setChild(i);
            QAccessible::updateAccessibility(&event);
        }
        QAccessible::State itemChanged;
        itemChanged.checked = items.at(i).state.checked != before.state.checked;
        itemChanged.selected = items.at(i).state.selected != before.state.selected;
        if (itemChanged.checked || itemChanged.selected) {
            QAccessibleStateChangeEvent event(_self, itemChanged);
            event.setChild(i);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Replaced only after the loop, which still reads the previous list for its comparisons.
    _reportedItems = items;
}
