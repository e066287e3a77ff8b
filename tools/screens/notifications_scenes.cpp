/*
 * Supplies the pictures of the notifications inbox. The scenes prepare the demo account directly
 * in the local backend, then push a NotificationsScreen that shows it. That account outlives each
 * picture, so every scene sets the Telegram link it needs, and the items added by the first scene
 * stay until the empty one clears them. The scenes therefore depend on their order of
 * registration.
 */
#include "app/zelmo_vpn_app.h"
#include "features/notifications/notifications_screen.h"
#include "features/notifications/telegram_card.h"
#include "local_service/local_service.h"
#include "screen_catalogue.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/overlay_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace {

// Returns a reference to the backend's account, so changes made through it are what the screen
// gets to see.
BackendAccount &demo() {
    return screenService().backend().demoAccount();
}

void showInbox(ZelmoVpnApp &root) {
    root.navigator()->push(new NotificationsScreen);
}

const ScreenSceneRegistrar registrar{{
    {QStringLiteral("inbox-items"),
     [](ZelmoVpnApp &root) {
         // The scene is built once per theme and language, four times in a full run; without this
         // flag the three items would be added again each time.
         static bool added = false;
         if (!added) {
             added = true;
             BackendNotification &renewal = screenService().backend().addNotification(
                 demo(), QStringLiteral("Your plan renews in 3 days"),
                 QStringLiteral(
                     "Pro (monthly) renews on the 18th. Nothing to do: the card on file is charged "
                     "automatically."));
             // Only this one is marked as read.
             renewal.readAt = DateTime::now();
             screenService().backend().addNotification(
                 demo(), QStringLiteral("New location: Tokyo"),
                 QStringLiteral("A new high-speed server is online in Japan. Pick it from Locations."));
             screenService().backend().addNotification(
                 demo(), QString::fromUtf16(u"سرور جدید در استانبول"),
                 QString::fromUtf16(u"یک سرور پرسرعت در ترکیه اضافه شد."));
         }
         demo().telegram.reset();
         showInbox(root);
     }},
    {QStringLiteral("inbox-linked"),
     [](ZelmoVpnApp &root) {
         demo().telegram = BackendTelegramLink{QStringLiteral("zelmo_fan"), QStringLiteral("Sam")};
         showInbox(root);
     }},
    // The Telegram code dialog with its "Copy" button.
    {QStringLiteral("inbox-link-code"),
     [](ZelmoVpnApp &root) {
         demo().telegram.reset();
         auto *inbox = new NotificationsScreen;
         root.navigator()->push(inbox);
         // One timer covers both waits: if the card takes 3 seconds to appear, 5 remain for the
         // dialog.
         QElapsedTimer wait;
         wait.start();
         while (!inbox->telegramCard() && wait.elapsed() < 8000)
             QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
         // The card is still null if the first wait ran out; then nothing is clicked and the
         // second wait ends at once.
         if (TelegramCard *card = inbox->telegramCard())
             QTest::mouseClick(card->button(), Qt::LeftButton);
         while (!root.overlays()->findChild<AlertCard *>() && wait.elapsed() < 8000)
             QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
     }},
    {QStringLiteral("inbox-empty"),
     [](ZelmoVpnApp &root) {
         demo().notifications.clear();
         demo().telegram.reset();
         showInbox(root);
     }},
}};

} // namespace
