#pragma once

#include <QPainterPath>
#include <QStringView>

// Reads SVG path data (the "d" attribute: M L H V C S Q T A Z in both cases, implicit repeats,
// numbers such as "1.5e-3", ".5.5" or "-1-2") into a painter path. Data that is malformed
// anywhere, that places a point beyond what a painter path holds (1e128), or that is longer than
// kMaxLength gives an empty path, never a part of one: the work is linear in the data and
// bounded, whatever it holds.
namespace SvgPathData {

inline constexpr qsizetype kMaxLength = 64 * 1024;

QPainterPath parse(QStringView data);

} // namespace SvgPathData
