#include "app/host_ending.h"

#include "features/home/vpn_notifier.h"

#include <QApplication>
#include <QWidget>

namespace HostEnding {

void stopTunnelWork() {
    // The host ends the engines and its channels right after this, and the events already posted
    // may still come: the end of an engine must not look like a drop of the tunnel then.
    for (QWidget *window : QApplication::topLevelWidgets())
        for (VpnNotifier *connection : window->findChildren<VpnNotifier *>())
            connection->dispose();
}

} // namespace HostEnding
