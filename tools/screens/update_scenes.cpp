/*
 * Supplies the two pictures of the startup update dialog, optional and required. Both use the same
 * made-up release and differ only in the required flag, which also decides whether a click outside
 * closes the dialog.
 */
#include "app/zelmo_vpn_app.h"
#include "features/updates/startup_update_dialog.h"
#include "screen_catalogue.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/overlay_host.h"

namespace {

void showUpdate(ZelmoVpnApp &root, bool required) {
    StartupUpdate update;
    update.info.latestVersion = QStringLiteral("1.4.0");
    update.info.changelog = QStringLiteral(
        "• Faster connect on first start\n• Persian texts reviewed\n• Fixes for the kill switch");
    update.required = required;
    // The topmost page serves as the context for both the texts and the dialog.
    QWidget *page = root.navigator()->top();
    [](QWidget *context, AlertCard *card, bool dismissible) -> QCoro::Task<void> {
        DialogOptions options;
        options.barrierDismissible = dismissible;
        // Suspends until the dialog closes; showUpdate returns meanwhile, leaving it open for the
        // picture.
        co_await AppDialog::show(context, card, options);
    }(page, StartupUpdateDialog::create(AppLocalizations::of(page), update, root.messages()), !required);
}

const ScreenSceneRegistrar registrar{{
    {QStringLiteral("update-optional"), [](ZelmoVpnApp &root) { showUpdate(root, false); }},
    {QStringLiteral("update-required"), [](ZelmoVpnApp &root) { showUpdate(root, true); }},
}};

} // namespace
