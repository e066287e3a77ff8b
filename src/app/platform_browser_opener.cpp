#include "app/platform_browser_opener.h"

#include "core/system/browser_opener.h"

#include <QDesktopServices>
#include <QUrl>

#ifdef Q_OS_WIN
#include "core/common/background.h"
#include "core/system/desktop_shell.h"
#endif

void installPlatformBrowserOpener() {
    BrowserOpener::install([](QString address) -> QCoro::Task<bool> {
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            url.host().isEmpty())
            co_return false;
#ifdef Q_OS_WIN
        // Through Explorer, so that the browser runs as the signed-in user, not elevated as this
        // program does; this program opens it itself only when there is no desktop shell to ask.
        const std::wstring text = url.toString(QUrl::FullyEncoded).toStdWString();
        auto asking = runInBackground([text] { return DesktopShell::openAddress(text); });
        if (co_await std::move(asking))
            co_return true;
#endif
        co_return QDesktopServices::openUrl(url);
    });
}
