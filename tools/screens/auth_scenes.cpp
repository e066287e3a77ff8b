// The sign-in pages: wide and narrow, with errors shown, busy, the coming-soon dialog, a page
// opened from the sign-in page, the accents, the registration page and each step of the
// password reset. The pictures are made signed in, so each scene
// first puts a sign-in page in place of the first page, as signing out does.
#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "features/app_pages.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/auth_password_field.h"
#include "features/auth/forgot_password_screen.h"
#include "features/auth/login_screen.h"
#include "features/auth/register_screen.h"
#include "local_service/local_service.h"
#include "screen_catalogue.h"
#include "ui/theme_scope.h"
#include "ui/widgets/app_navigator.h"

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

// Starts one of the page's requests and waits until the page says it has ended. The connection
// ends with the wait: a later request of the same page must not write to this frame's flag.
template <typename Page, typename Finished>
void awaitRequest(Page *page, QCoro::Task<void> (Page::*request)(), Finished finishedSignal) {
    bool finished = false;
    const QMetaObject::Connection connection =
        QObject::connect(page, finishedSignal, page, [&finished] { finished = true; });
    detached::start((page->*request)());
    waitFor([&] { return finished; });
    QObject::disconnect(connection);
}

// Signs in and waits for the attempt to end.
void attempt(LoginScreen *page) {
    awaitRequest(page, &LoginScreen::_signIn, &LoginScreen::signInFinished);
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

// The page the sign-in page opened, once its transition has ended.
template <typename Page> Page *opened(ZelmoVpnApp &root) {
    waitFor([&] { return !root.navigator()->animating(); });
    return qobject_cast<Page *>(root.navigator()->top());
}

RegisterScreen *registrationPage(ZelmoVpnApp &root) {
    signInPage(root)->_openRegistration();
    return opened<RegisterScreen>(root);
}

void typeInto(RegisterScreen *page, const QString &username, const QString &email, const QString &password,
              const QString &confirmation) {
    page->usernameField()->setText(username);
    page->emailField()->setText(email);
    page->passwordField()->setText(password);
    page->confirmationField()->setText(confirmation);
}

void attempt(RegisterScreen *page) {
    awaitRequest(page, &RegisterScreen::_register, &RegisterScreen::registerFinished);
}

// A username the demo account already has: the backend's text in the page's language.
void registrationRefused(ZelmoVpnApp &root) {
    RegisterScreen *page = registrationPage(root);
    const QString password = QStringLiteral("a-new-password");
    typeInto(page, QStringLiteral("Demo"), QStringLiteral("someone.new@zelmo.test"), password, password);
    attempt(page);
}

ForgotPasswordScreen *resetPage(ZelmoVpnApp &root, const QString &identifier) {
    LoginScreen *signIn = signInPage(root);
    signIn->identifierField()->setText(identifier);
    signIn->_forgotPassword();
    return opened<ForgotPasswordScreen>(root);
}

void run(ForgotPasswordScreen *page, QCoro::Task<void> (ForgotPasswordScreen::*request)()) {
    awaitRequest(page, request, &ForgotPasswordScreen::requestFinished);
}

// The password-reset scenes use an account of their own: a reset ends every session of its
// account, and the other scenes are made signed in as the demo user.
const QString kResetEmail = QStringLiteral("sara.rahimi@zelmo.test");

// Step enterCode for that account's address.
ForgotPasswordScreen *codeSent(ZelmoVpnApp &root) {
    BackendState &backend = screenService().backend();
    if (backend.findAccount(kResetEmail) == nullptr)
        backend.addAccount(kResetEmail, QStringLiteral("sara_rahimi"), QStringLiteral("sara-password"));
    ForgotPasswordScreen *page = resetPage(root, kResetEmail);
    run(page, &ForgotPasswordScreen::_sendCode);
    return page;
}

void passwordChanged(ZelmoVpnApp &root, bool ownConfirmation) {
    ForgotPasswordScreen *page = codeSent(root);
    page->codeField()->setText(screenService().backend().resetCode(kResetEmail).value_or(QString()));
    page->newPasswordField()->setText(QStringLiteral("sara-password"));
    if (!ownConfirmation) {
        // A backend that gives no message of its own: the page's confirmation.
        screenService().injectFault(QString::fromLatin1(ForgotPasswordScreen::kResetPasswordPath),
                                    Fault::withStatus(200, R"({"success":true,"data":null})"));
    }
    run(page, &ForgotPasswordScreen::_reset);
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
    {QStringLiteral("register"), [](ZelmoVpnApp &root) { registrationPage(root); }},
    {QStringLiteral("register-typed"),
     [](ZelmoVpnApp &root) {
         RegisterScreen *page = registrationPage(root);
         QApplication::setActiveWindow(&root);
         typeInto(page, QStringLiteral("sara_rahimi"), QStringLiteral("sara.rahimi@zelmo.test"),
                  QStringLiteral("a-new-password"), QStringLiteral("a-new-pass"));
         page->emailField()->input()->setFocus();
     }},
    {QStringLiteral("register-refused"), [](ZelmoVpnApp &root) { registrationRefused(root); }},
    {QStringLiteral("register-validation"),
     [](ZelmoVpnApp &root) {
         RegisterScreen *page = registrationPage(root);
         typeInto(page, QStringLiteral("sa"), QStringLiteral("sara@zelmo.test"), QStringLiteral("password"),
                  QStringLiteral("password"));
         attempt(page);
     }},
    {QStringLiteral("register-busy"),
     [](ZelmoVpnApp &root) {
         RegisterScreen *page = registrationPage(root);
         // The answer comes after the picture is taken, and it is a refusal (a taken username),
         // so no session of another account replaces the demo user's.
         screenService().injectFault(QString::fromLatin1(RegisterScreen::kRegisterPath), Fault::delay(3000));
         typeInto(page, QStringLiteral("demo"), QStringLiteral("someone.new@zelmo.test"),
                  QStringLiteral("a-new-password"), QStringLiteral("a-new-password"));
         detached::start(page->_register());
     }},
    {QStringLiteral("register-narrow"),
     [](ZelmoVpnApp &root) {
         root.resize(900, 720);
         registrationRefused(root);
     }},
    {QStringLiteral("reset-request"), [](ZelmoVpnApp &root) { resetPage(root, kResetEmail); }},
    {QStringLiteral("reset-request-invalid"),
     [](ZelmoVpnApp &root) {
         ForgotPasswordScreen *page = resetPage(root, QString());
         page->emailField()->setText(QStringLiteral("demo@zelmo"));
         run(page, &ForgotPasswordScreen::_sendCode);
     }},
    {QStringLiteral("reset-code"),
     [](ZelmoVpnApp &root) {
         ForgotPasswordScreen *page = codeSent(root);
         QApplication::setActiveWindow(&root);
         page->codeField()->setText(QStringLiteral("482913"));
         page->codeField()->input()->setFocus();
     }},
    {QStringLiteral("reset-code-refused"),
     [](ZelmoVpnApp &root) {
         ForgotPasswordScreen *page = codeSent(root);
         page->codeField()->setText(QStringLiteral("000000"));
         page->newPasswordField()->setText(QStringLiteral("a-new-password"));
         run(page, &ForgotPasswordScreen::_reset);
     }},
    {QStringLiteral("reset-code-invalid"),
     [](ZelmoVpnApp &root) {
         ForgotPasswordScreen *page = codeSent(root);
         page->codeField()->setText(QString::fromUtf16(u"۴۸۲۹۱۳"));
         page->newPasswordField()->setText(QStringLiteral("a-new-password"));
         run(page, &ForgotPasswordScreen::_reset);
     }},
    {QStringLiteral("reset-code-busy"),
     [](ZelmoVpnApp &root) {
         ForgotPasswordScreen *page = codeSent(root);
         page->codeField()->setText(QStringLiteral("482913"));
         page->newPasswordField()->setText(QStringLiteral("a-new-password"));
         screenService().injectFault(QString::fromLatin1(ForgotPasswordScreen::kResetPasswordPath),
                                     Fault::delay(3000));
         detached::start(page->_reset());
     }},
    {QStringLiteral("reset-done"), [](ZelmoVpnApp &root) { passwordChanged(root, false); }},
    {QStringLiteral("reset-done-backend-message"), [](ZelmoVpnApp &root) { passwordChanged(root, true); }},
    {QStringLiteral("reset-narrow"),
     [](ZelmoVpnApp &root) {
         root.resize(900, 720);
         codeSent(root);
     }},
}};

} // namespace
