// The Tools page's tiles.
#include "features/home/widgets/quick_action_button.h"
#include "features/home/widgets/tool_tile.h"
#include "features/home/widgets/tools_view.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ToolsView, ABusyTileIgnoresTapsAndHoverAndTheOthersStayUsable) {
    AppColors::setDark(true);
    // Declared before the view because the actions' callbacks keep a reference to it.
    std::vector<int> taps(6, 0);
    std::vector<QuickAction> actions;
    for (int i = 0; i < 6; ++i)
        actions.push_back({QStringLiteral("speedometer"), QStringLiteral("Tool %1").arg(i),
                           [&taps, i]() -> QCoro::Task<void> {
                               ++taps[static_cast<size_t>(i)];
                               co_return;
                           },
                           i == 2});
    ToolsView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    // Fixed, since the comparisons of x below would turn round in a right-to-left layout.
    view.setLayoutDirection(Qt::LeftToRight);
    view.resize(988, 300);
    view.show();
    view.setContent(QStringLiteral("Tools"),
                    QStringLiteral("Diagnostics and maintenance for your connection."), std::move(actions));
    const auto &tiles = view.tiles();
    ASSERT_EQ(tiles.size(), 6u);
    // Three columns, in list order; the second row below the first.
    EXPECT_EQ(tiles[0]->y(), tiles[2]->y());
    EXPECT_LT(tiles[0]->x(), tiles[1]->x());
    EXPECT_LT(tiles[1]->x(), tiles[2]->x());
    EXPECT_EQ(tiles[3]->x(), tiles[0]->x());
    EXPECT_GT(tiles[3]->y(), tiles[0]->y());

    QTest::mouseMove(tiles[2], QPoint(20, 20));
    QTest::mouseClick(tiles[2], Qt::LeftButton, {}, QPoint(20, 20));
    // Gives a hover animation time to move the value off 0, had the busy tile started one; checked
    // at once, the value could still be 0 by chance of timing.
    test::runFor(200);
    EXPECT_EQ(tiles[2]->hoverValue(), 0.0);
    EXPECT_EQ(tiles[2]->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(tiles[4], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, (std::vector<int>{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(tiles[4]->cursor().shape(), Qt::PointingHandCursor);

    // The run ends: the tile takes taps again.
    auto idle = tiles[2]->action();
    idle.busy = false;
    tiles[2]->setAction(idle);
    QTest::mouseClick(tiles[2], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps[2], 1);
}

TEST(ToolsView, TheGridScrollsWhenTheTilesDoNotFit) {
    std::vector<QuickAction> actions(12,
                                     QuickAction{QStringLiteral("tools"), QStringLiteral("Tool"), {}, false});
    ToolsView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(900, 300);
    view.show();
    view.setContent(QStringLiteral("Tools"), QString(), std::move(actions));
    const QWidget *grid = view.tiles().front()->parentWidget();
    // The tiles' parent is the scrolled grid, which must be higher than 204 here, in a view 300
    // high.
    EXPECT_GT(grid->height(), 300 - 96);
    // right() is the last pixel column inside the tile, so being less than the width keeps the
    // tile wholly within the grid: the overflow is downwards, not sideways.
    EXPECT_LT(view.tiles().back()->geometry().right(), grid->width());
}

TEST(QuickActionLabels, ACutLabelIsWhollyInTheControlsTooltip) {
    // Without a parent no layout interferes, and resize() alone decides how much room the label
    // has.
    ToolTile tile;
    QuickActionButton chip;
    const struct {
        QuickActionWidget *widget;
        int wide;
        int narrow;
    } cases[] = {{&tile, 320, 150}, {&chip, 200, 70}};
    for (const auto &c : cases) {
        const char *kind = c.widget->metaObject()->className();
        c.widget->setAttribute(Qt::WA_DontShowOnScreen);
        // Shown before it is resized, because Qt sends a visible widget its resize event at once
        // and puts it off for a hidden one.
        c.widget->show();
        c.widget->resize(c.wide, 60);
        c.widget->setAction(
            QuickAction{QStringLiteral("file-document-outline"), QStringLiteral("Export Logs"), {}, false});
        EXPECT_TRUE(c.widget->toolTip().isEmpty()) << kind << ": the whole label is shown";
        // Only the size changes here, so the tooltip has to be worked out again on a resize and
        // not just in setAction().
        c.widget->resize(c.narrow, 60);
        EXPECT_EQ(c.widget->toolTip(), "Export Logs") << kind;
        // At the same narrow width a label that fits must also clear the tooltip left by the one
        // before.
        c.widget->setAction(
            QuickAction{QStringLiteral("ip-network-outline"), QStringLiteral("IP"), {}, false});
        EXPECT_TRUE(c.widget->toolTip().isEmpty()) << kind;
        c.widget->resize(c.wide, 60);
        c.widget->setAction(
            QuickAction{QStringLiteral("file-document-outline"), QStringLiteral("Export Logs"), {}, false});
        EXPECT_TRUE(c.widget->toolTip().isEmpty()) << kind;
    }
}

} // namespace
