// The app library's entry: the one function the host calls.
#include "app/app_startup.h"
#include "app/host_view.h"
#include "app/platform_browser_opener.h"
#include "bridge/app_entry.h"
#include "core/common/detached_task.h"
#include "core/common/method_channel_client.h"
#include "ui/app_fonts.h"

#include <QWidget>

extern "C" ZELMO_APP_EXPORT int zelmo_app_main(const ZelmoAppStart *start) {
    if (!bridge::isUsableAppStart(start))
        return 2;
    QWidget *view = HostView::open(*start);
    if (view == nullptr)
        return 3;
    MethodChannelClient::setProcessMessenger(start->messenger);
    AppStartup::installErrorHooks(start->messenger);
    // Inside a native view the root window is the app's own, and nothing tells it that the host's
    // window was hidden or minimised but the host.
    QWidget *ownRoot = start->viewKind == ZELMO_APP_VIEW_NATIVE_WINDOW ? view : nullptr;
    AppStartup::installHostEvents(start->messenger, ownRoot);
    AppFonts::registerBundledFonts();
    installPlatformBrowserOpener();
    detached::start(AppStartup::run(view));
    return 0;
}
