#include "features/home/widgets/map_button.h"

#include <QImage>
#include <QVariantAnimation>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

int distance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Turning active fades the highlight in over 120 ms, and turning it off fades it out again.
TEST(MapButton, TheActiveHighlightFadesInAndOutOver120Ms) {
    MapButton button(QStringLiteral("crosshairs-gps"));
    button.setState(QStringLiteral("Follow the server"), false, [] {});
    button.show();
    // A point of the border, which turns from the outline colour to the accent.
    const auto fill = [&] { return button.grab().toImage().pixelColor(0, button.height() / 2); };
    const QColor rest = fill();
    auto *fade = button.findChild<QVariantAnimation *>(QStringLiteral("map-button-active-fade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 120);

    button.setState(QStringLiteral("Follow the server"), true, [] {});
    EXPECT_TRUE(button.active()) << "the state itself changes at once";
    EXPECT_TRUE(button.highlighted());
    fade->pause();
    fade->setCurrentTime(0);
    EXPECT_EQ(fill(), rest) << "it starts from the old look";
    fade->setCurrentTime(60);
    const QColor halfway = fill();
    fade->setCurrentTime(120);
    const QColor active = fill();
    ASSERT_GT(distance(active, rest), 60);
    EXPECT_GT(distance(halfway, rest), 10);
    EXPECT_GT(distance(halfway, active), 10);
    fade->stop();
    EXPECT_EQ(fill(), active) << "and keeps the new look";

    // Off again: back from the active look.
    button.setState(QStringLiteral("Follow the server"), false, [] {});
    fade->pause();
    fade->setCurrentTime(0);
    EXPECT_EQ(fill(), active);
    fade->setCurrentTime(60);
    EXPECT_GT(distance(fill(), rest), 10);
    EXPECT_GT(distance(fill(), active), 10);
    fade->setCurrentTime(120);
    EXPECT_EQ(fill(), rest);
    // A state given again changes nothing.
    fade->stop();
    button.setState(QStringLiteral("Follow the server"), false, [] {});
    EXPECT_NE(fade->state(), QAbstractAnimation::Running);
}

} // namespace
