// The desktop's coordinate rule with two displays of different scales, as the display query
// reports them and as the window's position is placed, and the app's centring between the two.
#include "desktop_coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace desktop_coordinates;

// Converts points between physical pixels and logical units over pairs of displays with different
// scales, and checks that they land on the right display. A display keeps its physical corner as
// its logical corner, and only its extent is divided by the scale, so 2880 x 1620 at 1.5 becomes
// 1920 x 1080. A conversion picks the display for the point and then scales the offset from that
// display's corner. The looping tests take their arrangements from layouts and use holds and
// centreOf to judge the results.
constexpr double kWindowWidth = 1200;
constexpr double kWindowHeight = 720;

struct Layout {
    std::string name;
    Display primary;
    Display secondary;
};

// Primary at (0, 0) as Windows has it; the secondary beside it on each side, at another scale.
std::vector<Layout> layouts() {
    const Display primary100{{0, 0, 1920, 1080}, 1.0};
    const Display primary150{{0, 0, 2880, 1620}, 1.5};
    // The order matters, because the nearest-display test picks entry 1, the one with the
    // secondary on the left.
    return {
        {"150 % right of a 100 % primary", primary100, {{1920, 0, 4800, 1620}, 1.5}},
        {"150 % left of a 100 % primary", primary100, {{-2880, 0, 0, 1620}, 1.5}},
        {"150 % above a 100 % primary", primary100, {{0, -1620, 2880, 0}, 1.5}},
        {"150 % below a 100 % primary, offset left", primary100, {{-960, 1080, 1920, 2700}, 1.5}},
        {"100 % right of a 150 % primary", primary150, {{2880, 200, 4800, 1280}, 1.0}},
        {"100 % left of a 150 % primary", primary150, {{-1920, 0, 0, 1080}, 1.0}},
        {"200 % above-left of a 125 % primary", {{0, 0, 2400, 1350}, 1.25}, {{-3840, -2160, 0, 0}, 2.0}},
    };
}

// Right and bottom edges are excluded, so with displays meeting at x = 1920 that column belongs to
// the right-hand one alone.
bool holds(const Display &display, PhysicalPoint point) {
    const PhysicalRect &b = display.bounds;
    return point.x >= b.left && point.x < b.right && point.y >= b.top && point.y < b.bottom;
}

bool holds(const LogicalRect &rect, LogicalPoint point) {
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
           point.y < rect.y + rect.height;
}

PhysicalPoint centreOf(const Display &display) {
    const PhysicalRect &b = display.bounds;
    return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
}

TEST(DesktopCoordinates, EachDisplayReportsItsOwnLogicalSizeAtItsPhysicalCorner) {
    for (const Layout &layout : layouts()) {
        for (const Display &display : {layout.primary, layout.secondary}) {
            const LogicalRect r = LogicalBounds(display);
            EXPECT_EQ(r.x, display.bounds.left) << layout.name;
            EXPECT_EQ(r.y, display.bounds.top) << layout.name;
            EXPECT_DOUBLE_EQ(r.width, (display.bounds.right - display.bounds.left) / display.scale)
                << layout.name;
            EXPECT_DOUBLE_EQ(r.height, (display.bounds.bottom - display.bounds.top) / display.scale)
                << layout.name;
        }
    }
}

TEST(DesktopCoordinates, TheTwoLogicalRectanglesNeverOverlap) {
    for (const Layout &layout : layouts()) {
        const LogicalRect a = LogicalBounds(layout.primary);
        const LogicalRect b = LogicalBounds(layout.secondary);
        // Two rectangles are apart as soon as one axis separates them. Scales here are at least 1,
        // so each logical rectangle shrinks towards its own corner and stays inside its physical
        // bounds. The display at -2880 with scale 1.5 ends at -960, leaving a gap before 0.
        const bool apartInX = a.x + a.width <= b.x || b.x + b.width <= a.x;
        const bool apartInY = a.y + a.height <= b.y || b.y + b.height <= a.y;
        EXPECT_TRUE(apartInX || apartInY) << layout.name;
    }
}

TEST(DesktopCoordinates, APointGoesToLogicalAndBackOnTheSameDisplay) {
    for (const Layout &layout : layouts()) {
        const std::vector<Display> displays{layout.primary, layout.secondary};
        for (const Display &display : displays) {
            const PhysicalRect &b = display.bounds;
            // The far corner is taken 3 pixels inside, since the edge itself is excluded. For a
            // right edge of 4800 at 1.5: 4797 is 2877 from the corner at 1920, giving logical 1920
            // + 1918 = 3838, below the end at 3840.
            for (const PhysicalPoint point : {PhysicalPoint{b.left, b.top}, centreOf(display),
                                              PhysicalPoint{b.right - 3, b.bottom - 3}}) {
                const LogicalPoint logical = ToLogical(displays, point);
                EXPECT_TRUE(holds(LogicalBounds(display), logical)) << layout.name;
                const PhysicalPoint back = ToPhysical(displays, logical);
                EXPECT_EQ(back.x, point.x) << layout.name;
                EXPECT_EQ(back.y, point.y) << layout.name;
            }
        }
    }
}

// What the app does with the display query's answer (centre its window in the display under the
// pointer), then the window's position placed through the same rule: the window lands on that
// display, centred once the system has given it the display's scale.
TEST(DesktopCoordinates, AWindowCentredOnEitherDisplayLandsCentredOnIt) {
    for (const Layout &layout : layouts()) {
        const std::vector<Display> displays{layout.primary, layout.secondary};
        for (const Display &target : displays) {
            const LogicalPoint pointer = ToLogical(displays, centreOf(target));
            const LogicalRect area = LogicalBounds(target);
            ASSERT_TRUE(holds(area, pointer)) << layout.name << ": the pointer is on the display it is over";
            // The window size is in logical units here. For the 150 % display on the left, x is
            // -2880 + 960 - 600 = -2520 and y is 540 - 360 = 180.
            const LogicalPoint position{area.x + area.width / 2 - kWindowWidth / 2,
                                        area.y + area.height / 2 - kWindowHeight / 2};
            // The same example continues: the offset 360 becomes 540 pixels, so x is -2340, and y
            // is 270.
            const PhysicalPoint placed = ToPhysical(displays, position);
            EXPECT_TRUE(holds(target, placed)) << layout.name;
            const std::optional<Display> on = DisplayAt(displays, placed);
            ASSERT_TRUE(on.has_value());
            EXPECT_EQ(on->scale, target.scale) << layout.name;
            const PhysicalPoint centre = centreOf(target);
            // The window's physical size follows the display's scale: -2340 + 1200 * 1.5 / 2 =
            // -1440, the display's centre. One pixel of slack allows for rounding to whole pixels.
            EXPECT_LE(std::abs(placed.x + kWindowWidth * target.scale / 2 - centre.x), 1.0) << layout.name;
            EXPECT_LE(std::abs(placed.y + kWindowHeight * target.scale / 2 - centre.y), 1.0) << layout.name;
        }
    }
}

TEST(DesktopCoordinates, APointOffEveryDisplayBelongsToTheNearest) {
    const Layout layout = layouts()[1];
    const std::vector<Display> displays{layout.primary, layout.secondary};
    // The point is 2120 pixels left of the secondary but 5000 left of the primary.
    const std::optional<Display> farLeft = DisplayAt(displays, {-5000, 500});
    ASSERT_TRUE(farLeft.has_value());
    EXPECT_EQ(farLeft->scale, 1.5);
    // It lies about 920 pixels under the primary, and the secondary is 1000 away sideways alone.
    const std::optional<Display> below = DisplayAt(displays, {1000, 2000});
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->scale, 1.0);
    const PhysicalPoint placed = ToPhysical(displays, {-5000, 500});
    // The offset is scaled but not clamped to the display: -2120 * 1.5 = -3180, so x becomes
    // -6060.
    EXPECT_EQ(placed.x, -2880 + int(std::lround((-5000 + 2880) * 1.5)));
    EXPECT_EQ(placed.y, 750);
    EXPECT_EQ(DisplayAt({}, {0, 0}), std::nullopt);
    // With no displays there is no corner or scale to apply, so the point passes through
    // unchanged.
    const LogicalPoint alone = ToLogical({}, {7, 9});
    EXPECT_EQ(alone.x, 7);
    EXPECT_EQ(alone.y, 9);
}

} // namespace
