#pragma once

#include "app/zelmo_vpn_app.h"
#include "core/api/api_client.h"
#include "core/device/device_id.h"
#include "core/storage/token_storage.h"
#include "features/app_pages.h"
#include "features/auth/auth_error_banner.h"
#include "features/auth/auth_footer_link.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/auth_page_header.h"
#include "features/auth/auth_password_field.h"
#include "features/auth/auth_primary_button.h"
#include "features/auth/auth_shell.h"
#include "features/auth/auth_text_button.h"
#include "features/auth/forgot_password_screen.h"
#include "features/auth/login_screen.h"
#include "features/auth/register_screen.h"
#include "local_service/local_service.h"
#include "support/app/fake_host.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/theme_scope.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/window_chrome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

// Every sign-in test starts on a machine without preferences or session, with the root view on
// its first page (the sign-in page) and the backend played by a local service in this process.
// The fake host offers no data-protection channel, so the session is kept in this process's
// memory, where TokenStorage reads it back.
class AuthPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(dataFolder()).removeRecursively();
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
        AppFonts::setActive(AppFonts::inter);
        DeviceId::resetCachesForTesting();
        DeviceId::setHostNameForTesting(QStringLiteral("Office Laptop"));
        service.start();
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    }

    void TearDown() override {
        root.reset();
        setWindowChromeActive(false);
        test::waitFor(TokenStorage::clear());
        DeviceId::setHostNameForTesting(std::nullopt);
        DeviceId::resetCachesForTesting();
        qunsetenv("ZELMO_TEST_CA_FILE");
        QDir(dataFolder()).removeRecursively();
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
        AppFonts::setActive(AppFonts::inter);
    }

    // The root view at the window's size, showing its first page.
    LoginScreen *startApp(QSize size = {1200, 720}) {
        root = std::make_unique<ZelmoVpnApp>();
        root->resize(size);
        root->show();
        EXPECT_TRUE(test::waitUntil([&] { return root->loaded(); }, 10000));
        return login();
    }

    LoginScreen *login() const { return qobject_cast<LoginScreen *>(root->navigator()->top()); }
    LocaleController *locale() const { return ThemeScope::localeOf(root.get()); }

    // Types into the two fields and presses the button; waits for the attempt to end.
    void signInWith(LoginScreen *page, const QString &identifier, const QString &password) {
        page->identifierField()->setText(identifier);
        page->passwordField()->setText(password);
        QSignalSpy finished(page, &LoginScreen::signInFinished);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    }

    // The backend's own words as a page shows them: isolated.
    static QString backendWords(const QString &text) { return QChar(0x2068) + text + QChar(0x2069); }

    // The message of the page's error banner; empty while the banner is hidden.
    template <typename Page> static QString errorShown(Page *page) {
        return page->header()->errorBanner()->isVisibleTo(page) ? page->errorMessage().value_or(QString())
                                                                : QString();
    }

    // Each shown control is drawn whole: no parent (a card too short for its form) cuts it off.
    static void expectWhole(const QList<QWidget *> &controls) {
        for (QWidget *control : controls) {
            if (!control->isVisible())
                continue;
            const QRect shown = control->visibleRegion().boundingRect();
            EXPECT_EQ(shown.size(), control->size())
                << control->objectName().toStdString() << " shows " << shown.width() << "x" << shown.height()
                << " of " << control->width() << "x" << control->height();
        }
    }

    // Ends the navigator's transition at once. It runs on the wall clock from its first tick,
    // which a long first frame of the incoming page on a loaded machine can hold back for seconds,
    // so it is stepped to its end by hand, as the fades are.
    void endTransition() const {
        auto *transition = root->navigator()->findChild<QVariantAnimation *>(
            QStringLiteral("app-navigator-transition"), Qt::FindDirectChildrenOnly);
        ASSERT_NE(transition, nullptr);
        if (transition->state() == QAbstractAnimation::Running)
            transition->setCurrentTime(transition->duration());
        EXPECT_FALSE(root->navigator()->animating());
    }

    // The page on top once the navigator's transition has ended.
    template <typename Page> Page *settledTop() const {
        endTransition();
        return qobject_cast<Page *>(root->navigator()->top());
    }

    // The sign-in page's "Sign up" link, as a user presses it.
    RegisterScreen *openRegistration() {
        QTest::mouseClick(login()->footer()->link(), Qt::LeftButton);
        return settledTop<RegisterScreen>();
    }

    // "Forgot password?" with the identifier field holding the given text.
    ForgotPasswordScreen *openPasswordReset(const QString &identifier = QString()) {
        login()->identifierField()->setText(identifier);
        QTest::mouseClick(login()->forgotPasswordButton(), Qt::LeftButton);
        return settledTop<ForgotPasswordScreen>();
    }

    static QString dataFolder() { return qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN"); }
    static QByteArray preferences() {
        QFile file(dataFolder() + QStringLiteral("/prefs.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writePreferences(const QByteArray &json) {
        QDir().mkpath(dataFolder());
        QFile file(dataFolder() + QStringLiteral("/prefs.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

    LocalService service;
    FakeHost host;
    std::unique_ptr<ZelmoVpnApp> root;
};
