#include "app/platform_browser_opener.h"

#include "core/system/browser_opener.h"

#include <QDesktopServices>
#include <QUrl>

void installPlatformBrowserOpener() {
    BrowserOpener::install([](QString address) -> QCoro::Task<bool> {
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            url.host().isEmpty())
            co_return false;
        co_return QDesktopServices::openUrl(url);
    });
}
