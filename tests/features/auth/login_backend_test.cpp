/*
 * Drives the sign-in page with typed text, clicks and key presses against a local test service,
 * then checks the request bodies, the page's message and busy state, and what the token store or
 * the preferences hold. The tests share the fixture's service, window root and data folder, so a
 * test that makes several attempts resets these itself. Accounts and faults are put in place
 * before the attempt that meets them, and recorded requests are cleared between attempts where a
 * count or a first entry is checked.
 */
#include "auth_test_fixture.h"

#include "core/api/user_api.h"
#include "core/common/json.h"
#include "features/auth/auth_check_box.h"
#include "support/daily_log.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_error_texts.h"
#include "ui/l10n/gen/login_texts.h"

#include <functional>

namespace {

const QString kLogin = QStringLiteral("/api/auth/login");

class LoginBackend : public AuthPageTest {
protected:
    // The body the page must send: identifier and password, then the device payload in its order.
    static QByteArray expectedBody(const QString &identifier, const QString &password) {
        // The result is compared as compact bytes, not as parsed JSON, so an extra key, a missing
        // key or different spacing fails the test as well.
        Json body = Json::object();
        body["identifier"] = json::toStd(identifier);
        body["password"] = json::toStd(password);
        const Json device = test::waitFor(DeviceId::apiPayload());
        // The payload is held in a named variable because items() only refers to it. Assignment by
        // key overwrites, so the credentials stay as set only while the device payload has no key
        // of the same name.
        for (const auto &[key, value] : device.items())
            body[key] = value;
        return json::compact(body).toUtf8();
    }

    void answerLogin(int status, const QByteArray &body) {
        service.addRoute("POST", kLogin, [status, body](const LocalRequest &) {
            return LocalResponse::raw(status, body, "application/json");
        });
    }

    // Resolves the text through the same localization lookup for the language asked for, so
    // expectations follow the generated texts instead of repeating their wording.
    QString pick(const L10nText &text, const QString &language) const {
        return lookupAppLocalizations(language).pick(text);
    }
};

} // namespace

// Both cases belong to the same demo account: the typed name is trimmed before sending, so "  demo
// \t" goes out as "demo", and either way the profile fetched afterwards has the username "demo".
TEST_F(LoginBackend, SignsInByEmailOrUsernameAndOpensTheHome) {
    struct Case {
        const char *name;
        QString typed;
        QString sent;
    };
    const QList<Case> cases{
        {"e-mail", QStringLiteral("demo@zelmo.test"), QStringLiteral("demo@zelmo.test")},
        {"username with spaces around", QStringLiteral("  demo \t"), QStringLiteral("demo")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginScreen *page = startApp();
        ASSERT_NE(page, nullptr);
        const QString password = service.backend().options().demoPassword;
        signInWith(page, c.typed, password);

        // Exactly one request is expected per pass, which holds in the second pass because the
        // first one ends by clearing the recorded requests.
        const QList<LocalRequest> requests = service.requestsTo(kLogin);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().body, expectedBody(c.sent, password));
        EXPECT_EQ(requests.first().header("authorization"), QByteArray()) << "sign-in is not authorised";

        // The sign-in page is gone from the stack; home alone remains.
        ASSERT_EQ(root->navigator()->pages().size(), 1);
        EXPECT_EQ(root->navigator()->top()->objectName(), "home");
        // The stored session is the one the backend issued: it opens the user's own profile.
        EXPECT_TRUE(test::waitFor(TokenStorage::getRefreshToken()).has_value());
        EXPECT_EQ(test::waitFor(UserApi::fetchMe()).username, QStringLiteral("demo"));

        // The window goes first, then its session, so that the next pass begins at the sign-in
        // page with no tokens left from this one.
        root.reset();
        test::waitFor(TokenStorage::clear());
        service.clearRequests();
    }
}

// The identifier is trimmed but the password is not. The account's password has a space at both
// ends, so a trimmed "pass word" would differ in the body and be refused.
TEST_F(LoginBackend, ThePasswordIsSentAsTyped) {
    service.backend().addAccount(QStringLiteral("space@zelmo.test"), QStringLiteral("spacey"),
                                 QStringLiteral(" pass word "));
    LoginScreen *page = startApp();
    signInWith(page, QStringLiteral("spacey"), QStringLiteral(" pass word "));
    // value(0) gives a default request when none was recorded, so a missing request shows up as a
    // failed comparison rather than an out-of-range access.
    EXPECT_EQ(service.requestsTo(kLogin).value(0).body,
              expectedBody(QStringLiteral("spacey"), QStringLiteral(" pass word ")));
    EXPECT_EQ(root->navigator()->top()->objectName(), "home");

    // One space is a password too: it goes to the backend unchanged, which refuses it.
    root.reset();
    // The first attempt succeeded and stored a session. It is removed so the app starts signed
    // out, and the requests are cleared so that value(0) below is the second attempt.
    test::waitFor(TokenStorage::clear());
    service.clearRequests();
    page = startApp();
    signInWith(page, QStringLiteral("spacey"), QStringLiteral(" "));
    EXPECT_EQ(service.requestsTo(kLogin).value(0).body,
              expectedBody(QStringLiteral("spacey"), QStringLiteral(" ")));
    // Seeing the backend's refusal here also proves that the page did not count " " as empty; that
    // would have given the local message about unfilled fields and no request.
    EXPECT_EQ(errorShown(page), pick(kInvalidCredentials, QStringLiteral("en")));
}

// An identifier of spaces alone counts as empty, because it is trimmed before the check. The
// password is empty only when it has no characters.
TEST_F(LoginBackend, EmptyFieldsAreRefusedWithoutARequest) {
    const QList<std::pair<QString, QString>> cases{
        {QString(), QString()},
        {QStringLiteral("   "), QStringLiteral("password")},
        {QStringLiteral("demo"), QString()},
    };
    // One page serves the three attempts, so a refusal must leave it usable and not busy for the
    // next.
    LoginScreen *page = startApp();
    for (const auto &[identifier, password] : cases) {
        signInWith(page, identifier, password);
        EXPECT_EQ(errorShown(page), QStringLiteral("Please fill all fields"));
        EXPECT_FALSE(page->busy());
    }
    // Nothing clears the requests between the cases, so this zero covers the three attempts
    // together.
    EXPECT_EQ(service.requestCount(kLogin), 0);
    EXPECT_EQ(login(), page);
}

// Runs 11 cases in two languages, 22 fresh starts in all. Cases with status 0 reach the backend's
// own account checks; the others replace its reply with a fixed status and body.
TEST_F(LoginBackend, BackendErrorsInBothLanguages) {
    struct Case {
        const char *name;
        int faultStatus; // 0: the backend answers as it does
        QByteArray faultBody;
        QString identifier;
        QString password;
        // Not compared when unchanged is set.
        L10nText expected;
        QString unchanged; // set: the server's message itself is shown
    };
    BackendState &backend = service.backend();
    backend
        .addAccount(QStringLiteral("off@zelmo.test"), QStringLiteral("off"), QStringLiteral("password-off"))
        .isActive = false;
    // One device recorded under a different id is enough for this account to refuse the device the
    // test runs on.
    BackendAccount &full = backend.addAccount(QStringLiteral("full@zelmo.test"), QStringLiteral("full"),
                                              QStringLiteral("password-full"));
    backend.recordDevice(full, Json{{"deviceId", "zelmo-another-device"}});

    const QString demo = QStringLiteral("demo");
    const QString demoPassword = backend.options().demoPassword;
    // A known message decides the text whatever its letter case or status: 503 with "No active
    // free plan" gives kRegistrationUnavailable, while 503 with an unknown message gives
    // kConnectionFailed. An unknown message below 500, such as the 422, is shown itself. A 200
    // reply without both tokens counts as a failed connection.
    const QList<Case> cases{
        {"wrong password", 0, {}, demo, QStringLiteral("not-the-password"), kInvalidCredentials, {}},
        {"unknown user", 0, {}, QStringLiteral("nobody@zelmo.test"), demoPassword, kInvalidCredentials, {}},
        {"disabled account",
         0,
         {},
         QStringLiteral("off"),
         QStringLiteral("password-off"),
         kAccountDisabled,
         {}},
        {"device limit",
         0,
         {},
         QStringLiteral("full"),
         QStringLiteral("password-full"),
         kDeviceLimitReached,
         {}},
        {"e-mail already registered",
         409,
         R"({"success":false,"message":"EMAIL is ALREADY registered"})",
         demo,
         demoPassword,
         kEmailAlreadyRegistered,
         {}},
        {"username already taken",
         409,
         R"({"success":false,"message":"Username already taken"})",
         demo,
         demoPassword,
         kUsernameAlreadyTaken,
         {}},
        {"no free plan",
         503,
         R"({"success":false,"message":"No active free plan"})",
         demo,
         demoPassword,
         kRegistrationUnavailable,
         {}},
        {"server failure",
         503,
         R"({"success":false,"message":"Upstream unavailable"})",
         demo,
         demoPassword,
         kConnectionFailed,
         {}},
        {"other refusal", 422, R"({"success":false,"message":"Identifier looks odd"})", demo, demoPassword,
         kConnectionFailed, QStringLiteral("Identifier looks odd")},
        {"no tokens in the reply",
         200,
         R"({"success":true,"data":{"accessToken":"only-one"}})",
         demo,
         demoPassword,
         kConnectionFailed,
         {}},
        {"data not an object",
         200,
         R"({"success":true,"data":"tokens"})",
         demo,
         demoPassword,
         kConnectionFailed,
         {}},
    };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + language.toStdString());
            service.clearRequests();
            // The fault is set before the page sends anything, and the count of 1 below shows that
            // a failed reply, even a 503, is not retried.
            if (c.faultStatus != 0)
                service.injectFault(kLogin, Fault::withStatus(c.faultStatus, c.faultBody));
            LoginScreen *page = startApp();
            ASSERT_NE(page, nullptr);
            // The language changes after the start and before the attempt, so the message is
            // produced in the language under test.
            test::waitFor(locale()->setLocale(language));
            signInWith(page, c.identifier, c.password);
            EXPECT_EQ(service.requestCount(kLogin), 1);
            EXPECT_EQ(errorShown(page),
                      c.unchanged.isEmpty() ? pick(c.expected, language) : backendWords(c.unchanged));
            // Persian texts run right to left; a server's own English message does not.
            EXPECT_EQ(page->header()->errorBanner()->rightToLeft(),
                      language == QLatin1String("fa") && c.unchanged.isEmpty());
            EXPECT_EQ(login(), page) << "the page stays";
            EXPECT_FALSE(page->busy());
            EXPECT_FALSE(page->signInButton()->busy());
            // The reply holding just an access token must not leave half a session behind, so
            // nothing may be stored here.
            EXPECT_FALSE(test::waitFor(TokenStorage::getAccessToken()).has_value());
            // The window is destroyed before its folder is removed. The folder holds the
            // preferences, so this keeps one pass's settings out of the next.
            root.reset();
            QDir(dataFolder()).removeRecursively();
        }
    }
}

TEST_F(LoginBackend, WithoutTheServiceTheTransportMessageIsShown) {
    LoginScreen *page = startApp();
    // The page is already open when the service stops, so the sign-in request is what fails.
    service.stop();
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        test::waitFor(locale()->setLocale(language));
        signInWith(page, QStringLiteral("demo"), QStringLiteral("zelmo-demo-pass"));
        // Status 0 is below 500: the transport's own text, as it came.
        EXPECT_EQ(
            errorShown(page),
            QStringLiteral("No connection to Zelmo VPN. Check your internet connection and try again."));
        EXPECT_FALSE(page->busy());
    }
}

// The credentials are wrong on purpose: the test needs the attempt to end, not to succeed, and the
// page stays open for the presses.
TEST_F(LoginBackend, ABusyPageSendsOneRequest) {
    LoginScreen *page = startApp();
    // The presses below come before the event loop runs again, so the first request is still
    // under way for all of them.
    page->identifierField()->setText(QStringLiteral("demo"));
    page->passwordField()->setText(QStringLiteral("whatever"));
    // Attached before the first press so that no end of an attempt can be missed.
    QSignalSpy finished(page, &LoginScreen::signInFinished);
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(page->signInButton()->busy());
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    // Return and Enter are different Qt keys, the main one and the keypad one, and both have to be
    // ignored while the page is busy.
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Enter);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    // A second attempt would end a little after the first, so the counts are read after a short
    // extra run of the event loop.
    test::runFor(100);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(service.requestCount(kLogin), 1);
}

TEST_F(LoginBackend, EnterInThePasswordFieldSignsInAndInTheIdentifierDoesNot) {
    LoginScreen *page = startApp();
    page->identifierField()->setText(QStringLiteral("demo"));
    page->passwordField()->setText(service.backend().options().demoPassword);
    QTest::keyClick(page->identifierField()->input(), Qt::Key_Return);
    // A request wrongly started by the key needs time to reach the service; a count read at once
    // would be zero either way.
    test::runFor(200);
    EXPECT_EQ(service.requestCount(kLogin), 0);
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return root->navigator()->top()->objectName() == "home"; }, 15000));
    EXPECT_EQ(service.requestCount(kLogin), 1);
}

TEST_F(LoginBackend, RememberMeKeepsTheIdentifierAcrossARestartOfThePage) {
    const QString password = service.backend().options().demoPassword;
    LoginScreen *page = startApp();
    EXPECT_TRUE(page->remember()) << "on by default";
    signInWith(page, QStringLiteral("  demo@zelmo.test  "), password);
    // The identifier is stored trimmed, as it was sent, without the spaces typed around it.
    EXPECT_TRUE(preferences().contains(R"("rememberedEmail":"demo@zelmo.test")"))
        << preferences().toStdString();

    // Signed out: a new sign-in page fills the identifier and ticks the box.
    root->navigator()->replace(createLoginPage(locale()));
    page = login();
    ASSERT_NE(page, nullptr);
    // The page is created first and the remembered identifier arrives later, so the test waits for
    // the text instead of reading it at once.
    ASSERT_TRUE(test::waitUntil([&] { return !page->identifierField()->text().isEmpty(); }, 5000));
    EXPECT_EQ(page->identifierField()->text(), QStringLiteral("demo@zelmo.test"));
    EXPECT_TRUE(page->rememberBox()->isChecked());

    // Off: the next sign-in removes the remembered identifier, and the page after it starts empty.
    QTest::mouseClick(page->rememberBox(), Qt::LeftButton);
    EXPECT_FALSE(page->remember());
    signInWith(page, QStringLiteral("demo"), password);
    EXPECT_EQ(root->navigator()->top()->objectName(), "home");
    EXPECT_FALSE(preferences().contains("rememberedEmail")) << preferences().toStdString();
    root->navigator()->replace(createLoginPage(locale()));
    page = login();
    // The field would be filled some time after the page appears, so an immediate check would pass
    // even if the identifier were still stored.
    test::runFor(300);
    EXPECT_EQ(page->identifierField()->text(), QString());
}

// Storing the identifier is secondary: when it fails, the session is still saved, home still
// opens, and the failure goes to the daily log.
TEST_F(LoginBackend, AFailedWriteOfTheRememberedIdentifierStillSignsIn) {
    // Emptied first so that the line found at the end comes from this test.
    daily_log::clear();
    LoginScreen *page = startApp();
    // A folder where the preferences file should be: it can be neither read nor replaced.
    QDir().mkpath(dataFolder() + QStringLiteral("/prefs.json/blocked"));
    signInWith(page, QStringLiteral("demo"), service.backend().options().demoPassword);
    EXPECT_EQ(root->navigator()->top()->objectName(), "home");
    EXPECT_TRUE(test::waitFor(TokenStorage::getAccessToken()).has_value());
    // The log line may come after home has opened, so it is waited for rather than read once.
    EXPECT_TRUE(test::waitUntil(
        [] {
            return !daily_log::lines().filter(QStringLiteral("Remembered sign-in name not stored")).isEmpty();
        },
        10000));
}
