/*
 * Merges rectangles so that repaint requests and paint passes work on fewer, larger boxes. All
 * three ways rest on touch(). grouped() and joined() replace a touching pair by its bounding box
 * and scan again from the start, while of() first links a region's rectangles into groups and then
 * picks each group's box or its single rectangles.
 */
#include "features/home/widgets/paint_passes.h"

#include <algorithm>
#include <numeric>

bool PaintPasses::touch(const QRect &a, const QRect &b) {
    // right() and bottom() name the last pixel inside, so columns 0 to 9 and 10 to 19 meet without
    // overlapping. One axis has to overlap, or a shared corner would count.
    const bool columnsOverlap = a.left() <= b.right() && b.left() <= a.right();
    const bool rowsOverlap = a.top() <= b.bottom() && b.top() <= a.bottom();
    const bool columnsMeet = a.left() <= b.right() + 1 && b.left() <= a.right() + 1;
    const bool rowsMeet = a.top() <= b.bottom() + 1 && b.top() <= a.bottom() + 1;
    return (columnsMeet && rowsOverlap) || (columnsOverlap && rowsMeet);
}

QRegion PaintPasses::grouped(std::vector<QRect> rects) {
    // An empty rectangle covers no pixel but can still pass touch(), and would then stretch a box.
    std::erase_if(rects, [](const QRect &rect) { return rect.isEmpty(); });
    // A box grown by a join may reach another, so joining goes on until nothing joins.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                if (touch(rects[i], rects[j])) {
                    rects[i] |= rects[j];
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
    }
    QRegion region;
    for (const QRect &rect : rects)
        region |= rect;
    return region;
}

std::vector<QRect> PaintPasses::joined(std::vector<QRect> rects) {
    std::erase_if(rects, [](const QRect &rect) { return rect.isEmpty(); });
    // Widened before multiplying, so that a large area does not overflow int. Two 10 by 10 squares
    // shifted by 2 pixels both ways have a 12 by 12 box, 144 against 200, and join; shifted by 8
    // the box is 324 and they stay two.
    const auto area = [](const QRect &rect) { return qint64(rect.width()) * rect.height(); };
    for (bool joinedAny = true; joinedAny;) {
        joinedAny = false;
        for (size_t i = 0; i < rects.size() && !joinedAny; ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                if (touch(rects[i], rects[j]) &&
                    area(rects[i] | rects[j]) <= area(rects[i]) + area(rects[j])) {
                    rects[i] |= rects[j];
                    // j is above i, so the grown box keeps its index, while those after j shift:
                    // hence the break and a new scan.
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joinedAny = true;
                    break;
                }
    }
    return rects;
}

std::vector<QRect> PaintPasses::of(const QRegion &region) {
    const std::vector<QRect> rects(region.begin(), region.end());
    // The groups, each named by its first rectangle.
    std::vector<size_t> group(rects.size());
    std::iota(group.begin(), group.end(), size_t{0});
    // Links lead only to lower indices, so the walk ends at the group's first rectangle,
    // shortening the path as it goes.
    const auto root = [&group](size_t i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            if (touch(rects[i], rects[j]))
                group[std::max(root(i), root(j))] = std::min(root(i), root(j));
    std::vector<QRect> passes;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (root(i) != i)
            continue;
        // The rectangles of a region never overlap: the group fills its box when their areas add
        // up to the box's.
        QRect box;
        qint64 area = 0;
        for (size_t j = i; j < rects.size(); ++j)
            if (root(j) == i) {
                box |= rects[j];
                area += qint64(rects[j].width()) * rects[j].height();
            }
        // An L of 100 and 200 pixels in a 20 by 20 box gives 300 against 400 and is painted in two
        // passes.
        if (area == qint64(box.width()) * box.height()) {
            passes.push_back(box);
            continue;
        }
        for (size_t j = i; j < rects.size(); ++j)
            if (root(j) == i)
                passes.push_back(rects[j]);
    }
    return passes;
}
