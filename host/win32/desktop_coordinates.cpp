/*
 * Converts points and rectangles between physical pixels and logical ones across several displays.
 * A display keeps its physical top-left corner as its logical origin, and only distances from that
 * corner are scaled. The functions that take a list first pick a display, by its physical or
 * logical box depending on the direction, and then apply that display's scale.
 */
#include "desktop_coordinates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace desktop_coordinates {

namespace {

double scaleOf(const Display &display) {
    // A zero or negative scale counts as 1, which keeps the divisions below defined.
    return display.scale > 0 ? display.scale : 1.0;
}

struct Box {
    double left;
    double top;
    double right;
    double bottom;
};

// Left and top edges belong to the box, right and bottom ones to its neighbour.
bool contains(const Box &box, double x, double y) {
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

double distanceSquared(const Box &box, double x, double y) {
    const double dx = x < box.left ? box.left - x : (x >= box.right ? x - box.right : 0.0);
    const double dy = y < box.top ? box.top - y : (y >= box.bottom ? y - box.bottom : 0.0);
    return dx * dx + dy * dy;
}

// The first display whose box holds the point, else the first of the nearest ones.
template <typename BoxOf>
const Display *displayFor(const std::vector<Display> &displays, double x, double y, BoxOf boxOf) {
    for (const Display &display : displays)
        if (contains(boxOf(display), x, y))
            return &display;
    // Logical boxes can leave gaps: a 1920-pixel display at scale 1.5 is 1280 wide, while its
    // right neighbour still starts at 1920. A point at x 1500 lies 220 from the first and 420 from
    // the second, so the first is taken.
    const Display *best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Display &display : displays) {
        const double d = distanceSquared(boxOf(display), x, y);
        if (d < bestDistance) {
            best = &display;
            bestDistance = d;
        }
    }
    return best;
}

Box physicalBox(const Display &display) {
    const PhysicalRect &b = display.bounds;
    return {double(b.left), double(b.top), double(b.right), double(b.bottom)};
}

Box logicalBox(const Display &display) {
    const LogicalRect r = LogicalBounds(display);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

} // namespace

LogicalRect LogicalBounds(const Display &display) {
    return ToLogicalOn(display, display.bounds);
}

LogicalPoint ToLogicalOn(const Display &display, PhysicalPoint point) {
    const double scale = scaleOf(display);
    const PhysicalRect &b = display.bounds;
    // With left 1920 and scale 1.5, x 2220 becomes 1920 + 300 / 1.5 = 2120.
    return {b.left + (point.x - b.left) / scale, b.top + (point.y - b.top) / scale};
}

LogicalRect ToLogicalOn(const Display &display, const PhysicalRect &rect) {
    const double scale = scaleOf(display);
    const LogicalPoint origin = ToLogicalOn(display, PhysicalPoint{rect.left, rect.top});
    return {origin.x, origin.y, (rect.right - rect.left) / scale, (rect.bottom - rect.top) / scale};
}

std::optional<Display> DisplayAt(const std::vector<Display> &displays, PhysicalPoint point) {
    const Display *found = displayFor(displays, point.x, point.y, physicalBox);
    if (found == nullptr)
        return std::nullopt;
    return *found;
}

LogicalPoint ToLogical(const std::vector<Display> &displays, PhysicalPoint point) {
    const std::optional<Display> display = DisplayAt(displays, point);
    if (!display)
        return {double(point.x), double(point.y)};
    return ToLogicalOn(*display, point);
}

PhysicalPoint ToPhysical(const std::vector<Display> &displays, LogicalPoint point) {
    const Display *found = displayFor(displays, point.x, point.y, logicalBox);
    // Without displays there is no scale to apply, so the point is only rounded.
    if (found == nullptr)
        return {int(std::lround(point.x)), int(std::lround(point.y))};
    // The inverse of ToLogicalOn: x 2120 becomes 1920 + 200 * 1.5 = 2220. Only the scaled offset
    // is rounded, as the corner is whole already.
    const double scale = scaleOf(*found);
    const PhysicalRect &b = found->bounds;
    return {b.left + int(std::lround((point.x - b.left) * scale)),
            b.top + int(std::lround((point.y - b.top) * scale))};
}

} // namespace desktop_coordinates
