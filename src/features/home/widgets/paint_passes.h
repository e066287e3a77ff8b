#pragma once

#include <QRect>
#include <QRegion>

#include <vector>

// How the map paints a dirty region: one pass (the background, the base picture, the moving parts)
// for each group of the region's rectangles that touch or overlap, over their bounding box and
// under a clip of that one rectangle. QRegion cuts overlapping squares into bands (the spark's
// old and new squares into three), and a pass a band repeats all of a pass's work for each; a
// clip of several rectangles instead would make Qt hand every fill of many lines to its worker
// threads, whose wake-ups cost a pulse frame more than all its painting.
class PaintPasses {
public:
    PaintPasses() = delete;

    // The rectangles, those that touch or overlap joined into their bounding box until none
    // touches another: a region to ask a repaint of, each of whose groups is one box.
    static QRegion grouped(std::vector<QRect> rects);
    // The rectangles as paint passes: those that touch or overlap joined into their bounding box
    // where the box is no larger than the two together (the spark's old and new squares), kept
    // apart where it would repaint much that did not change (the band of the dashes along the
    // arc, a dot beside it). Passes may overlap: each paints all of its rectangle.
    static std::vector<QRect> joined(std::vector<QRect> rects);
    // The passes that paint the region: one for each group of touching rectangles that fills its
    // bounding box. A group of another shape is painted a rectangle at a time, since its box
    // would reach beyond the region, where the painter's clip is no longer one rectangle.
    static std::vector<QRect> of(const QRegion &region);
    // Whether two rectangles overlap or share a piece of an edge (a corner alone is not enough).
    static bool touch(const QRect &a, const QRect &b);
};
