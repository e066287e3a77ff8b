// A paint pass for each group of a dirty region's touching rectangles, over their bounding box,
// whenever that box stays within the region; a step's own rectangles joined only where it costs
// nothing.
#include "features/home/widgets/paint_passes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<QRect> sorted(std::vector<QRect> rects) {
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) {
        return std::pair(a.top(), a.left()) < std::pair(b.top(), b.left());
    });
    return rects;
}

// For a region to ask a repaint of, rectangles that meet are joined into their box; as paint
// passes, only where their box is no larger than the two together.
TEST(PaintPasses, RectanglesThatMeetAreJoinedIntoTheirBox) {
    const QRect spark(100, 100, 32, 32);
    const QRect sparkNext(104, 97, 32, 32);
    const QRect dot(300, 90, 64, 64);
    // Two pieces of a diagonal band that meet at a corner's overlap.
    const QRect band(0, 0, 30, 20);
    const QRect bandNext(26, 16, 30, 20);
    const std::vector<QRect> chain = {QRect(0, 0, 10, 10), QRect(10, 5, 10, 10), QRect(15, 15, 10, 10),
                                      QRect(25, 0, 5, 5)};
    const struct {
        const char *what;
        std::vector<QRect> parts;
        QRegion region;
        std::vector<QRect> passes;
    } cases[] = {
        {"overlapping squares", {spark, sparkNext}, QRegion(spark | sparkNext), {spark | sparkNext}},
        {"apart", {spark, dot}, QRegion(spark) | dot, {spark, dot}},
        {"sharing an edge",
         {QRect(0, 0, 10, 10), QRect(10, 4, 10, 10)},
         QRegion(QRect(0, 0, 20, 14)),
         {QRect(0, 0, 10, 10), QRect(10, 4, 10, 10)}},
        {"sharing a whole edge",
         {QRect(0, 0, 10, 10), QRect(10, 0, 10, 10)},
         QRegion(QRect(0, 0, 20, 10)),
         {QRect(0, 0, 20, 10)}},
        {"one within another",
         {QRect(0, 0, 40, 40), QRect(5, 5, 10, 10)},
         QRegion(QRect(0, 0, 40, 40)),
         {QRect(0, 0, 40, 40)}},
        {"a band's pieces", {band, bandNext}, QRegion(band | bandNext), {band, bandNext}},
        {"a corner alone",
         {QRect(0, 0, 10, 10), QRect(10, 10, 10, 10)},
         QRegion(QRect(0, 0, 10, 10)) | QRect(10, 10, 10, 10),
         {QRect(0, 0, 10, 10), QRect(10, 10, 10, 10)}},
        // The box of the first three reaches the last, which touched none of them.
        {"joined again", chain, QRegion(QRect(0, 0, 30, 25)), chain},
        {"nothing", {QRect(), QRect(5, 5, 0, 3)}, QRegion(), {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PaintPasses::grouped(c.parts), c.region) << c.what;
        EXPECT_EQ(sorted(PaintPasses::joined(c.parts)), sorted(c.passes)) << c.what;
    }
}

TEST(PaintPasses, APassForEachGroupThatFillsItsBox) {
    const QRect a(100, 100, 40, 35);
    const QRect b(200, 120, 64, 64);
    // Two boxes side by side are cut into five bands; they are two passes.
    const QRegion sideBySide = QRegion(a) | b;
    ASSERT_GT(sideBySide.rectCount(), 2);
    EXPECT_EQ(sorted(PaintPasses::of(sideBySide)), sorted({a, b}));
    EXPECT_EQ(PaintPasses::of(QRegion(a)), std::vector<QRect>{a});
    // Two overlapping squares do not fill their box: their bands are painted one by one, since
    // the box reaches beyond the region.
    const QRegion overlapping = QRegion(QRect(0, 0, 32, 32)) | QRect(8, 8, 32, 32);
    const std::vector<QRect> bands(overlapping.begin(), overlapping.end());
    EXPECT_EQ(PaintPasses::of(overlapping), bands);
    EXPECT_TRUE(PaintPasses::of(QRegion()).empty());
}

} // namespace
