#pragma once

#include <optional>
#include <vector>

// The one rule between the desktop's physical pixels and the logical pixels of the channels,
// for displays of different scales. Each display keeps its physical top-left corner as its
// logical one, and its size is divided by its own scale; a point on a display is that corner
// plus its physical distance from it divided by the display's scale. Every display's logical
// rectangle therefore lies inside its physical one, so no two of them overlap and every logical
// point names one display and one physical point. The display query and the window's position
// both go through these functions, so a position taken from a display's logical rectangle lands
// on that display.
namespace desktop_coordinates {

struct PhysicalPoint {
    int x;
    int y;
};

struct LogicalPoint {
    double x;
    double y;
};

// Physical pixels: left and top inclusive, right and bottom exclusive.
struct PhysicalRect {
    int left;
    int top;
    int right;
    int bottom;
};

struct LogicalRect {
    double x;
    double y;
    double width;
    double height;
};

struct Display {
    PhysicalRect bounds;
    // The display's pixels per logical pixel (its DPI / 96); a scale that is not above zero
    // counts as 1.
    double scale;
};

// The display's whole area in logical pixels.
LogicalRect LogicalBounds(const Display &display);

// A physical point of the display (its work area, the pointer on it) in logical pixels.
LogicalPoint ToLogicalOn(const Display &display, PhysicalPoint point);
// A physical rectangle of the display (its work area) in logical pixels.
LogicalRect ToLogicalOn(const Display &display, const PhysicalRect &rect);

// The display a physical point belongs to: the one that holds it, else the nearest one; none
// without displays.
std::optional<Display> DisplayAt(const std::vector<Display> &displays, PhysicalPoint point);

// A physical point in logical pixels, on the display that holds it (or the nearest). Without
// displays, the point as it is.
LogicalPoint ToLogical(const std::vector<Display> &displays, PhysicalPoint point);

// A logical point in physical pixels, on the display whose logical rectangle holds it (or the
// nearest such rectangle). Without displays, the point as it is, rounded.
PhysicalPoint ToPhysical(const std::vector<Display> &displays, LogicalPoint point);

} // namespace desktop_coordinates
