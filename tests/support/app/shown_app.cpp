/*
 * Creates the app's root widget for a test and waits for its first page, dropping the widget if
 * loading takes too long, and ties the window chrome's switch to a scope.
 */
#include "support/app/shown_app.h"

#include "app/zelmo_vpn_app.h"
#include "support/wait_until.h"
#include "ui/widgets/window_chrome.h"

namespace test {

std::unique_ptr<ZelmoVpnApp> showLoadedApp() {
    auto root = std::make_unique<ZelmoVpnApp>();
    root->resize(1200, 720);
    root->show();
    if (!waitUntil([&] { return root->loaded(); }, 10000))
        return nullptr;
    return root;
}

WindowChromeOn::WindowChromeOn() {
    setWindowChromeActive(true);
}

WindowChromeOn::~WindowChromeOn() {
    setWindowChromeActive(false);
}

} // namespace test
