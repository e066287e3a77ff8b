/*
 * Adds the settings panel as an overlay layer above the root view, with a callback that does
 * nothing, in every accent.
 */
#include "app/zelmo_vpn_app.h"
#include "features/settings/settings_screen.h"
#include "screen_catalogue.h"
#include "ui/widgets/overlay_host.h"

namespace {

const ScreenSceneRegistrar registrar{{
    {QStringLiteral("settings"),
     [](ZelmoVpnApp &root) {
         auto *panel = new SettingsScreen([] {}, ThemeScope::localeOf(&root));
         root.overlays()->addLayer(panel);
     },
     true},
}};

} // namespace
