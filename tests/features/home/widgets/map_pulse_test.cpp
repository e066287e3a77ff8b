// The home screen's pulse: it runs only while the map can be seen and something on it pulses,
// steps as often as the map asks, and holds its phase while it rests.
#include "features/home/map_pulse.h"
#include "features/home/widgets/pulse_steps.h"
#include "features/home/widgets/world_map_widget.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The frame intervals expected below: the spark's while connected, the rings' while disconnected
// with the user's place known.
constexpr int kSparkMs = PulseSteps::periodMs(PulseSteps::Motion::spark);
constexpr int kRingsMs = PulseSteps::periodMs(PulseSteps::Motion::rings);

// Gives each test a loaded map in an off-screen window and a pulse on a hand-set clock. The window
// owns the map, so the raw pointer is never deleted in a teardown. The pulse is declared last and
// so destroyed first, while the window and map still exist.
class MapPulseTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppColors::setDark(true);
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(900, 360);
        map = new WorldMapWidget(window.get());
        map->resize(900, 360);
        window->show();
        // The map may finish loading only after it is shown, so the event loop runs until it has,
        // for at most 10 seconds.
        ASSERT_TRUE(test::waitUntil([&] { return map->loaded(); }, 10000));
        map->setInputs(inputs(VpnStatus::disconnected, true));
        // The pulse reads this variable as its time, so its phase moves only when a test changes
        // it.
        pulse.setClockForTesting([this] { return now; });
    }

    // Without a known user the coordinates stay unset, and a disconnected map then has nothing
    // that pulses.
    static WorldMapInputs inputs(VpnStatus status, bool userKnown) {
        WorldMapInputs given{.status = status,
                             .countryCode = QStringLiteral("de"),
                             .serverLatitude = 50.1,
                             .serverLongitude = 8.7};
        if (userKnown) {
            given.userLatitude = 35.7;
            given.userLongitude = 51.4;
        }
        return given;
    }

    qint64 now = 0;
    std::unique_ptr<QWidget> window;
    WorldMapWidget *map = nullptr;
    MapPulse pulse;
};

TEST_F(MapPulseTest, RunsOnlyWhileTheMapCanBeSeenAndSomethingOnItPulses) {
    EXPECT_FALSE(pulse.running()) << "no map";
    pulse.setMap(map);
    EXPECT_TRUE(pulse.running());
    EXPECT_EQ(pulse.frameMs(), kRingsMs);

    // Each step starts from the state the one before left, so their order matters. The interval is
    // compared only while the pulse runs; the zeros are placeholders. Deleting the map in the last
    // step also takes it off its parent's list of children, so the window does not delete it
    // again.
    const struct {
        const char *what;
        std::function<void()> step;
        bool running;
        int frameMs;
    } steps[] = {
        {"connected: the spark", [&] { map->setInputs(inputs(VpnStatus::connected, true)); }, true, kSparkMs},
        {"under a panel", [&] { pulse.setCovered(true); }, false, 0},
        {"the panel closed", [&] { pulse.setCovered(false); }, true, kSparkMs},
        {"the window hidden", [&] { window->hide(); }, false, 0},
        {"the window back", [&] { window->show(); }, true, kSparkMs},
        {"minimised", [&] { window->showMinimized(); }, false, 0},
        {"restored", [&] { window->showNormal(); }, true, kSparkMs},
        {"disconnected: the dot", [&] { map->setInputs(inputs(VpnStatus::disconnected, true)); }, true,
         kRingsMs},
        {"nothing pulses", [&] { map->setInputs(inputs(VpnStatus::disconnected, false)); }, false, 0},
        {"the user placed again", [&] { map->setInputs(inputs(VpnStatus::disconnected, true)); }, true,
         kRingsMs},
        {"the map gone", [&] { delete map; }, false, 0},
    };
    for (const auto &step : steps) {
        step.step();
        EXPECT_EQ(pulse.running(), step.running) << step.what;
        if (step.running) {
            EXPECT_EQ(pulse.frameMs(), step.frameMs) << step.what;
        }
    }
}

TEST_F(MapPulseTest, HoldsItsPhaseWhileItRestsAndGivesItToTheMapTheMomentItIsSeen) {
    map->setInputs(inputs(VpnStatus::connected, true));
    pulse.setMap(map);
    now = 600;
    // A cycle lasts 3000 ms, so 600 ms is a phase of 0.2. The wait lets the pulse's own timer
    // carry that value to the map.
    ASSERT_TRUE(test::waitUntil([&] { return map->pulse() == 0.2; }, 2000)) << "its steps reach the map";
    window->hide();
    now = 10'000;
    EXPECT_DOUBLE_EQ(pulse.value(), 0.2) << "time while hidden does not count";
    window->show();
    EXPECT_DOUBLE_EQ(map->pulse(), 0.2) << "the map has the phase at once";
    now = 10'300;
    // The count goes on from the 600 ms held: 300 ms since the window came back make 900, or 0.3.
    EXPECT_DOUBLE_EQ(pulse.value(), 0.3);
    // Around the cycle's end it starts again from 0.
    now = 12'700;
    // 600 ms before hiding and 2700 since showing make 3300, which is 300 into the second cycle,
    // or 0.1.
    EXPECT_DOUBLE_EQ(pulse.value(), 0.1);
}

// Two maps exist side by side for a while; after the second setMap only the new one may set the
// pace and receive the phase.
TEST_F(MapPulseTest, TheNextDashboardsMapTakesOverThePulse) {
    pulse.setMap(map);
    auto *next = new WorldMapWidget(window.get());
    next->resize(900, 360);
    next->show();
    ASSERT_TRUE(test::waitUntil([&] { return next->loaded(); }, 10000));
    next->setInputs(inputs(VpnStatus::connected, true));
    pulse.setMap(next);
    ASSERT_EQ(pulse.frameMs(), kSparkMs);
    // Read before the clock moves, so a later step reaching the old map would show as a change.
    const double old = map->pulse();
    now = 900;
    ASSERT_TRUE(test::waitUntil([&] { return next->pulse() == 0.3; }, 2000));
    EXPECT_EQ(map->pulse(), old) << "the old map is left alone";
    delete map;
    // The old map's end must not be taken for the end of the map now followed.
    EXPECT_TRUE(pulse.running());
}

} // namespace
