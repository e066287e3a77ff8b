/*
 * Supplies the pictures of the server list drawer. Each scene starts from the same fixture input,
 * changes it where needed, and puts a LocationsView on the root's overlay layer with
 * default-constructed actions. The favourites scene goes on to find that view among the overlays
 * and switches its filter.
 */
#include "app/zelmo_vpn_app.h"
#include "features/home/widgets/locations_view.h"
#include "local_service/local_service.h"
#include "screen_catalogue.h"
#include "ui/widgets/overlay_host.h"

namespace {

LocationsInput fixture() {
    LocationsInput in;
    const auto add = [&in](qint64 id, const char *country, const char *code) {
        Server s;
        s.id = id;
        s.country = QString::fromUtf8(country);
        s.countryCode = QString::fromLatin1(code);
        in.servers.append(s);
    };
    add(1, "Germany", "de");
    add(2, "Netherlands", "nl");
    add(3, "Finland", "fi");
    add(4, "Turkey", "tr");
    add(5, "United Arab Emirates", "ae");
    add(6, "Japan", "jp");
    add(7, "United States", "us");
    // Covers the ping cases: measured values, an entry without a value (3), and servers with no
    // entry at all (6 and 7).
    in.pings = {{1, 48}, {2, 95}, {3, std::nullopt}, {4, 210}, {5, 140}};
    in.favourites = {1, 6};
    in.selected = in.servers[0];
    // One hour ago in microseconds; the LL suffix matters because 3600 * 1000000 = 3.6 billion
    // exceeds a 32-bit int.
    in.lastServicesUpdate = DateTime::now().addMicroseconds(-3600LL * 1000000);
    in.lastPingCheck = DateTime::now().addMicroseconds(-26LL * 3600 * 1000000);
    return in;
}

void showDrawer(ZelmoVpnApp &root, LocationsInput in) {
    qputenv("ZELMO_FLAG_IMAGES_URL",
            (screenService().baseUrl().toString() + QStringLiteral("/flags")).toUtf8());
    root.overlays()->addLayer(new LocationsView(std::move(in), LocationsActions{}));
}

const ScreenSceneRegistrar registrar{{
    {QStringLiteral("locations-all"), [](ZelmoVpnApp &root) { showDrawer(root, fixture()); }},
    {QStringLiteral("locations-sweeping"),
     [](ZelmoVpnApp &root) {
         LocationsInput in = fixture();
         in.checking = true;
         // Matches the seven servers of the fixture; keep both in step.
         in.checkTotal = 7;
         in.progressPosition = 3;
         in.measuringId = 3;
         in.pings.erase(6);
         showDrawer(root, in);
     }},
    {QStringLiteral("locations-favorites"),
     [](ZelmoVpnApp &root) {
         showDrawer(root, fixture());
         if (auto *view = root.overlays()->findChild<LocationsView *>())
             view->setFavouritesOnly(true);
     }},
}};

} // namespace
