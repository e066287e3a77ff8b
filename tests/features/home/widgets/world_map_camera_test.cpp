// Where the map's camera looks and how it glides there.
#include "features/home/widgets/world_map_camera.h"
#include "features/home/widgets/world_map_geometry.h"

#include <gtest/gtest.h>

namespace {

// Positions are (latitude, longitude). One left out stays unset in the inputs, which is how the
// cases below reach the default centre for the user and the country's centre for the server. The
// code is "de" unless a case says otherwise.
MapCameraInputs at(VpnStatus status, std::optional<std::pair<double, double>> user,
                   std::optional<std::pair<double, double>> server, double multiplier = 1.0,
                   MapFocus focus = MapFocus::auto_, std::optional<QString> code = QStringLiteral("de")) {
    MapCameraInputs in{.status = status, .countryCode = code, .zoomMultiplier = multiplier, .focus = focus};
    if (user) {
        in.userLatitude = user->first;
        in.userLongitude = user->second;
    }
    if (server) {
        in.serverLatitude = server->first;
        in.serverLongitude = server->second;
    }
    return in;
}

const std::pair<double, double> berlin{52.5, 13.4};
const std::pair<double, double> tokyo{35.7, 139.7};
const std::pair<double, double> tehran{35.69, 51.39};
const std::pair<double, double> frankfurt{50.11, 8.68};
const QSizeF wide(1000, 500);

// Expected centres come from the map's own projection, so the table tests which points the camera
// picks and leaves the projection's numbers to the geometry tests.
QPointF norm(std::pair<double, double> p) {
    return WorldMapGeometry::_mercatorOffset(p.first, p.second);
}

TEST(WorldMapCamera, TargetsFollowTheTableOfCases) {
    const QPointF defaultCentre(0.5, 0.42);
    // A single point is shown at 2.15 times the multiplier: 2.15 × 1.4 = 3.01, while 2.15 × 4 =
    // 8.6 is cut to 7. For two points the span's zoom is first held between 1.0 and 2.6:
    // longitudes -170 and 170 are 0.944 apart, and 0.56 / 0.944 = 0.59 becomes 1.0. The multiplier
    // comes after that, so 1.596 × 1.96 = 3.13 may pass 2.6; the outer limits are 0.8 and 7.
    const struct {
        const char *name;
        MapCameraInputs in;
        QPointF centre;
        double zoom;
    } cases[] = {
        {"disconnected, user known", at(VpnStatus::disconnected, berlin, tokyo), norm(berlin), 2.15},
        {"error, user known, zoomed in", at(VpnStatus::error, berlin, tokyo, 1.4), norm(berlin), 3.01},
        {"disconnected, user unknown", at(VpnStatus::disconnected, std::nullopt, tokyo), defaultCentre, 1.0},
        {"smallest multiplier clamps up to 0.8", at(VpnStatus::disconnected, std::nullopt, tokyo, 0.6),
         defaultCentre, 0.8},
        {"largest multiplier clamps down to 7", at(VpnStatus::disconnected, berlin, tokyo, 4.0), norm(berlin),
         7.0},
        {"connected, same place", at(VpnStatus::connected, berlin, berlin), norm(berlin), 2.15},
        // 0.56 × 1000 / (0.35083 × 1000) on the x axis is reached before the y axis's 3.64.
        {"connected, Europe to Japan", at(VpnStatus::connected, berlin, tokyo),
         (norm(berlin) + norm(tokyo)) / 2, 1.5961995249406},
        {"connecting follows too", at(VpnStatus::connecting, berlin, tokyo), (norm(berlin) + norm(tokyo)) / 2,
         1.5961995249406},
        {"a short span clamps to 2.6", at(VpnStatus::connected, tehran, frankfurt),
         (norm(tehran) + norm(frankfurt)) / 2, 2.6},
        {"a span across the world clamps to 1.0",
         at(VpnStatus::connected, std::pair{0.0, -170.0}, std::pair{0.0, 170.0}), QPointF(0.5, 0.5), 1.0},
        {"the span zoom times the multiplier", at(VpnStatus::connected, berlin, tokyo, 1.96),
         (norm(berlin) + norm(tokyo)) / 2, 1.5961995249406 * 1.96},
        {"focus on the user while connected", at(VpnStatus::connected, berlin, tokyo, 1.0, MapFocus::user),
         norm(berlin), 2.15},
        {"no user position: the default stands in",
         at(VpnStatus::connected, std::nullopt, std::pair{0.0, 0.0}), (defaultCentre + QPointF(0.5, 0.5)) / 2,
         2.6},
        {"server without coordinates and code xx: the us entry",
         at(VpnStatus::connected, std::pair{37.1, -95.7}, std::nullopt, 1.0, MapFocus::auto_,
            QStringLiteral("xx")),
         norm({37.1, -95.7}), 2.15},
        {"server without coordinates or code: the us entry",
         at(VpnStatus::connected, std::pair{37.1, -95.7}, std::nullopt, 1.0, MapFocus::auto_, std::nullopt),
         norm({37.1, -95.7}), 2.15},
        {"server without coordinates: its country's centre",
         at(VpnStatus::connected, std::pair{51.2, 10.4}, std::nullopt), norm({51.2, 10.4}), 2.15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In the cases that fall back on a country, the user stands exactly on the expected
        // centre. The two points then coincide and give 2.15; any other country would move the
        // centre and change the zoom.
        const MapCameraView view = WorldMapCamera::target(c.in, wide);
        EXPECT_NEAR(view.centre.x(), c.centre.x(), 1e-12);
        EXPECT_NEAR(view.centre.y(), c.centre.y(), 1e-12);
        EXPECT_NEAR(view.zoom, c.zoom, 1e-9);
    }
}

TEST(WorldMapCamera, TheKeyRoundsCentreAndZoom) {
    // Four decimals for the centre and three for the zoom, zeros kept: a zoom of 2.15049 has the
    // same key as 2.15, so differences that small do not make a new target.
    EXPECT_EQ(WorldMapCamera::key({{0.5, 0.42}, 1.0}), QStringLiteral("0.5000,0.4200,1.000"));
    EXPECT_EQ(WorldMapCamera::key({{0.123456, 0.98765}, 2.15049}), QStringLiteral("0.1235,0.9877,2.150"));
}

TEST(WorldMapCamera, EasesInAndOut) {
    // A cubic curve in two halves: 4t³ up to the middle, as 4 × 0.25³ = 0.0625, and its mirror
    // image after it, as 1 - 4 × 0.25³ = 0.9375. Times outside 0 to 1 are held at the ends.
    const struct {
        double t, eased;
    } cases[] = {{0, 0}, {0.25, 0.0625}, {0.5, 0.5}, {0.75, 0.9375}, {1, 1}, {-1, 0}, {2, 1}};
    for (const auto &c : cases)
        EXPECT_NEAR(WorldMapCamera::ease(c.t), c.eased, 1e-12) << c.t;
}

TEST(WorldMapCamera, RestartsOnlyForANewTargetAndStartsFromWhatIsShown) {
    WorldMapCamera camera;
    const MapCameraInputs home = at(VpnStatus::disconnected, berlin, std::nullopt);
    // The first step always glides, from the default view.
    ASSERT_TRUE(camera._refreshCamera(home, wide, 0));
    EXPECT_EQ(camera.start(), (MapCameraView{{0.5, 0.42}, 1.0}));
    EXPECT_NEAR(camera.end().zoom, 2.15, 1e-12);
    // The same target again (a rebuild that changed something else) leaves the glide alone.
    EXPECT_FALSE(camera._refreshCamera(home, wide, 0.3));
    EXPECT_FALSE(camera._refreshCamera(home, QSizeF(1000, 500.00001), 0.3));
    // A new target in mid-flight starts from the camera as displayed then.
    const MapCameraView shown = camera.displayed(0.5);
    EXPECT_NEAR(shown.zoom, (1.0 + 2.15) / 2, 1e-12);
    ASSERT_TRUE(camera._refreshCamera(at(VpnStatus::disconnected, berlin, std::nullopt, 1.4), wide, 0.5));
    // Compared exactly: a start that was off even slightly would make the map jump when the target
    // changes.
    EXPECT_EQ(camera.start(), shown);
    EXPECT_NEAR(camera.end().zoom, 3.01, 1e-12);
    EXPECT_EQ(camera.displayed(0), shown);
    EXPECT_EQ(camera.displayed(1), camera.end());
}

TEST(WorldMapCamera, ATinyMapNeverMovesItsCamera) {
    WorldMapCamera camera;
    const MapCameraInputs home = at(VpnStatus::disconnected, berlin, std::nullopt);
    // A side of zero or less, as in a default QSizeF of -1 × -1, leaves no area to aim the camera
    // in, so the call is refused and the default view stays.
    EXPECT_FALSE(camera._refreshCamera(home, QSizeF(0, 500), 0));
    EXPECT_FALSE(camera._refreshCamera(home, QSizeF(500, 0), 0));
    EXPECT_FALSE(camera._refreshCamera(home, QSizeF(-1, -1), 0));
    EXPECT_EQ(camera.end(), (MapCameraView{{0.5, 0.42}, 1.0}));
    // The first usable size still starts a glide, so the refused calls have not used up the first
    // step.
    EXPECT_TRUE(camera._refreshCamera(home, QSizeF(1, 1), 0));
}

} // namespace
