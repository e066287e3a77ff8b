#pragma once

#include "ui/clock_tick.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAccessibleInterface;

// How the items of a VirtualList look and act. An item may hold parts of its own (a star inside a
// row), numbered from 1, that are pointed at, focused and pressed on their own; part 0 is the item.
class VirtualListDelegate {
public:
    struct ItemState {
        double hover = 0;     // 0 to 1, fading over the hover time
        int hoveredPart = -1; // the part under the pointer, -1 for none
        int focusedPart = -1; // the part with the keyboard focus, -1 for none
        qint64 clockMs = 0;   // one clock for every item's own motion (spinners)
    };

    virtual ~VirtualListDelegate() = default;
    virtual int count() const = 0;
    // The item's height at this width. The list asks once per item and width, and again only
    // after invalidateHeights().
    virtual int height(int index, int width) const = 0;
    // Paints one item in its box; true when it moves by itself and wants another frame.
    virtual bool paint(QPainter &painter, int index, const QRect &box, const ItemState &state) const = 0;
    virtual int partCount(int index) const {
        Q_UNUSED(index);
        return 0;
    }
    virtual QRect partRect(int index, int part, const QRect &box) const {
        Q_UNUSED(index);
        Q_UNUSED(part);
        return box;
    }
    // Whether a tap, Enter or Space does something on this part.
    virtual bool pressable(int index, int part) const {
        Q_UNUSED(index);
        Q_UNUSED(part);
        return true;
    }
    virtual void press(int index, int part) = 0;

    // Items whose identity outlasts their place (a server's id): the keyboard's current item, a
    // press under way and the items' accessibility interfaces follow the item through reorder()
    // and reset(). Items without one are known by their place alone.
    virtual bool keyed() const { return false; }
    virtual qint64 key(int index) const { return index; }
    // The item with that key now, or -1.
    virtual int indexOfKey(qint64 key) const { return key >= 0 && key < count() ? int(key) : -1; }

    // What the accessibility interface reports.
    virtual QAccessible::Role role(int part) const {
        return part == 0 ? QAccessible::ListItem : QAccessible::Button;
    }
    virtual QString name(int index, int part) const = 0;
    virtual QString description(int index, int part) const {
        Q_UNUSED(index);
        Q_UNUSED(part);
        return {};
    }
    // Selected, checked and the like; focus, visibility and the rest come from the list.
    virtual QAccessible::State state(int index, int part) const {
        Q_UNUSED(index);
        Q_UNUSED(part);
        return {};
    }
};

// A scrolling column of painted items that builds nothing per item: only the items in view are
// measured (the others as time allows) and painted, so a list of many thousands opens and
// updates in the time of one screenful. The scroll position, the hover and the keyboard's current
// item survive every change of the items. It is one Tab stop; the arrows move between items
// (left and right between an item and its parts), Enter or Space presses. Each item and part is a
// child of the list's accessibility interface, with its own role, name, state and actions.
class VirtualList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VirtualList(std::unique_ptr<VirtualListDelegate> delegate, int spacing = 0,
                         QWidget *parent = nullptr);
    ~VirtualList() override;

    VirtualListDelegate &delegate() const { return *_delegate; }
    int count() const { return _delegate->count(); }

    // The items were replaced or their number changed: heights are asked again as they come into
    // view; the scroll position stays where it was (within the new extent).
    void reset();
    // The same items, as many and as high, in another order: clients of the accessibility
    // interface ask again; nothing is measured or repainted (the caller repaints what moved).
    // Keyed items keep their interfaces, and the current one stays current.
    void reorder();
    // The same items drew differently: repaints what is in view, nothing else.
    void refresh();
    void refreshItem(int index);
    // Every item's height is asked again (a change of the font, for example).
    void invalidateHeights();
    // The list fills what it paints with this colour (read at each paint) where it would
    // otherwise show what lies beneath: a changed item then repaints nothing under the list.
    void setBackground(std::function<QColor()> colour);

    // Box of an item in the viewport's coordinates, measuring it when it was not yet.
    QRect itemRect(int index);
    int indexAt(QPoint viewportPoint);
    void scrollToItem(int index);
    // The item at the top of the view and how far the view is into it.
    std::pair<int, int> anchor();
    // Puts that item back at the top, as far in (after a reload of the same items).
    void scrollToAnchor(int index, int offset);
    int scrollOffset() const;
    void setScrollOffset(int offset);
    int contentHeight();
    // The first and last item in view (estimated heights count for those not measured yet);
    // {-1, -1} when none is.
    std::pair<int, int> visibleRange();
    int hoveredIndex() const { return _hover; }
    int currentIndex() const { return _current; }
    int currentPart() const { return _currentPart; }
    void setCurrent(int index, int part = 0);
    // Whether every item's height is known.
    bool fullyMeasured() const { return _unmeasured == 0; }

    // Tells an accessibility client that states of an item (or part) changed.
    void notifyStateChanged(int index, int part, QAccessible::State changed);
    void notifyNameChanged(int index, int part);
    QAccessibleInterface *itemInterface(int index, int part);
    bool activate(int index, int part);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void _measure(int index);
    void _nextFrame();
    void _measureVisible();
    void _measureSome();
    void _updateTops();
    void _updateRange();
    void _setHover(int index, int part);
    void _moveCurrent(int index, int part, bool scroll);
    void _itemsMoved(bool replaced);
    void _announceCurrent();
    void _pointerAt(std::optional<QPoint> point);
    void _dropInterfaces();
    int _widthForItems() const;
    int _partAt(int index, QPoint viewportPoint);

    std::unique_ptr<VirtualListDelegate> _delegate;
    int _spacing;
    std::function<QColor()> _backgroundColour;
    std::vector<int> _heights; // -1: not measured yet
    std::vector<int> _tops;    // top of each item, and the end
    bool _topsDirty = true;
    int _unmeasured = 0;
    int _estimate = 56;
    int _measuredWidth = -1;
    bool _measuringVisible = false;
    QTimer _background;

    int _hover = -1;
    int _hoverPart = -1;
    int _leaving = -1;
    // How far the row being left had faded in: it fades out from there.
    double _leavingFrom = 1.0;
    QVariantAnimation _hoverFade;
    std::optional<QPoint> _pointer;
    int _pressed = -1;
    int _pressedPart = -1;
    qint64 _pressedKey = -1;
    int _current = -1;
    int _currentPart = 0;
    qint64 _currentKey = -1;

    QElapsedTimer _clock;
    // The items that asked for another frame when they were last painted: a frame repaints only
    // them (a spinner in one row must not repaint the whole view sixty times a second).
    std::vector<int> _moving;
    // On the app's animation clock: rows ask for no frame while the window cannot be seen.
    ClockTick _frames;
    // By the item's key and the part.
    QHash<std::pair<qint64, int>, QAccessible::Id> _interfaces;
};
