/*
 * Drives the registration page, opened from the sign-in page, against a local test service. An
 * attempt passes the page's own checks in a fixed order, then goes to the backend, and ends either
 * at home with a stored session or on the same page with a message. The tests cover these outcomes
 * in English and Persian, along with leaving the page in mid-request, the eye buttons, the texts
 * and the fit of the form. Service, window root and data folder come from the fixture, so loops
 * that restart the app destroy the window before the next start.
 */
#include "auth_test_fixture.h"

#include "core/api/user_api.h"
#include "core/common/json.h"
#include "features/auth/auth_text_label.h"
#include "features/auth/auth_visibility_button.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_error_texts.h"
#include "ui/l10n/gen/auth_form_texts.h"
#include "ui/l10n/gen/login_texts.h"
#include "ui/l10n/gen/register_texts.h"

#include <QPointer>

namespace {

const QString kRegister = QStringLiteral("/api/auth/register");

// Adds the steps the registration tests share: filling the form, submitting it, and building the
// body and texts to expect. The helpers are static and work on the page passed in, so that page
// must still be open.
class RegisterScreenTest : public AuthPageTest {
protected:
    // Holds the four fields exactly as typed, before any trimming or change of case. The order
    // matters, since the tests fill it by position; {} stands for a form left empty.
    struct Entries {
        QString username;
        QString email;
        QString password;
        QString confirmation;
    };

    // Fills the form without submitting it, for tests that press a key or the button themselves
    // and look at the page while the request is under way.
    static void type(RegisterScreen *page, const Entries &entries) {
        page->usernameField()->setText(entries.username);
        page->emailField()->setText(entries.email);
        page->passwordField()->setText(entries.password);
        page->confirmationField()->setText(entries.confirmation);
    }

    // Types the entries, presses "Sign up" and waits for the attempt to end.
    static void registerWith(RegisterScreen *page, const Entries &entries) {
        type(page, entries);
        // Attached before the click, because an attempt refused by the page's own checks sends
        // nothing and may end during the click itself.
        QSignalSpy finished(page, &RegisterScreen::registerFinished);
        QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
        // A fatal assertion returns from this helper alone, so after a timeout the calling test
        // goes on and its own checks fail too.
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    }

    // The body the page must send: its three fields, then the device payload in its order.
    static QByteArray expectedBody(const QString &username, const QString &email, const QString &password) {
        // The confirmation is left out, as it is compared on the page and not sent. The comparison
        // is on compact bytes, so a confirmation added to the body would fail it.
        Json body = Json::object();
        body["username"] = json::toStd(username);
        body["email"] = json::toStd(email);
        body["password"] = json::toStd(password);
        const Json device = test::waitFor(DeviceId::apiPayload());
        for (const auto &[key, value] : device.items())
            body[key] = value;
        return json::compact(body).toUtf8();
    }

    static QString pick(const L10nText &text, const QString &language) {
        return lookupAppLocalizations(language).pick(text);
    }
};

} // namespace

TEST_F(RegisterScreenTest, ANewAccountIsSignedInAndHomeCoversTheSignInPage) {
    LoginScreen *signIn = startApp();
    ASSERT_NE(signIn, nullptr);
    // QPointer turns null when the page is destroyed, which lets the test see its removal later
    // without touching a dead object.
    QPointer<RegisterScreen> page = openRegistration();
    ASSERT_NE(page, nullptr);
    // Capitals and spaces around the username; the password exactly 8 characters, with a space.
    registerWith(page, {QStringLiteral("  New_User7 "), QStringLiteral(" new.user@zelmo.test "),
                        QStringLiteral("pass 123"), QStringLiteral("pass 123")});

    const QList<LocalRequest> requests = service.requestsTo(kRegister);
    ASSERT_EQ(requests.size(), 1);
    // The username is trimmed and put in lower case, "  New_User7 " to "new_user7", and the e-mail
    // is trimmed. The password keeps its inner space, and its 8 characters are just enough to pass
    // the length check.
    EXPECT_EQ(requests.first().body,
              expectedBody(QStringLiteral("new_user7"), QStringLiteral("new.user@zelmo.test"),
                           QStringLiteral("pass 123")));
    EXPECT_EQ(requests.first().header("authorization"), QByteArray()) << "registration is not authorised";

    // Only the registration route was replaced: the sign-in page it came from lies beneath home.
    const QList<QWidget *> pages = root->navigator()->pages();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.first(), signIn);
    EXPECT_EQ(root->navigator()->top()->objectName(), "home");
    // Home can be on top before the old page is destroyed, so its end is waited for and not
    // expected at once.
    EXPECT_TRUE(test::waitUntil([&] { return page.isNull(); }, 3000)) << "the registration page is gone";

    // The stored session is the new account's own.
    EXPECT_TRUE(test::waitFor(TokenStorage::getRefreshToken()).has_value());
    // Asks the backend with the stored session, which proves that the tokens belong to the new
    // account and not to the demo one.
    EXPECT_EQ(test::waitFor(UserApi::fetchMe()).username, QStringLiteral("new_user7"));
    ASSERT_NE(service.backend().findAccount(QStringLiteral("new.user@zelmo.test")), nullptr);
    EXPECT_FALSE(preferences().contains("rememberedEmail")) << "registration remembers no identifier";
}

// The checks go: empty fields, e-mail, username, mismatch, length. The first one that fails gives
// the message, so several cases break later rules too and show that these stay silent.
TEST_F(RegisterScreenTest, TheChecksRunInTheirOrderAndSendNothing) {
    const QString good = QStringLiteral("goodpass");
    const QString email = QStringLiteral("someone@zelmo.test");
    const QString user = QStringLiteral("someone");
    struct Case {
        const char *name;
        Entries entries;
        L10nText expected;
    };
    // The cases sit on the limits. A username of 2 or 25 characters is refused, while 3 and 24
    // pass and reach the mismatch check. With "abc", "a" and "b" the passwords are both unequal
    // and too short, and the mismatch is reported. "SOME_ONE_1" passes with its capitals, so its
    // two equal passwords of 7 characters are what stops it.
    const QList<Case> cases{
        {"all empty", {}, kFillAllFields},
        {"username empty, everything else wrong too",
         {QString(), QStringLiteral("bad"), QStringLiteral("short"), QStringLiteral("other")},
         kFillAllFields},
        {"username of spaces only", {QStringLiteral("   "), email, good, good}, kFillAllFields},
        {"e-mail of spaces only", {user, QStringLiteral("  "), good, good}, kFillAllFields},
        {"no confirmation", {user, email, good, QString()}, kFillAllFields},
        {"no password", {user, email, QString(), good}, kFillAllFields},
        {"e-mail without a dot, bad username, mismatch",
         {QStringLiteral("a"), QStringLiteral("someone@zelmo"), good, QStringLiteral("x")},
         kInvalidEmail},
        {"e-mail without an at sign",
         {user, QStringLiteral("someone.zelmo.test"), good, good},
         kInvalidEmail},
        {"username of 2, mismatch and short",
         {QStringLiteral("ab"), email, QStringLiteral("a"), QStringLiteral("b")},
         kInvalidUsername},
        {"username of 25", {QString(25, QLatin1Char('a')), email, good, good}, kInvalidUsername},
        {"username with a hyphen", {QStringLiteral("some-one"), email, good, good}, kInvalidUsername},
        {"username with a space inside", {QStringLiteral("some one"), email, good, good}, kInvalidUsername},
        {"username with a non-ASCII letter",
         {QStringLiteral("caf\u00e9"), email, good, good},
         kInvalidUsername},
        {"username in Persian", {QString::fromUtf16(u"کاربر"), email, good, good}, kInvalidUsername},
        {"username of 3, mismatch and short",
         {QStringLiteral("abc"), email, QStringLiteral("a"), QStringLiteral("b")},
         kPasswordMismatch},
        {"username of 24, differ by a trailing space",
         {QString(24, QLatin1Char('z')), email, good, good + QLatin1Char(' ')},
         kPasswordMismatch},
        {"equal but 7 characters",
         {QStringLiteral("SOME_ONE_1"), email, QStringLiteral("1234567"), QStringLiteral("1234567")},
         kPasswordTooShort},
    };
    // One page takes the 17 cases in both languages, 34 attempts in a row, so a refusal has to
    // leave it ready for the next.
    startApp();
    RegisterScreen *page = openRegistration();
    ASSERT_NE(page, nullptr);
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        test::waitFor(locale()->setLocale(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + language.toStdString());
            registerWith(page, c.entries);
            EXPECT_EQ(errorShown(page), pick(c.expected, language));
            EXPECT_FALSE(page->busy());
        }
    }
    // The requests are not cleared in the loops, so this covers the 34 attempts at once.
    EXPECT_EQ(service.requestCount(kRegister), 0);
    EXPECT_EQ(root->navigator()->top(), page);
}

// Entries here pass the page's own checks, so the refusal comes from the service: from the backend
// itself when the status is 0, otherwise from the injected reply.
TEST_F(RegisterScreenTest, BackendRefusalsInBothLanguages) {
    struct Case {
        const char *name;
        int faultStatus; // 0: the backend answers as it does
        QByteArray faultBody;
        Entries entries;
        L10nText expected;
        QString unchanged; // set: the server's message itself is shown
    };
    const QString password = QStringLiteral("a-new-password");
    const QList<Case> cases{
        {"e-mail taken, in another letter case",
         0,
         {},
         {QStringLiteral("fresh_name"), QStringLiteral("DEMO@zelmo.test"), password, password},
         kEmailAlreadyRegistered,
         {}},
        {"username taken, typed with capitals",
         0,
         {},
         {QStringLiteral("Demo"), QStringLiteral("fresh@zelmo.test"), password, password},
         kUsernameAlreadyTaken,
         {}},
        {"the backend's own address check",
         0,
         {},
         {QStringLiteral("fresh_name"), QStringLiteral("fresh@zelmo."), password, password},
         kConnectionFailed,
         QStringLiteral("Invalid email address")},
        {"no free plan",
         503,
         R"({"success":false,"message":"No active free plan"})",
         {QStringLiteral("fresh_name"), QStringLiteral("fresh@zelmo.test"), password, password},
         kRegistrationUnavailable,
         {}},
        {"server failure",
         500,
         R"({"success":false,"message":"Database unavailable"})",
         {QStringLiteral("fresh_name"), QStringLiteral("fresh@zelmo.test"), password, password},
         kConnectionFailed,
         {}},
        {"no tokens in the reply",
         201,
         R"({"success":true,"data":{"refreshToken":"only-one"}})",
         {QStringLiteral("fresh_name"), QStringLiteral("fresh@zelmo.test"), password, password},
         kConnectionFailed,
         {}},
    };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + language.toStdString());
            // Cleared in each pass so that the count of 1 below refers to this attempt; it also
            // shows that a failed registration is not sent again.
            service.clearRequests();
            if (c.faultStatus != 0)
                service.injectFault(kRegister, Fault::withStatus(c.faultStatus, c.faultBody));
            startApp();
            // The language is set before the registration page opens, so the page is built in it.
            test::waitFor(locale()->setLocale(language));
            RegisterScreen *page = openRegistration();
            ASSERT_NE(page, nullptr);
            registerWith(page, c.entries);
            EXPECT_EQ(service.requestCount(kRegister), 1);
            EXPECT_EQ(errorShown(page),
                      c.unchanged.isEmpty() ? pick(c.expected, language) : backendWords(c.unchanged));
            // The banner follows the language of its text: a translated message runs right to left
            // in Persian, and the backend's English words stay left to right.
            EXPECT_EQ(page->header()->errorBanner()->rightToLeft(),
                      language == QLatin1String("fa") && c.unchanged.isEmpty());
            EXPECT_EQ(root->navigator()->top(), page) << "the page stays";
            // The field keeps the text as typed, for example "Demo", even though the request
            // carried "demo".
            EXPECT_EQ(page->usernameField()->text(), c.entries.username) << "the entries stay";
            EXPECT_FALSE(page->busy());
            EXPECT_FALSE(page->signUpButton()->busy());
            // Neither a refusal nor a reply with one token may leave a stored session.
            EXPECT_FALSE(test::waitFor(TokenStorage::getAccessToken()).has_value());
            // The window is destroyed before its data folder is removed, so the next pass starts
            // without this one's language setting.
            root.reset();
            QDir(dataFolder()).removeRecursively();
        }
    }
    // Five of the six cases use this name in both languages, and none of them may leave an account
    // behind.
    EXPECT_EQ(service.backend().findAccount(QStringLiteral("fresh_name")), nullptr);
}

TEST_F(RegisterScreenTest, WithoutTheServiceTheTransportMessageIsShown) {
    startApp();
    RegisterScreen *page = openRegistration();
    // Stopped once the page is open, and the entries are valid, so the attempt gets past the
    // page's checks and fails at the connection.
    service.stop();
    registerWith(page, {QStringLiteral("someone"), QStringLiteral("someone@zelmo.test"),
                        QStringLiteral("password"), QStringLiteral("password")});
    EXPECT_EQ(errorShown(page),
              QStringLiteral("No connection to Zelmo VPN. Check your internet connection and try again."));
    EXPECT_FALSE(page->busy());
}

TEST_F(RegisterScreenTest, EnterInTheConfirmationRegistersOnceAndElsewhereNot) {
    startApp();
    RegisterScreen *page = openRegistration();
    type(page, {QStringLiteral("twice"), QStringLiteral("twice@zelmo.test"), QStringLiteral("password"),
                QStringLiteral("password")});
    // Return in the first three fields must not submit, even though the form is complete and would
    // be accepted.
    for (AuthInputField *field :
         QList<AuthInputField *>{page->usernameField(), page->emailField(), page->passwordField()})
        QTest::keyClick(field->input(), Qt::Key_Return);
    // Gives a wrongly started request time to reach the service; without the wait the zero below
    // would prove little.
    test::runFor(200);
    EXPECT_EQ(service.requestCount(kRegister), 0);

    QSignalSpy finished(page, &RegisterScreen::registerFinished);
    // The second Enter and the press come before the event loop runs again, while the first
    // request is under way.
    QTest::keyClick(page->confirmationField()->input(), Qt::Key_Return);
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(page->signUpButton()->busy());
    QTest::keyClick(page->confirmationField()->input(), Qt::Key_Enter);
    QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    // Leaves time for a second attempt to end, so that the counts of 1 mean the later presses were
    // dropped and not just still under way.
    test::runFor(100);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(service.requestCount(kRegister), 1);
    EXPECT_EQ(root->navigator()->top()->objectName(), "home");
}

// Leaving the page gives up its attempt: a reply that arrives later must not open home over the
// sign-in page.
TEST_F(RegisterScreenTest, AReplyAfterThePageClosedChangesNothing) {
    LoginScreen *signIn = startApp();
    RegisterScreen *page = openRegistration();
    // The reply is held back for 600 ms, which leaves time to go back to the sign-in page before
    // it comes.
    service.injectFault(kRegister, Fault::delay(600));
    type(page, {QStringLiteral("late_one"), QStringLiteral("late@zelmo.test"), QStringLiteral("password"),
                QStringLiteral("password")});
    QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
    ASSERT_TRUE(page->busy());
    QTest::mouseClick(page->footer()->link(), Qt::LeftButton);
    ASSERT_EQ(settledTop<LoginScreen>(), signIn);
    // The request must really have reached the service, otherwise the unchanged pages below would
    // prove nothing. The registration page is not used from here on, as it may be gone.
    ASSERT_TRUE(test::waitUntil([&] { return service.requestCount(kRegister) == 1; }, 5000));
    // Runs well past the 600 ms delay, so the late reply has had time to arrive before the pages
    // are checked.
    test::runFor(1500);
    // The account exists on the backend, but this window did not move on without the user.
    EXPECT_EQ(root->navigator()->pages(), QList<QWidget *>{signIn});
}

TEST_F(RegisterScreenTest, BackToSignInReturnsWithTheSignInTransition) {
    LoginScreen *signIn = startApp();
    // Typed before leaving, so that finding it again later shows the sign-in page was kept beneath
    // and not built anew.
    signIn->identifierField()->setText(QStringLiteral("kept@zelmo.test"));
    RegisterScreen *page = openRegistration();
    ASSERT_NE(page, nullptr);
    type(page, {QStringLiteral("draft"), QStringLiteral("draft@zelmo.test"), QString(), QString()});
    QTest::mouseClick(page->footer()->link(), Qt::LeftButton);
    // Checked straight after the click, while the transition still runs; the next line waits for
    // it to settle.
    EXPECT_TRUE(root->navigator()->animating()) << "both pages move";
    EXPECT_EQ(settledTop<LoginScreen>(), signIn);
    // The sign-in page takes part in the transition, so it has to end exactly at its origin and
    // not a little to the side.
    EXPECT_EQ(signIn->pos(), QPoint(0, 0));
    EXPECT_EQ(signIn->identifierField()->text(), QStringLiteral("kept@zelmo.test"));
    EXPECT_EQ(root->navigator()->pages().size(), 1);

    // Opened again, the page starts empty: the entries were discarded.
    page = openRegistration();
    EXPECT_EQ(page->usernameField()->text(), QString());
    EXPECT_EQ(page->emailField()->text(), QString());
}

// The page stays open while the language changes, so its texts and their direction must be updated
// in place.
TEST_F(RegisterScreenTest, TextsAndRunsInBothLanguages) {
    startApp();
    RegisterScreen *page = openRegistration();
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        SCOPED_TRACE(language.toStdString());
        test::waitFor(locale()->setLocale(language));
        // The order must match the list of expected texts below, since the two lists are compared
        // position by position.
        const QStringList shown{page->header()->heading()->text(),
                                page->header()->subtitle()->text(),
                                page->usernameField()->input()->placeholderText(),
                                page->usernameRule()->text(),
                                page->emailField()->input()->placeholderText(),
                                page->passwordField()->input()->placeholderText(),
                                page->passwordVisibility()->toolTip(),
                                page->confirmationField()->input()->placeholderText(),
                                page->confirmationVisibility()->toolTip(),
                                page->signUpButton()->label(),
                                page->footer()->question()->text(),
                                page->footer()->link()->label()};
        QStringList expected;
        // The two password hints appear twice in a row because each serves both as the field's
        // placeholder and as the tooltip of its eye button.
        for (const L10nText &text : {kRegisterHeading, kRegisterSubtitle, kUsernameHint, kUsernameRule,
                                     kEmailHint, kPasswordHint, kPasswordHint, kConfirmPasswordHint,
                                     kConfirmPasswordHint, kSignUp, kHaveAccountQuestion, kBackToSignIn})
            expected << pick(text, language);
        EXPECT_EQ(shown, expected);
        const bool rtl = language == QLatin1String("fa");
        const QList<bool> runs{
            page->header()->heading()->rightToLeft(), page->header()->subtitle()->rightToLeft(),
            page->usernameRule()->rightToLeft(),      page->usernameField()->rightToLeft(),
            page->emailField()->rightToLeft(),        page->passwordField()->rightToLeft(),
            page->confirmationField()->rightToLeft()};
        // Round brackets build a list of the same length filled with one value. In Persian this
        // expects seven times true, in English seven times false.
        EXPECT_EQ(runs, QList<bool>(runs.size(), rtl));
        // Text direction and layout direction are separate: Persian turns the direction of the
        // texts, but the widgets keep their places.
        EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight) << "the layout does not mirror";
        EXPECT_EQ(page->header()->heading()->objectName(), QStringLiteral("auth-register-heading"));
        EXPECT_EQ(page->header()->subtitle()->objectName(), QStringLiteral("auth-register-subtitle"));
    }
    // The en dash of the rule, in both English texts.
    EXPECT_TRUE(pick(kUsernameRule, QStringLiteral("en")).startsWith(QStringLiteral("3\u201324 ")));
    EXPECT_TRUE(pick(kInvalidUsername, QStringLiteral("en")).contains(QStringLiteral("3\u201324 ")));
}

// The two buttons must not share state. The password is shown, then the confirmation, then the
// password is hidden again, so the test ends with the flags unequal and would notice if they were
// swapped.
TEST_F(RegisterScreenTest, EachEyeButtonShowsItsOwnField) {
    startApp();
    RegisterScreen *page = openRegistration();
    EXPECT_TRUE(page->passwordField()->obscure());
    EXPECT_TRUE(page->confirmationField()->obscure());
    QTest::mouseClick(page->passwordVisibility(), Qt::LeftButton);
    EXPECT_FALSE(page->passwordField()->obscure());
    EXPECT_TRUE(page->confirmationField()->obscure());
    // The icon tells what a press will do: the crossed eye while the text is shown, the open eye
    // while it is hidden.
    EXPECT_EQ(page->passwordVisibility()->iconName(), QStringLiteral("eye-off-outline"));
    EXPECT_EQ(page->confirmationVisibility()->iconName(), QStringLiteral("eye-outline"));
    QTest::mouseClick(page->confirmationVisibility(), Qt::LeftButton);
    EXPECT_FALSE(page->confirmationField()->obscure());
    QTest::mouseClick(page->passwordVisibility(), Qt::LeftButton);
    EXPECT_TRUE(page->passwordField()->obscure());
    EXPECT_FALSE(page->confirmationField()->obscure());
    EXPECT_TRUE(page->showConfirmation());
    EXPECT_FALSE(page->showPassword());
}

// Tries two window widths in two languages, each from a fresh start, because the error banner
// takes height from the form and the message wraps differently.
TEST_F(RegisterScreenTest, TheFormFitsItsCardWholeWithAnError) {
    for (const int width : {1200, 980}) {
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
            SCOPED_TRACE(std::to_string(width) + " / " + language.toStdString());
            startApp(QSize(width, 720));
            test::waitFor(locale()->setLocale(language));
            RegisterScreen *page = openRegistration();
            ASSERT_NE(page, nullptr);
            // Without a scroll area nothing can be reached by scrolling, so the form has to fit as
            // it is.
            EXPECT_EQ(page->shell()->scrollArea(), nullptr);
            // The longest local message, on two lines in Persian.
            registerWith(page, {QStringLiteral("x"), QStringLiteral("x@zelmo.test"),
                                QStringLiteral("password"), QStringLiteral("password")});
            // Lets the layout settle with the banner in place before anything is measured.
            test::runFor(50);
            // The username "x" has one character where at least 3 are needed, and the other
            // entries are valid, so this is the message shown. It is asserted first, since the fit
            // below matters only with the error visible.
            ASSERT_EQ(errorShown(page), pick(kInvalidUsername, language));
            expectWhole({page->header(), page->usernameField(), page->usernameRule(), page->emailField(),
                         page->passwordField(), page->confirmationField(), page->signUpButton(),
                         page->footer()});
            // Destroys this window so that the next pass opens one with its own width and
            // language.
            root.reset();
        }
    }
}
