// The sign-in pages: wide and narrow, with errors shown, busy, the coming-soon dialog, a page
// opened from the sign-in page, and the accents. The pictures are made signed in, so each scene
// first puts a sign-in page in place of the first page, as signing out does.
#include "app/app_pages.h"
#include "app/theme_scope.h"
#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "core/widgets/app_navigator.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/login_screen.h"
#include "local_service/local_service.h"
#include "screen_catalogue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

LoginScreen *signInPage(ZelmoVpnApp &root) {
    root.navigator()->replace(createLoginPage(ThemeScope::localeOf(&root)));
    return qobject_cast<LoginScreen *>(root.navigator()->top());
}

void waitFor(const std::function<bool()> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void typeInto(LoginScreen *page, const QString &identifier, const QString &password) {
    page->identifierField()->setText(identifier);
    page->passwordField()->setText(password);
}

// Signs in and waits for the attempt to end.
void attempt(LoginScreen *page) {
    bool finished = false;
    QObject::connect(page, &LoginScreen::signInFinished, page, [&finished] { finished = true; });
    detached::start(page->_signIn());
    waitFor([&] { return finished; });
}

// The demo account with a wrong password: the backend refuses it.
void refused(ZelmoVpnApp &root) {
    LoginScreen *page = signInPage(root);
    typeInto(page, QStringLiteral("demo@zelmo.test"), QStringLiteral("not-the-password"));
    attempt(page);
}

// The connection is closed without an answer: the transport's own (English) message.
void interrupted(ZelmoVpnApp &root) {
    LoginScreen *page = signInPage(root);
    screenService().injectFault(QString::fromLatin1(LoginScreen::kLoginPath), Fault::drop());
    typeInto(page, QStringLiteral("demo"), QStringLiteral("zelmo-demo-pass"));
    attempt(page);
}

void typed(ZelmoVpnApp &root) {
    LoginScreen *page = signInPage(root);
    // Offscreen windows are never activated by a window system: make this one the active
    // window so the focused field shows its glow.
    QApplication::setActiveWindow(&root);
    typeInto(page, QStringLiteral("demo@zelmo.test"), QStringLiteral("zelmo-demo-pass"));
    page->passwordField()->input()->setFocus();
}

const ScreenSceneRegistrar authScenes{{
    {QStringLiteral("sign-in"), [](ZelmoVpnApp &root) { signInPage(root); }},
    {QStringLiteral("sign-in-typed"), [](ZelmoVpnApp &root) { typed(root); }},
    {QStringLiteral("sign-in-refused"), [](ZelmoVpnApp &root) { refused(root); }},
    {QStringLiteral("sign-in-interrupted"), [](ZelmoVpnApp &root) { interrupted(root); }},
    {QStringLiteral("sign-in-validation"), [](ZelmoVpnApp &root) { attempt(signInPage(root)); }},
    {QStringLiteral("sign-in-busy"),
     [](ZelmoVpnApp &root) {
         LoginScreen *page = signInPage(root);
         // The answer comes after the picture is taken.
         screenService().injectFault(QString::fromLatin1(LoginScreen::kLoginPath), Fault::delay(3000));
         typeInto(page, QStringLiteral("demo"), QStringLiteral("zelmo-demo-pass"));
         detached::start(page->_signIn());
     }},
    {QStringLiteral("sign-in-narrow"),
     [](ZelmoVpnApp &root) {
         root.resize(900, 720);
         refused(root);
     }},
    {QStringLiteral("sign-in-narrow-short"),
     [](ZelmoVpnApp &root) {
         root.resize(720, 560);
         typed(root);
     }},
    {QStringLiteral("sign-in-coming-soon"), [](ZelmoVpnApp &root) { signInPage(root)->_comingSoon(); }},
    {QStringLiteral("sign-in-opened-page"),
     [](ZelmoVpnApp &root) {
         LoginScreen *page = signInPage(root);
         page->identifierField()->setText(QStringLiteral("demo@zelmo.test"));
         page->_forgotPassword();
     }},
    {QStringLiteral("sign-in-accent"), [](ZelmoVpnApp &root) { typed(root); }, true},
}};

} // namespace
