#include "ui/widgets/svg_path_data.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <functional>
#include <optional>

namespace {

struct Built {
    const char *data;
    std::function<void(QPainterPath &)> build;
};

void expectSame(const QPainterPath &actual, const QPainterPath &expected) {
    ASSERT_EQ(actual.elementCount(), expected.elementCount());
    for (int i = 0; i < actual.elementCount(); ++i) {
        const QPainterPath::Element a = actual.elementAt(i);
        const QPainterPath::Element e = expected.elementAt(i);
        EXPECT_EQ(a.type, e.type) << "element " << i;
        EXPECT_NEAR(a.x, e.x, 1e-9) << "element " << i;
        EXPECT_NEAR(a.y, e.y, 1e-9) << "element " << i;
    }
}

TEST(SvgPathData, CommandsRepeatsAndNumberFormsBuildTheirPath) {
    const Built cases[] = {
        {"M1 2L3 4", [](QPainterPath &p) { p.moveTo(1, 2), p.lineTo(3, 4); }},
        {"m1 2 3 4", [](QPainterPath &p) { p.moveTo(1, 2), p.lineTo(4, 6); }},
        {"M1,2 3,4 5,6", [](QPainterPath &p) { p.moveTo(1, 2), p.lineTo(3, 4), p.lineTo(5, 6); }},
        {"M0 0H5V5h-5v-5z",
         [](QPainterPath &p) {
             p.moveTo(0, 0), p.lineTo(5, 0), p.lineTo(5, 5), p.lineTo(0, 5), p.lineTo(0, 0), p.closeSubpath();
         }},
        {"M.5.5L1.5e1-2", [](QPainterPath &p) { p.moveTo(0.5, 0.5), p.lineTo(15, -2); }},
        {"M-1-2l1e-3,2E+1", [](QPainterPath &p) { p.moveTo(-1, -2), p.lineTo(-0.999, 18); }},
        {"  M 1 , 2\n\tL+3 .4  ", [](QPainterPath &p) { p.moveTo(1, 2), p.lineTo(3, 0.4); }},
        {"M0 0C1 1 2 1 3 0S5-1 6 0",
         [](QPainterPath &p) { p.moveTo(0, 0), p.cubicTo(1, 1, 2, 1, 3, 0), p.cubicTo(4, -1, 5, -1, 6, 0); }},
        {"M0 0c1 1 2 1 3 0s2-1 3 0",
         [](QPainterPath &p) { p.moveTo(0, 0), p.cubicTo(1, 1, 2, 1, 3, 0), p.cubicTo(4, -1, 5, -1, 6, 0); }},
        // S without a curve before: its first control is the current point.
        {"M1 1S2 2 3 1", [](QPainterPath &p) { p.moveTo(1, 1), p.cubicTo(1, 1, 2, 2, 3, 1); }},
        {"M0 0Q1 1 2 0T4 0",
         [](QPainterPath &p) { p.moveTo(0, 0), p.quadTo(1, 1, 2, 0), p.quadTo(3, -1, 4, 0); }},
        {"M0 0q1 1 2 0t2 0 2 0",
         [](QPainterPath &p) {
             p.moveTo(0, 0), p.quadTo(1, 1, 2, 0), p.quadTo(3, -1, 4, 0), p.quadTo(5, 1, 6, 0);
         }},
        {"M1 1T3 1", [](QPainterPath &p) { p.moveTo(1, 1), p.quadTo(1, 1, 3, 1); }},
        // Drawing on after a close starts at the closed subpath's start.
        {"M1 1L2 1L2 2Zl1 0",
         [](QPainterPath &p) {
             p.moveTo(1, 1), p.lineTo(2, 1), p.lineTo(2, 2), p.lineTo(1, 1), p.closeSubpath(), p.moveTo(1, 1),
                 p.lineTo(2, 1);
         }},
        {"M0 0A0 5 0 0 1 10 0", [](QPainterPath &p) { p.moveTo(0, 0), p.lineTo(10, 0); }},
        {"M0 0A5 5 0 0 1 0 0", [](QPainterPath &p) { p.moveTo(0, 0); }},
    };
    for (const Built &c : cases) {
        SCOPED_TRACE(c.data);
        QPainterPath expected;
        c.build(expected);
        expectSame(SvgPathData::parse(QString::fromLatin1(c.data)), expected);
    }
}

TEST(SvgPathData, ArcsFollowTheirFlagsAndGrowRadiiThatCannotReach) {
    const struct {
        const char *data;
        QPointF middle;
    } cases[] = {
        {"M0 0A5 5 0 0 1 10 0", {5, -5}},   {"M0 0a5 5 0 0010 0", {5, 5}},
        {"M0 0A1 1 0 0 1 10 0", {5, -5}},   {"M0 0A5 5 0 1 0 5 5", {-3.5355, 8.5355}},
        {"M0 0A10 5 90 0 1 0 20", {5, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        const QPainterPath path = SvgPathData::parse(QString::fromLatin1(c.data));
        ASSERT_FALSE(path.isEmpty());
        const QPointF middle = path.pointAtPercent(0.5);
        EXPECT_NEAR(middle.x(), c.middle.x(), 0.05);
        EXPECT_NEAR(middle.y(), c.middle.y(), 0.05);
    }
    // A full quarter of a circle stays on it.
    const QPainterPath quarter = SvgPathData::parse(u"M10 0A10 10 0 0 1 0 10");
    for (qreal t = 0; t <= 1; t += 0.125) {
        const QPointF p = quarter.pointAtPercent(t);
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 10, 0.01) << t;
    }
}

TEST(SvgPathData, MalformedDataGivesAnEmptyPath) {
    const char *cases[] = {
        "L1 2",         "1 2",        "M1",       "M1 2L",  "M1 2X3 4", "M1 2 L3",
        "M1,,2",        "M1 2e",      "M1e999 2", "M--1 2", "M1 2Z3 4", "M1 2A1 1 0 2 0 3 3",
        "M1 2A1 1 0 0", "M1 2C1 2 3", "M.e1 2",   "M1 2,",  "zM1 2",    "M1 2 L 3 4 5",
    };
    for (const char *data : cases) {
        SCOPED_TRACE(data);
        EXPECT_TRUE(SvgPathData::parse(QString::fromLatin1(data)).isEmpty());
        EXPECT_EQ(SvgPathData::parse(QString::fromLatin1(data)).elementCount(), 0);
    }
    // Data up to the limit is read whole; one command more and it is refused.
    QString longest = QStringLiteral("M0 0");
    while (longest.size() + 4 <= SvgPathData::kMaxLength)
        longest += QStringLiteral("l1 1");
    EXPECT_EQ(SvgPathData::parse(longest).elementCount(), 1 + (longest.size() - 4) / 4);
    EXPECT_EQ(SvgPathData::parse(longest + QStringLiteral("l1 1")).elementCount(), 0);
}

// Radii far too small grow until the two points are the ends of a diameter, however small they
// were written; radii so large that the short way is straight are that straight line; a zero
// radius is the line itself.
TEST(SvgPathData, ArcsWithTinyOrHugeRadiiKeepTheirShape) {
    const struct {
        const char *data;
        QPointF end;
        std::optional<QPointF> middle;
    } cases[] = {
        {"M0 0A1e-300 1e-300 0 0 1 10 10", {10, 10}, QPointF(10, 0)},
        {"M0 0A1e-320 1e-320 0 0 1 10 10", {10, 10}, QPointF(10, 0)},
        {"M0 0A1e-300 1e-300 0 0 0 10 10", {10, 10}, QPointF(0, 10)},
        {"M0 0A1e-10 2e-10 30 1 1 10 0", {10, 0}, std::nullopt},
        {"M0 0A1e300 1e300 0 0 1 10 10", {10, 10}, QPointF(5, 5)},
        {"M0 0A1e12 1e12 45 0 0 10 0", {10, 0}, QPointF(5, 0)},
        {"M0 0A0 1e300 0 0 1 10 10", {10, 10}, QPointF(5, 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        const QPainterPath path = SvgPathData::parse(QString::fromLatin1(c.data));
        ASSERT_GT(path.elementCount(), 1);
        for (int i = 0; i < path.elementCount(); ++i) {
            ASSERT_TRUE(std::isfinite(path.elementAt(i).x)) << i;
            ASSERT_TRUE(std::isfinite(path.elementAt(i).y)) << i;
        }
        EXPECT_NEAR(path.currentPosition().x(), c.end.x(), 1e-9);
        EXPECT_NEAR(path.currentPosition().y(), c.end.y(), 1e-9);
        if (!c.middle)
            continue;
        const QPointF middle = path.pointAtPercent(0.5);
        EXPECT_NEAR(middle.x(), c.middle->x(), 0.05);
        EXPECT_NEAR(middle.y(), c.middle->y(), 0.05);
    }
    // Grown from a tiny radius, the half circle stays on its circle.
    const QPainterPath grown = SvgPathData::parse(u"M0 0A1e-300 1e-300 0 0 1 10 10");
    for (qreal t = 0; t <= 1; t += 0.125) {
        const QPointF p = grown.pointAtPercent(t);
        EXPECT_NEAR(std::hypot(p.x() - 5, p.y() - 5), std::hypot(5, 5), 0.01) << t;
    }
}

// The commands are ASCII letters, not whatever upper-cases to one; and a point beyond what a
// painter path keeps fails the whole path instead of being left out of it.
TEST(SvgPathData, OnlyAsciiCommandsAndRepresentablePointsAreRead) {
    const char16_t *refused[] = {
        u"M0 0\u017f1 1 2 2", // LATIN SMALL LETTER LONG S, upper-cased "S"
        u"M0 0\u0131 1",      // dotless i
        u"M0 0\uff2c1 1",     // FULLWIDTH LATIN CAPITAL LETTER L
        u"M0 0L1e128 0",      // at the limit
        u"M0 0L0 -2e200",
        u"M1e127 0l1e128 0", // beyond it once relative
        u"M0 0H1e130",
        u"M0 0V-1e129",
        u"M0 0C1 1 2 2 3 3S1e300 0 1 1",
        u"M0 0Q1 1 2 2T1e200 0",
        u"M0 0A1 1 0 0 1 1e130 0",
        u"M0 0A1e-200 1e200 0 0 1 10 10", // flatter than a number can say
        u"M0 0A1e130 1e130 0 1 1 10 10",  // the long way round lies beyond the limit
        u"M0 0Q-9e127 0 9e127 0T0 0",     // a reflected control point beyond it
    };
    for (const char16_t *data : refused) {
        SCOPED_TRACE(QString::fromUtf16(data).toStdString());
        EXPECT_EQ(SvgPathData::parse(QStringView(data)).elementCount(), 0);
    }
    EXPECT_EQ(SvgPathData::parse(u"M0 0s1 1 2 2").elementCount(), 4);
    EXPECT_EQ(SvgPathData::parse(u"M0 0L9.9e127 -9.9e127").elementCount(), 2);
}

TEST(SvgPathData, RandomDataNeverBreaksTheReader) {
    const QString alphabet = QStringLiteral("MmLlHhVvCcSsQqTtAaZz0123456789.-+eE ,");
    QRandomGenerator random(34);
    for (int round = 0; round < 3000; ++round) {
        QString data = QStringLiteral("M");
        const int length = random.bounded(1, 80);
        for (int i = 0; i < length; ++i)
            data += alphabet[random.bounded(int(alphabet.size()))];
        const QPainterPath path = SvgPathData::parse(data);
        for (int i = 0; i < path.elementCount(); ++i) {
            ASSERT_TRUE(std::isfinite(path.elementAt(i).x)) << data.toStdString();
            ASSERT_TRUE(std::isfinite(path.elementAt(i).y)) << data.toStdString();
        }
    }
}

} // namespace
