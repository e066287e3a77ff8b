// The sign-in pages: wide and narrow, with an error shown, busy, the coming-soon dialog, a page
// opened from the sign-in page, and the accents.
#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "core/widgets/app_navigator.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/auth_social_row.h"
#include "features/auth/login_screen.h"
#include "screen_catalogue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

namespace {

LoginScreen *loginOf(ZelmoVpnApp &root) {
    return qobject_cast<LoginScreen *>(root.navigator()->top());
}

void waitFor(const std::function<bool()> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A sign-in attempt that fails without an answer: the backend address is a closed loopback port,
// so nothing leaves this machine and the page shows the transport's message.
void failedSignIn(ZelmoVpnApp &root) {
    LoginScreen *page = loginOf(root);
    if (page == nullptr)
        return;
    qputenv("ZELMO_BACKEND_URL", "https://127.0.0.1:9");
    page->identifierField()->setText(QStringLiteral("demo@zelmo.test"));
    page->passwordField()->setText(QStringLiteral("not-the-password"));
    bool finished = false;
    QObject::connect(page, &LoginScreen::signInFinished, page, [&finished] { finished = true; });
    detached::start(page->_signIn());
    waitFor([&] { return finished; });
}

void typed(ZelmoVpnApp &root) {
    LoginScreen *page = loginOf(root);
    if (page == nullptr)
        return;
    // Offscreen windows are never activated by a window system: make this one the active
    // window so the focused field shows its glow.
    QApplication::setActiveWindow(&root);
    page->identifierField()->setText(QStringLiteral("demo@zelmo.test"));
    page->passwordField()->setText(QStringLiteral("zelmo-demo-pass"));
    page->passwordField()->input()->setFocus();
}

const ScreenSceneRegistrar authScenes{{
    {QStringLiteral("sign-in"), [](ZelmoVpnApp &) {}},
    {QStringLiteral("sign-in-typed"), [](ZelmoVpnApp &root) { typed(root); }},
    {QStringLiteral("sign-in-error"), [](ZelmoVpnApp &root) { failedSignIn(root); }},
    {QStringLiteral("sign-in-validation"),
     [](ZelmoVpnApp &root) {
         if (LoginScreen *page = loginOf(root))
             detached::start(page->_signIn());
     }},
    {QStringLiteral("sign-in-busy"),
     [](ZelmoVpnApp &root) {
         LoginScreen *page = loginOf(root);
         if (page == nullptr)
             return;
         // A loopback listener that takes the connection and never answers keeps the request
         // under way while the picture is taken.
         auto *silent = new QTcpServer(&root);
         silent->listen(QHostAddress::LocalHost);
         qputenv("ZELMO_BACKEND_URL",
                 QStringLiteral("https://127.0.0.1:%1").arg(silent->serverPort()).toUtf8());
         page->identifierField()->setText(QStringLiteral("demo"));
         page->passwordField()->setText(QStringLiteral("zelmo-demo-pass"));
         detached::start(page->_signIn());
     }},
    {QStringLiteral("sign-in-narrow"),
     [](ZelmoVpnApp &root) {
         root.resize(900, 720);
         failedSignIn(root);
     }},
    {QStringLiteral("sign-in-narrow-short"),
     [](ZelmoVpnApp &root) {
         root.resize(720, 560);
         typed(root);
     }},
    {QStringLiteral("sign-in-coming-soon"),
     [](ZelmoVpnApp &root) {
         if (LoginScreen *page = loginOf(root))
             page->_comingSoon();
     }},
    {QStringLiteral("sign-in-opened-page"),
     [](ZelmoVpnApp &root) {
         if (LoginScreen *page = loginOf(root)) {
             page->identifierField()->setText(QStringLiteral("demo@zelmo.test"));
             page->_forgotPassword();
         }
     }},
    {QStringLiteral("sign-in-accent"), [](ZelmoVpnApp &root) { typed(root); }, true},
}};

} // namespace
