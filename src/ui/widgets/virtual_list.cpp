/*
 * Shows a scrolling column of items whose heights, painting and actions come from a delegate.
 * Heights are summed into _tops, with _estimate standing in for items not measured yet, and binary
 * searches over _tops serve painting, hit testing and anchors. Items in view are measured at once,
 * the others in short timer slices that hold the view in place. Mouse, keyboard and accessibility
 * actions meet in setCurrent, _moveCurrent and activate. reset sizes _heights to the item count,
 * so it has to follow a change in that count before an item is looked up.
 */
#include "ui/widgets/virtual_list.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kHoverMs = 150;
// About 60 frames a second, for items whose paint reports that they are moving.
constexpr int kFrameMs = 16;
// Background measuring runs in slices this long, between other events.
constexpr qint64 kSliceNs = 4'000'000;

// One item, or one part of an item, as an accessibility client sees it. It is bound to the
// item's key, so a keyed item's interface follows its item when the items move.
class ItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Part 0 is the item itself; parts 1 up to the delegate's partCount are its children.
    ItemInterface(VirtualList *list, qint64 key, int part) : _list(list), _key(key), _part(part) {}

    VirtualList *list() const { return _list; }
    int part() const { return _part; }
    // Where its item is now; -1 once the item is gone.
    int index() const { return _list ? _list->delegate().indexOfKey(_key) : -1; }

    // Worked out afresh at each call: the interface turns invalid when its key is gone, or when
    // its item now has fewer parts than _part.
    bool isValid() const override {
        const int i = index();
        return i >= 0 && _part <= _list->delegate().partCount(i);
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
    // A part's parent is its item, and an item's parent is the list. For a part whose item is
    // gone, index() is -1 and itemInterface answers null.
    QAccessibleInterface *parent() const override {
        if (!_list)
            return nullptr;
        return _part == 0 ? QAccessible::queryAccessibleInterface(_list.data())
                          : _list->itemInterface(index(), 0);
    }
    QAccessibleInterface *child(int i) const override {
        if (!isValid() || _part != 0 || i < 0 || i >= childCount())
            return nullptr;
        // Children count from 0 and parts from 1, so child 0 is part 1.
        return _list->itemInterface(index(), i + 1);
    }
    int childCount() const override {
        return isValid() && _part == 0 ? _list->delegate().partCount(index()) : 0;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto *item = dynamic_cast<const ItemInterface *>(child);
        // The list and the key must both match, so a part of a neighbouring item gives -1. Part 3
        // of this item gives 2.
        if (!item || _part != 0 || item->_list != _list || item->_key != _key || item->_part < 1 ||
            !item->isValid())
            return -1;
        return item->_part - 1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *part = child(i);
            if (part && part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        if (!isValid() || _part != 0 || _list->currentIndex() != index() || _list->currentPart() == 0)
            return nullptr;
        return _list->itemInterface(index(), _list->currentPart());
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return _list->delegate().name(index(), _part);
        case QAccessible::Description:
            return _list->delegate().description(index(), _part);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    // In global coordinates, worked out at each call because scrolling moves the item. The
    // delegate gets the item's rectangle in the viewport and places the part in those same
    // coordinates. Asking about an unmeasured item measures it.
    QRect rect() const override {
        if (!isValid())
            return {};
        const int i = index();
        const QRect item = _list->itemRect(i);
        const QRect box = _part == 0 ? item : _list->delegate().partRect(i, _part, item);
        return QRect(_list->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override {
        return _list ? _list->delegate().role(_part) : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const int i = index();
        // This assignment replaces the whole state, so the flags the list itself knows (focus,
        // visibility) have to be added after it.
        s = _list->delegate().state(i, _part);
        s.focusable = true;
        if (_part == 0)
            s.selectable = true;
        s.focused = _list->hasFocus() && _list->currentIndex() == i && _list->currentPart() == _part;
        // The whole item's rectangle decides, for its parts too.
        const QRect box = _list->itemRect(i);
        if (!_list->viewport()->rect().intersects(box))
            s.offscreen = true;
        if (!_list->isVisible())
            s.invisible = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    // What can be pressed offers toggle or press, depending on whether it is checkable, ahead of
    // setting the focus; doAction handles the two alike. What cannot be pressed can still take the
    // focus.
    QStringList actionNames() const override {
        if (!isValid() || !_list->delegate().pressable(index(), _part))
            return {QAccessibleActionInterface::setFocusAction()};
        const QAccessible::State s = _list->delegate().state(index(), _part);
        QStringList names{QAccessibleActionInterface::setFocusAction()};
        names.prepend(s.checkable ? QAccessibleActionInterface::toggleAction()
                                  : QAccessibleActionInterface::pressAction());
        return names;
    }
    void doAction(const QString &name) override {
        if (!isValid())
            return;
        if (name == QAccessibleActionInterface::setFocusAction()) {
            // The focus comes first, since _announceCurrent stays silent while the list does not
            // have it.
            _list->setFocus(Qt::OtherFocusReason);
            _list->setCurrent(index(), _part);
        } else if (name == QAccessibleActionInterface::pressAction() ||
                   name == QAccessibleActionInterface::toggleAction()) {
            _list->activate(index(), _part);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Turns null when the list is destroyed, so a client that asks later finds an invalid element
    // and not a dangling pointer.
    QPointer<VirtualList> _list;
    qint64 _key;
    int _part;
};

// The list itself: its items are its children (the viewport and the scroll bars are not).
class ListInterface : public QAccessibleWidget {
public:
    explicit ListInterface(VirtualList *list) : QAccessibleWidget(list, QAccessible::List) {}
    VirtualList *list() const { return static_cast<VirtualList *>(widget()); }
    int childCount() const override { return list()->count(); }
    QAccessibleInterface *child(int index) const override {
        return index >= 0 && index < childCount() ? list()->itemInterface(index, 0) : nullptr;
    }
    // The item knows its place: a client that walks the items one sibling after the other asks
    // this at every step.
    int indexOfChild(const QAccessibleInterface *child) const override {
        // Anything that is not an item of this list, and a part of an item too, gives -1.
        const auto *item = dynamic_cast<const ItemInterface *>(child);
        if (!item || item->list() != list() || item->part() != 0)
            return -1;
        const int index = item->index();
        // Comparing pointers accepts only the interface registered for that item now, not another
        // object holding the same key.
        return index >= 0 && list()->itemInterface(index, 0) == child ? index : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // Clients ask in global coordinates, while indexAt expects those of the viewport.
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int index = list()->indexAt(local);
        return index < 0 ? nullptr : list()->itemInterface(index, 0);
    }
    QAccessibleInterface *focusChild() const override {
        if (!list()->hasFocus() || list()->currentIndex() < 0)
            return nullptr;
        return list()->itemInterface(list()->currentIndex(), list()->currentPart());
    }
};

// Qt tries the class names up an object's inheritance chain, so a class derived from VirtualList
// can get this interface as well. Null leaves the object to the other factories.
QAccessibleInterface *listFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("VirtualList") && object && object->isWidgetType())
        return new ListInterface(static_cast<VirtualList *>(object));
    return nullptr;
}

} // namespace

VirtualList::VirtualList(std::unique_ptr<VirtualListDelegate> delegate, int spacing, QWidget *parent)
    : QAbstractScrollArea(parent), _delegate(std::move(delegate)), _spacing(spacing),
      _frames([this] { _nextFrame(); }) {
    // A local static is initialised once, so the first list installs the factory for all later
    // ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still in use: its value is the scroll offset and its range limits the
    // scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and the hover would not follow
    // the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(56);
    _clock.start();
    // Named, as a child, for tests that step through it.
    _hoverFade.setParent(this);
    _hoverFade.setObjectName(QStringLiteral("virtual-list-hover"));
    _hoverFade.setStartValue(0.0);
    _hoverFade.setEndValue(1.0);
    _hoverFade.setDuration(kHoverMs);
    // Only the rows fading in and out change.
    connect(&_hoverFade, &QVariantAnimation::valueChanged, this, [this] {
        refreshItem(_hover);
        refreshItem(_leaving);
    });
    connect(&_hoverFade, &QVariantAnimation::finished, this, [this] { _leaving = -1; });
    // Fires once per start. _measureSome starts it again while items remain, which lets other
    // events run between the slices.
    _background.setSingleShot(true);
    _background.setInterval(0);
    connect(&_background, &QTimer::timeout, this, &VirtualList::_measureSome);
    reset();
}

// The interfaces are registered with Qt and would outlive the list, so they are dropped here while
// the members they are found by still exist.
VirtualList::~VirtualList() {
    _dropInterfaces();
}

void VirtualList::_dropInterfaces() {
    for (const QAccessible::Id id : std::as_const(_interfaces))
        QAccessible::deleteAccessibleInterface(id);
    _interfaces.clear();
}

// Gives the interface of an item (part 0) or of one of its parts, registering it on the first
// request. Later requests for the same key and part get the same object, which
// ListInterface::indexOfChild relies on. A registered interface belongs to Qt's cache, so it goes
// through deleteAccessibleInterface and is not deleted directly. An index or part out of range
// gives null.
QAccessibleInterface *VirtualList::itemInterface(int index, int part) {
    if (index < 0 || index >= count() || part < 0 || part > _delegate->partCount(index))
        return nullptr;
    const std::pair<qint64, int> key(_delegate->key(index), part);
    if (const auto found = _interfaces.constFind(key); found != _interfaces.cend())
        return QAccessible::accessibleInterface(*found);
    auto *item = new ItemInterface(this, key.first, part);
    _interfaces.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

// Leaves the measured heights alone. They belong to the index and not to the item, so this fits
// moves after which the height at each index is still right.
void VirtualList::reorder() {
    _itemsMoved(false);
}

void VirtualList::reset() {
    const int n = count();
    // -1 marks a height not measured yet, and _unmeasured counts those entries; the two have to
    // change together, or background measuring stops early or never ends.
    _heights.assign(size_t(n), -1);
    _unmeasured = n;
    _topsDirty = true;
    if (_hover >= n)
        _hover = -1;
    _leaving = -1;
    // Whatever moves asks again when the new items are painted.
    _moving.clear();
    // _heights has its new size by now: the announcements made in here can bring a client back to
    // itemRect, which indexes it.
    _itemsMoved(true);
    // A press begun on the old items must not activate a new one on release.
    _pressed = -1;
    // The order matters: measuring settles the tops, the range follows from them, and only then
    // can the stored pointer position be matched to an item.
    _measureVisible();
    _updateRange();
    _pointerAt(_pointer);
    viewport()->update();
    if (_unmeasured > 0)
        _background.start();
}

// Keyed items take their interfaces, their current place and a press under way along; the
// others keep their place, and their interfaces go, since another item may stand there now.
void VirtualList::_itemsMoved(bool replaced) {
    const int n = count();
    const bool keyed = _delegate->keyed();
    const int before = _current;
    const qint64 keyBefore = _currentKey;
    if (keyed) {
        // Interfaces go when their key is gone or their part number is above the item's present
        // count. erase gives the next entry, so only the other branch steps forward.
        for (auto it = _interfaces.begin(); it != _interfaces.end();) {
            const int index = _delegate->indexOfKey(it.key().first);
            if (index < 0 || it.key().second > _delegate->partCount(index)) {
                QAccessible::deleteAccessibleInterface(*it);
                it = _interfaces.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        _dropInterfaces();
    }
    if (_current >= 0) {
        // Unkeyed items give -1 here, so the index stays and is only cut to the new end: with five
        // items left 7 becomes 4, and with none left it becomes -1.
        const int followed = keyed ? _delegate->indexOfKey(_currentKey) : -1;
        // An item that is gone leaves the one now in its place current.
        _current = followed >= 0 ? followed : std::min(_current, n - 1);
    }
    if (_current >= 0) {
        _currentKey = _delegate->key(_current);
        // The item that is current now may have fewer parts than the one before it.
        _currentPart = std::clamp(_currentPart, 0, _delegate->partCount(_current));
    } else {
        _currentKey = -1;
    }
    // A press whose item is gone becomes -1, which no release can match. After a replacement,
    // reset clears it.
    if (_pressed >= 0 && !replaced)
        _pressed = keyed ? _delegate->indexOfKey(_pressedKey) : _pressed;
    // Not needed after a replacement, since reset repaints the whole viewport.
    if (_current != before && !replaced) {
        refreshItem(before);
        refreshItem(_current);
    }
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    // The element a screen reader was on is another one now (or its interface went).
    if (_current >= 0 && (!keyed || _currentKey != keyBefore))
        _announceCurrent();
}

// With a colour set, Qt no longer clears the viewport before painting, and paintEvent fills the
// dirty area itself. The colour therefore has to be opaque, or old pixels show through. An empty
// function switches this off.
void VirtualList::setBackground(std::function<QColor()> colour) {
    _backgroundColour = std::move(colour);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(_backgroundColour));
    viewport()->update();
}

// Runs on each tick of _frames and only asks for repaints; paintEvent then learns from the
// delegate whether an item still moves. With nothing in view the range is -1 to -1, so _moving
// empties and the ticks stop.
void VirtualList::_nextFrame() {
    const auto [first, last] = visibleRange();
    // An item out of view asks again once it is painted in view.
    std::erase_if(_moving, [&](int index) { return index < first || index > last || index >= count(); });
    if (_moving.empty()) {
        _frames.stop();
        return;
    }
    for (const int index : _moving)
        viewport()->update(itemRect(index));
}

// Gives the first and last item in view, both inclusive, from the tops as they stand; nothing is
// measured for it.
std::pair<int, int> VirtualList::visibleRange() {
    if (count() == 0 || viewport()->height() <= 0)
        return {-1, -1};
    _updateTops();
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // With heights of 50 and a spacing of 10 the tops are 0, 60 and 120. Scrolled to 70,
    // upper_bound stops at 120 (index 2), and one less is item 1. The final entry of _tops is the
    // end of the content and no item, so the search leaves it out.
    const int first =
        std::max(0, int(std::upper_bound(_tops.begin(), _tops.end() - 1, top) - _tops.begin()) - 1);
    // An item that starts exactly at the bottom edge is not in view: with tops 0, 60, 120 and the
    // bottom at 120, the last is item 1.
    const int last = int(std::lower_bound(_tops.begin(), _tops.end() - 1, bottom) - _tops.begin()) - 1;
    return {first, std::clamp(last, first, count() - 1)};
}

void VirtualList::refresh() {
    viewport()->update();
}

// An index out of range is ignored, so callers may pass a hover or former current index of -1 as
// it is.
void VirtualList::refreshItem(int index) {
    if (index >= 0 && index < count())
        viewport()->update(itemRect(index));
}

// For a change that can alter heights but not the number of items. What is in view is measured at
// once and the rest in the background; a hidden list does neither until showEvent.
void VirtualList::invalidateHeights() {
    std::fill(_heights.begin(), _heights.end(), -1);
    _unmeasured = int(_heights.size());
    _topsDirty = true;
    _measureVisible();
    _updateRange();
    viewport()->update();
    if (_unmeasured > 0)
        _background.start();
}

int VirtualList::_widthForItems() const {
    return viewport()->width();
}

// Measures one item unless its height is known. A new width first discards the heights taken at
// the old one, so any call may make the tops stale; run _updateTops before reading them again.
void VirtualList::_measure(int index) {
    // Heights hold for the width they were measured at.
    if (const int width = _widthForItems(); width != _measuredWidth) {
        _measuredWidth = width;
        // With nothing measured yet, each entry is -1 already.
        if (_unmeasured < int(_heights.size())) {
            std::fill(_heights.begin(), _heights.end(), -1);
            _unmeasured = int(_heights.size());
            _topsDirty = true;
        }
    }
    if (_heights[size_t(index)] >= 0)
        return;
    // A negative height would read as not measured, and the item would be measured and counted
    // down again, so it is raised to 0.
    _heights[size_t(index)] = std::max(0, _delegate->height(index, _widthForItems()));
    --_unmeasured;
    _topsDirty = true;
}

// Rebuilds the running sums when a height or the estimate has changed. Heights 50 and 30, an
// unmeasured item estimated at 20 and a spacing of 10 give tops 0, 60 and 100, with 120 as the
// end.
void VirtualList::_updateTops() {
    if (!_topsDirty)
        return;
    const size_t n = _heights.size();
    _tops.resize(n + 1);
    int y = 0;
    for (size_t i = 0; i < n; ++i) {
        _tops[i] = y;
        y += (_heights[i] >= 0 ? _heights[i] : _estimate) + _spacing;
    }
    // No spacing follows the last item. An empty list still gets this one entry, so _tops.back()
    // is valid after an update.
    _tops[n] = n > 0 ? y - _spacing : 0;
    _topsDirty = false;
}

// Partly an estimate until all items are measured, so it can change between calls.
int VirtualList::contentHeight() {
    _updateTops();
    return _tops.back();
}

// Measures what is in view, so that what the person sees does not jump: the item with the
// keyboard focus keeps its place on the screen while the items around it get their true heights
// (the view moves with it); without it in view, the first item in view keeps its place and only
// the items after it move.
void VirtualList::_measureVisible() {
    // Nothing is measured before the list has its width. Keeping the focused item in place
    // scrolls, which comes back here.
    if (count() == 0 || !isVisible() || _measuringVisible)
        return;
    const QScopedValueRollback<bool> measuring(_measuringVisible, true);
    QScrollBar *bar = verticalScrollBar();
    std::optional<int> focusedAt;
    if (hasFocus() && _current >= 0 && _current < count()) {
        _updateTops();
        // The place on the screen to keep: a top of 300 scrolled by 250 gives 50, and each pass
        // below scrolls until the item stands at 50 again.
        const int at = _tops[size_t(_current)] - bar->value();
        const int height = _heights[size_t(_current)] >= 0 ? _heights[size_t(_current)] : _estimate;
        if (at < viewport()->height() && at + height > 0)
            focusedAt = at;
    }
    // Putting the focused item back scrolls, which can bring further unmeasured items into view,
    // so passes repeat until one finds nothing to measure. Eight is the cap.
    for (int pass = 0; pass < 8; ++pass) {
        _updateTops();
        const int top = bar->value();
        const int bottom = top + viewport()->height();
        const int first = int(std::upper_bound(_tops.begin(), _tops.end() - 1, top) - _tops.begin()) - 1;
        bool changed = false;
        for (int i = std::max(0, first); i < count() && _tops[size_t(i)] <= bottom; ++i) {
            if (_heights[size_t(i)] < 0) {
                _measure(i);
                changed = true;
                // Done after each item, so the loop condition sees true positions: items shorter
                // than the estimate let it reach further down.
                _updateTops();
            }
        }
        if (!changed)
            return;
        if (focusedAt) {
            // The range has to grow before the value is set, or setValue would be cut at the old
            // maximum.
            _updateRange();
            bar->setValue(_tops[size_t(_current)] - *focusedAt);
        }
    }
}

// One slice of background measuring. It notes the item at the top of the view, measures from the
// start of the list until the time is up, and then scrolls so that this item stands where it
// stood.
void VirtualList::_measureSome() {
    if (_unmeasured <= 0 || !isVisible())
        return;
    _updateTops();
    const int value = verticalScrollBar()->value();
    const int anchor =
        std::max(0, int(std::upper_bound(_tops.begin(), _tops.end() - 1, value) - _tops.begin()) - 1);
    // Scrolled to 70 with the item's top at 60, the offset is 10. If true heights above it move
    // the top to 90, the view goes to 100.
    const int anchorOffset = count() > 0 ? value - _tops[size_t(anchor)] : 0;
    QElapsedTimer slice;
    slice.start();
    int measured = 0;
    // The time is checked between items, so one slow item can make a slice longer than kSliceNs.
    for (size_t i = 0; i < _heights.size() && slice.nsecsElapsed() < kSliceNs; ++i) {
        if (_heights[i] < 0) {
            _measure(int(i));
            ++measured;
        }
    }
    if (measured > 0) {
        // The mean of all known heights becomes the new estimate, which also moves items that are
        // still unmeasured. The sum is wider than int so that a long list does not overflow it.
        long long total = 0;
        int known = 0;
        for (const int h : _heights)
            if (h >= 0) {
                total += h;
                ++known;
            }
        if (known > 0)
            _estimate = int(total / known);
        _topsDirty = true;
        _updateTops();
        _updateRange();
        if (count() > 0)
            verticalScrollBar()->setValue(_tops[size_t(anchor)] + anchorOffset);
    }
    if (_unmeasured > 0)
        _background.start();
}

// Content of 500 in a viewport of 300 gives a range of 0 to 200. A range that shrinks below the
// present value moves that value, which scrolls and so can enter scrollContentsBy from here.
void VirtualList::_updateRange() {
    const int extent = contentHeight();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, extent - viewport()->height()));
}

// In viewport coordinates, so the top is negative for an item that begins above the view. It
// measures the item, which can shift those after it. An index out of range gives a null rectangle,
// which scrollToItem tests for.
QRect VirtualList::itemRect(int index) {
    if (index < 0 || index >= count())
        return {};
    _measure(index);
    _updateTops();
    const int top = _tops[size_t(index)] - verticalScrollBar()->value();
    return {0, top, viewport()->width(), _heights[size_t(index)]};
}

int VirtualList::indexAt(QPoint point) {
    if (count() == 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    _updateTops();
    const int y = point.y() + verticalScrollBar()->value();
    if (y < 0 || y >= _tops.back())
        return -1;
    const int i = int(std::upper_bound(_tops.begin(), _tops.end() - 1, y) - _tops.begin()) - 1;
    if (i < 0 || i >= count())
        return -1;
    // The tops alone would give the gap to the item above it: with a height of 50 and a spacing of
    // 10, y = 55 finds item 0 but lies past its 50, so the answer is -1.
    const int height = _heights[size_t(i)] >= 0 ? _heights[size_t(i)] : _estimate;
    return y < _tops[size_t(i)] + height ? i : -1; // not in the gap below it
}

// Where parts overlap the highest number wins; 0 means the item itself, outside its parts.
int VirtualList::_partAt(int index, QPoint point) {
    const QRect box = itemRect(index);
    for (int part = _delegate->partCount(index); part >= 1; --part)
        if (_delegate->partRect(index, part, box).contains(point))
            return part;
    return 0;
}

void VirtualList::scrollToItem(int index) {
    const QRect box = itemRect(index);
    if (box.isNull())
        return;
    // Measuring it may have made the list longer than the scroll bar reaches.
    _updateRange();
    QScrollBar *bar = verticalScrollBar();
    // The rectangle is relative to the view, so a top of -30 means scrolling back by 30.
    if (box.top() < 0)
        bar->setValue(bar->value() + box.top());
    else if (box.bottom() > viewport()->height())
        bar->setValue(bar->value() + box.bottom() - viewport()->height() + 1);
}

// Gives the item at the top of the view and how far the view is scrolled into it. With tops 0, 60,
// 120 and a scroll of 70 that is item 1 and 10. Unlike a plain offset, this still finds the place
// after heights change; scrollToAnchor goes back to it.
std::pair<int, int> VirtualList::anchor() {
    if (count() == 0)
        return {-1, 0};
    _updateTops();
    const int value = verticalScrollBar()->value();
    const int index =
        std::max(0, int(std::upper_bound(_tops.begin(), _tops.end() - 1, value) - _tops.begin()) - 1);
    return {index, value - _tops[size_t(index)]};
}

void VirtualList::scrollToAnchor(int index, int offset) {
    if (index < 0 || index >= count())
        return;
    // The items above decide where it is: their heights are known for it to stay put.
    for (int i = 0; i <= index; ++i)
        _measure(i);
    _updateTops();
    _updateRange();
    verticalScrollBar()->setValue(_tops[size_t(index)] + offset);
    // Items after the anchor may be unmeasured still. Measuring those now in view changes the
    // content's height, so the range is set once more.
    _measureVisible();
    _updateRange();
    viewport()->update();
}

int VirtualList::scrollOffset() const {
    return verticalScrollBar()->value();
}

void VirtualList::setScrollOffset(int offset) {
    // A range left from earlier heights could cut the offset short.
    _updateRange();
    verticalScrollBar()->setValue(offset);
}

void VirtualList::setCurrent(int index, int part) {
    _moveCurrent(index, part, true);
}

// Clamps where it could refuse: -1 becomes 0 and an index past the end becomes the last, so the
// arrow and page keys simply stop at the ends. The part is held between 0 and the item's count in
// the same way. An unchanged place returns early, with no scroll and no announcement.
void VirtualList::_moveCurrent(int index, int part, bool scroll) {
    if (count() == 0) {
        _current = -1;
        _currentKey = -1;
        return;
    }
    index = std::clamp(index, 0, count() - 1);
    part = std::clamp(part, 0, _delegate->partCount(index));
    if (index == _current && part == _currentPart)
        return;
    const int before = _current;
    _current = index;
    _currentPart = part;
    _currentKey = _delegate->key(index);
    // Scrolled before the repaints, which take their rectangles from the scroll offset of the
    // moment.
    if (scroll)
        scrollToItem(index);
    refreshItem(before);
    refreshItem(index);
    _announceCurrent();
}

// Sends the focus event for the current item or part, but only while the list has the focus and
// accessibility is in use; otherwise no interface is created for it.
void VirtualList::_announceCurrent() {
    if (!hasFocus() || _current < 0 || !QAccessible::isActive())
        return;
    if (QAccessibleInterface *item = itemInterface(_current, _currentPart)) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

// False means that nothing was pressed or that the press destroyed the list, so a caller must not
// touch the list afterwards without checking.
bool VirtualList::activate(int index, int part) {
    if (index < 0 || index >= count() || !_delegate->pressable(index, part))
        return false;
    // The press may change the items (and this list) by the time it returns.
    QPointer<VirtualList> self(this);
    _delegate->press(index, part);
    return self != nullptr;
}

// The flags in changed say which states differ, not their new values; a client reads those from
// the item's state.
void VirtualList::notifyStateChanged(int index, int part, QAccessible::State changed) {
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *item = itemInterface(index, part)) {
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void VirtualList::notifyNameChanged(int index, int part) {
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *item = itemInterface(index, part)) {
        QAccessibleEvent event(item, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void VirtualList::paintEvent(QPaintEvent *event) {
    _measureVisible();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    if (_backgroundColour)
        painter.fillRect(dirty, _backgroundColour());
    _updateTops();
    const int top = verticalScrollBar()->value();
    int first = int(std::upper_bound(_tops.begin(), _tops.end() - 1, top + dirty.top()) - _tops.begin()) - 1;
    // A stopped fade counts as complete, so the hovered row is painted at full strength.
    const double fade =
        _hoverFade.state() == QAbstractAnimation::Stopped ? 1.0 : _hoverFade.currentValue().toDouble();
    for (int i = std::max(0, first); i < count(); ++i) {
        const QRect box = itemRect(i);
        if (box.top() > dirty.bottom())
            break;
        if (!box.intersects(dirty))
            continue;
        VirtualListDelegate::ItemState state;
        if (i == _hover) {
            state.hover = fade;
            state.hoveredPart = _hoverPart;
        } else if (i == _leaving) {
            // A row left when half faded in (_leavingFrom 0.5) is at 0.25 once the new fade
            // reaches 0.5.
            state.hover = _leavingFrom * (1.0 - fade);
        }
        if (hasFocus() && i == _current)
            state.focusedPart = _currentPart;
        state.clockMs = _clock.elapsed();
        painter.save();
        // True asks for another frame. An index enters _moving once and leaves it when its paint
        // reports rest; items outside the dirty area keep their entry as it is.
        const bool moves = _delegate->paint(painter, i, box, state);
        painter.restore();
        const auto known = std::find(_moving.begin(), _moving.end(), i);
        if (moves && known == _moving.end())
            _moving.push_back(i);
        else if (!moves && known != _moving.end())
            _moving.erase(known);
    }
    if (!_moving.empty())
        _frames.start(kFrameMs);
    else
        _frames.stop();
}

void VirtualList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // Heights depend on the width alone, so a change of height keeps them and only measures what
    // has come into view.
    if (_measuredWidth >= 0 && _measuredWidth != _widthForItems())
        invalidateHeights();
    _measureVisible();
    _updateRange();
}

// Measuring is put off while the list is hidden, and is taken up here.
void VirtualList::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    _measureVisible();
    _updateRange();
    if (_unmeasured > 0)
        _background.start();
}

void VirtualList::scrollContentsBy(int, int) {
    _measureVisible();
    // The pointer may be at rest while the items move under it, so the hover is worked out again
    // from its last position.
    _pointerAt(_pointer);
    viewport()->update();
}

void VirtualList::_setHover(int index, int part) {
    if (index == _hover) {
        // Going from part to part inside one item repaints it without starting a new fade.
        if (part != _hoverPart) {
            _hoverPart = part;
            refreshItem(index);
        }
        return;
    }
    // The row left fades out from as far as it had faded in. A row still fading out from an
    // earlier move is painted at rest now: no later frame of the fade paints it.
    const bool fading = _hoverFade.state() != QAbstractAnimation::Stopped;
    if (_leaving >= 0 && _leaving != index)
        refreshItem(_leaving);
    // Read before the restart below: a row left at 0.3 fades out from 0.3, and from 1 once the
    // fade had ended.
    _leavingFrom = fading ? _hoverFade.currentValue().toDouble() : 1.0;
    _leaving = _hover;
    _hover = index;
    _hoverPart = part;
    _hoverFade.stop();
    _hoverFade.start();
    viewport()->setCursor(index >= 0 && _delegate->pressable(index, part) ? Qt::PointingHandCursor
                                                                          : Qt::ArrowCursor);
}

// Keeps the point so that reset and scrolling can use it again; no point means that the pointer
// has left the viewport.
void VirtualList::_pointerAt(std::optional<QPoint> point) {
    _pointer = point;
    if (!point) {
        _setHover(-1, -1);
        return;
    }
    const int index = indexAt(*point);
    _setHover(index, index >= 0 ? _partAt(index, *point) : -1);
}

bool VirtualList::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter: {
        const QPoint point = event->type() == QEvent::MouseMove
                                 ? static_cast<QMouseEvent *>(event)->position().toPoint()
                                 : static_cast<QEnterEvent *>(event)->position().toPoint();
        _pointerAt(point);
        break;
    }
    case QEvent::Leave:
        _pointerAt(std::nullopt);
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Only noted here: the item is activated on release, and only over the same item and
            // part, so moving away cancels the press.
            _pressed = indexAt(mouse->position().toPoint());
            _pressedPart = _pressed >= 0 ? _partAt(_pressed, mouse->position().toPoint()) : -1;
            _pressedKey = _pressed >= 0 ? _delegate->key(_pressed) : -1;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const int index = indexAt(mouse->position().toPoint());
        const int part = index >= 0 ? _partAt(index, mouse->position().toPoint()) : -1;
        const bool same = index >= 0 && index == _pressed && part == _pressedPart;
        // Cleared on any left release, and before activate, after which the list may no longer
        // exist.
        _pressed = -1;
        if (same) {
            // What was tapped is where the keyboard goes on from; it is in view already.
            _moveCurrent(index, part, false);
            // Returns straight after this without using a member, since the press may have
            // destroyed the list.
            activate(index, part);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void VirtualList::keyPressEvent(QKeyEvent *event) {
    if (count() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A page in items of typical size: a viewport of 600 with an estimate of 50 and a spacing of
    // 10 moves by 10. The two max calls prevent a division by zero and a page of no items.
    const int page = std::max(1, viewport()->height() / std::max(1, _estimate + _spacing));
    const int current = std::max(0, _current);
    switch (event->key()) {
    case Qt::Key_Down:
        // With no current item, current reads as 0, so adding 1 would skip the first item.
        setCurrent(_current < 0 ? 0 : current + 1);
        break;
    case Qt::Key_Up:
        setCurrent(current - 1);
        break;
    case Qt::Key_PageDown:
        setCurrent(current + page);
        break;
    case Qt::Key_PageUp:
        setCurrent(current - page);
        break;
    case Qt::Key_Home:
        setCurrent(0);
        break;
    case Qt::Key_End:
        setCurrent(count() - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Left: {
        // Toward the parts on the side where the item paints them, whatever the list's
        // direction: an item may be painted left to right in a right-to-left list.
        const QRect box = itemRect(current);
        const bool partsOnTheRight = _delegate->partCount(current) == 0 ||
                                     _delegate->partRect(current, 1, box).center().x() >= box.center().x();
        // With the parts on the right, Right goes to the next part and Left goes back toward the
        // item itself; with them on the left it is the reverse. _moveCurrent stops the count at
        // both ends.
        const bool forward = (event->key() == Qt::Key_Right) == partsOnTheRight;
        setCurrent(current, _currentPart + (forward ? 1 : -1));
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (_current < 0)
            setCurrent(0);
        activate(_current, _currentPart);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Only the event is used here, as activate may have destroyed the list.
    event->accept();
}

void VirtualList::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    if (count() > 0 && _current < 0) {
        // Starts at the item at the top of the view, or at item 0 when no item lies at that point.
        // _current is set directly, so gaining the focus does not scroll.
        const int first = indexAt(QPoint(1, 1));
        _current = first >= 0 ? first : 0;
        _currentPart = 0;
        _currentKey = _delegate->key(_current);
    }
    refreshItem(_current);
    // After the toolkit has announced the list itself, which it does once this returns: the
    // item is what the screen reader should land on.
    QMetaObject::invokeMethod(this, &VirtualList::_announceCurrent, Qt::QueuedConnection);
}

void VirtualList::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The focused part is painted only while the list has the focus, so the item is repainted
    // without it. _current stays, and the focus comes back to the same item.
    refreshItem(_current);
}
