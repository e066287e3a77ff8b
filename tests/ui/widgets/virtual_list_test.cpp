#include "ui/widgets/virtual_list.h"

#include "support/app/accessible_event_log.h"
#include "support/app/widget_input.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Items of 40 pixels (or as high as itemHeight says) named "Item <n>", each with one part (a 24-pixel box at
// one end), that remember how each was last painted and count how often the list asks about an item.
class TestItems : public VirtualListDelegate {
public:
    TestItems(int count, bool keyed, bool partsOnTheRight = true)
        : _count(count), _keyed(keyed), _partsOnTheRight(partsOnTheRight) {}

    int count() const override { return _count; }
    int height(int, int) const override { return itemHeight; }
    bool paint(QPainter &painter, int index, const QRect &box, const ItemState &state) const override {
        painter.fillRect(box, Qt::white);
        painted[index] = state;
        return false;
    }
    int partCount(int index) const override {
        ++asked;
        Q_UNUSED(index);
        return 1;
    }
    QRect partRect(int, int, const QRect &box) const override {
        return _partsOnTheRight ? QRect(box.right() - 31, box.top() + 8, 24, 24)
                                : QRect(box.left() + 8, box.top() + 8, 24, 24);
    }
    void press(int index, int part) override { pressed.append({index, part}); }
    QString name(int index, int part) const override {
        return part == 0 ? QStringLiteral("Item %1").arg(index) : QStringLiteral("Star");
    }
    bool keyed() const override { return _keyed; }
    qint64 key(int index) const override {
        ++asked;
        return _keyed ? 1000 + index : index;
    }
    int indexOfKey(qint64 key) const override {
        ++asked;
        const qint64 index = _keyed ? key - 1000 : key;
        return index >= 0 && index < _count ? int(index) : -1;
    }

    int itemHeight = 40;
    mutable std::map<int, ItemState> painted;
    mutable long long asked = 0;
    QList<std::pair<int, int>> pressed;

private:
    int _count;
    bool _keyed;
    bool _partsOnTheRight;
};

struct ShownList {
    explicit ShownList(int count, bool keyed = false, bool partsOnTheRight = true) {
        auto owned = std::make_unique<TestItems>(count, keyed, partsOnTheRight);
        items = owned.get();
        list = std::make_unique<VirtualList>(std::move(owned));
        list->resize(300, 400);
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    // Paints what waits to be painted, and nothing else.
    void paintPending() const {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QPoint centreOf(int index) const { return list->itemRect(index).center(); }

    TestItems *items;
    std::unique_ptr<VirtualList> list;
};

} // namespace

// A screen reader reads a long list by going from each item to its next sibling, asking the list
// where the item stands each time: every step costs the same however far down it is.
TEST(VirtualList, ASiblingWalkOverManyItemsCostsTheSameAtEveryStep) {
    constexpr int kItems = 5000;
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed items" : "items by place");
        auto owned = std::make_unique<TestItems>(kItems, keyed);
        TestItems *items = owned.get();
        VirtualList list(std::move(owned));
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&list);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->childCount(), kItems);
        items->asked = 0;
        QAccessibleInterface *item = table->child(0);
        int steps = 0;
        while (item) {
            const int index = table->indexOfChild(item);
            ASSERT_EQ(index, steps);
            ASSERT_EQ(item->text(QAccessible::Name), QStringLiteral("Item %1").arg(index));
            item = table->child(index + 1);
            ++steps;
        }
        EXPECT_EQ(steps, kItems);
        // A few questions per step; a walk that searched for each item would ask millions.
        EXPECT_LT(items->asked, 20LL * kItems);
    }
}

// Crossing rows faster than their hover fades: every row left behind ends at rest.
TEST(VirtualList, RowsCrossedQuicklyAllEndAtRest) {
    ShownList shown(20);
    auto *fade = shown.list->findChild<QVariantAnimation *>(QStringLiteral("virtual-list-hover"));
    ASSERT_NE(fade, nullptr);
    QWidget *viewport = shown.list->viewport();
    const auto stepInto = [&](int row) {
        test::mouseMove(viewport, shown.centreOf(row));
        ASSERT_EQ(shown.list->hoveredIndex(), row);
        // A third of the way through this row's fade when the pointer goes on.
        fade->pause();
        fade->setCurrentTime(fade->duration() / 3);
        shown.paintPending();
    };
    stepInto(0);
    EXPECT_GT(shown.items->painted[0].hover, 0.2);
    stepInto(1);
    EXPECT_GT(shown.items->painted[0].hover, 0.0) << "the row left is fading out";
    EXPECT_LT(shown.items->painted[0].hover, 0.35) << "from as far as it had faded in";
    test::mouseMove(viewport, shown.centreOf(2));
    fade->setCurrentTime(fade->duration());
    ASSERT_TRUE(test::waitUntil([&] { return shown.items->painted[2].hover == 1.0; }, 5000));
    shown.paintPending();
    for (int row : {0, 1})
        EXPECT_EQ(shown.items->painted[row].hover, 0.0) << "row " << row;
}

// A tap makes its item the current one as the arrows would: the screen reader is told, and the
// ring leaves the item that was current.
TEST(VirtualList, ATapMovesTheCurrentItemAndTellsTheScreenReader) {
    ShownList shown(20);
    VirtualList *list = shown.list.get();
    QApplication::setActiveWindow(list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(list));
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    test::keyPress(list, Qt::Key_Home);
    test::keyPress(list, Qt::Key_Down);
    test::keyPress(list, Qt::Key_Down);
    shown.paintPending();
    ASSERT_EQ(list->currentIndex(), 2);
    ASSERT_EQ(shown.items->painted[2].focusedPart, 0);

    test::AccessibleEventLog log;
    test::click(list->viewport(), shown.centreOf(5));
    shown.paintPending();
    EXPECT_EQ(shown.items->pressed, (QList<std::pair<int, int>>{{5, 0}}));
    EXPECT_EQ(list->currentIndex(), 5);
    const QList<test::AccessibleEventLog::Entry> focus = log.ofType(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus.first().name, "Item 5");
    EXPECT_EQ(focus.first().element, list->itemInterface(5, 0));
    EXPECT_EQ(shown.items->painted[2].focusedPart, -1) << "no ring left behind";
    EXPECT_EQ(shown.items->painted[5].focusedPart, 0);

    // On the star, the same.
    log.clear();
    test::click(list->viewport(), list->delegate().partRect(7, 1, list->itemRect(7)).center());
    EXPECT_EQ(list->currentIndex(), 7);
    EXPECT_EQ(list->currentPart(), 1);
    ASSERT_EQ(log.ofType(QAccessible::Focus).size(), 1);
    EXPECT_EQ(log.ofType(QAccessible::Focus).first().name, "Star");
}

// Left and Right go toward the side where the item paints its parts, whatever the list's own
// direction.
TEST(VirtualList, TheArrowsReachThePartsOnTheSideTheyArePainted) {
    const struct {
        const char *what;
        Qt::LayoutDirection direction;
        bool partsOnTheRight;
        int towardTheParts;
    } cases[] = {
        {"left to right, parts on the right", Qt::LeftToRight, true, Qt::Key_Right},
        {"right to left, rows painted left to right", Qt::RightToLeft, true, Qt::Key_Right},
        {"right to left, parts on the left", Qt::RightToLeft, false, Qt::Key_Left},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShownList shown(5, false, c.partsOnTheRight);
        VirtualList *list = shown.list.get();
        list->setLayoutDirection(c.direction);
        list->setCurrent(1);
        const int away = c.towardTheParts == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right;
        test::keyPress(list, away);
        EXPECT_EQ(list->currentPart(), 0) << "nothing lies that way";
        test::keyPress(list, c.towardTheParts);
        EXPECT_EQ(list->currentPart(), 1);
        test::keyPress(list, away);
        EXPECT_EQ(list->currentPart(), 0);
        EXPECT_EQ(list->currentIndex(), 1);
    }
}

// The keys move to items whose neighbours have not been measured yet: once those get their true
// heights, as they come into view, the item with the focus stays where the key put it, in view,
// and the others move around it.
TEST(VirtualList, HeightsFoundAsItemsComeIntoViewKeepTheFocusedItemInPlace) {
    constexpr int kItems = 5000;
    const struct {
        const char *what;
        int from;
        int key;
    } cases[] = {
        {"End", 0, Qt::Key_End},
        {"Page Down", 0, Qt::Key_PageDown},
        {"Page Down from the middle", 2500, Qt::Key_PageDown},
        {"Up from the middle", 2500, Qt::Key_Up},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShownList shown(kItems);
        VirtualList *list = shown.list.get();
        QApplication::setActiveWindow(list);
        ASSERT_TRUE(QTest::qWaitForWindowActive(list));
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
        ASSERT_TRUE(test::waitUntil([&] { return list->fullyMeasured(); }, 5000));
        list->setCurrent(c.from);
        // The items grow: only those in view are measured again at once, the rest keep the
        // estimate of 40 pixels, and no event is handled from here on (so none is measured in the
        // background).
        shown.items->itemHeight = 97;
        list->reset();
        ASSERT_FALSE(list->fullyMeasured());

        test::keyPress(list, c.key);
        const int current = list->currentIndex();
        ASSERT_NE(current, c.from);
        const QRect placed = list->itemRect(current);
        ASSERT_TRUE(list->viewport()->rect().contains(placed)) << "the key brings it into view";
        // A paint measures what came into view.
        list->viewport()->grab();
        EXPECT_EQ(list->itemRect(current), placed);
        EXPECT_EQ(list->itemRect(current).height(), 97);
        const auto [first, last] = list->visibleRange();
        for (int i = first; i <= last; ++i)
            EXPECT_EQ(list->itemRect(i).height(), 97) << "item " << i << " in view is measured";
        for (int i = std::max(0, first - 1); i < last; ++i)
            EXPECT_EQ(list->itemRect(i + 1).top(), list->itemRect(i).bottom() + 1) << "item " << i;
    }
}
