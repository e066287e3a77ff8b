/*
 * Drives the password-reset page with mouse clicks and key presses against a local backend, and
 * checks the bytes sent, the texts shown and the step reached. The fixture adds one account; its
 * helpers lead from the sign-in page to the code step, fill the fields and submit. A test reads
 * the current code straight from the backend, and waits for requestFinished before it judges the
 * outcome of a submit. Where each case needs a fresh app, the loop starts one and drops root at
 * its end.
 */
#include "auth_test_fixture.h"

#include "core/common/json.h"
#include "features/auth/auth_text_label.h"
#include "features/auth/auth_visibility_button.h"
#include "features/auth/password_reset_confirmation.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_error_texts.h"
#include "ui/l10n/gen/auth_form_texts.h"
#include "ui/l10n/gen/login_texts.h"
#include "ui/l10n/gen/password_reset_texts.h"
#include "ui/theme_controller.h"

#include <QPointer>

namespace {

const QString kForgot = QStringLiteral("/api/auth/forgot-password");
const QString kReset = QStringLiteral("/api/auth/reset-password");
const QString kEmail = QStringLiteral("reset.me@zelmo.test");
const QString kOldPassword = QStringLiteral("old-password");

using Step = ForgotPasswordScreen::Step;

class ForgotPasswordScreenTest : public AuthPageTest {
protected:
    void SetUp() override {
        AuthPageTest::SetUp();
        // The account has a username beside its address, so tests can tell an identifier with "@"
        // from one without, and sign in by either.
        service.backend().addAccount(kEmail, QStringLiteral("reset_me"), kOldPassword);
    }

    // Presses a control of the page and waits for the request (or the local check) to end.
    static void press(ForgotPasswordScreen *page, QWidget *control) {
        // The spy has to exist before the click: a check that fails on the page may end before
        // mouseClick returns, and a spy made later would miss the signal.
        QSignalSpy finished(page, &ForgotPasswordScreen::requestFinished);
        QTest::mouseClick(control, Qt::LeftButton);
        // ASSERT_TRUE needs a function that returns void, and it leaves this function alone: after
        // a timeout the calling test is marked as failed but goes on with its next line.
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    }

    // From the sign-in page to step enterCode for the address.
    ForgotPasswordScreen *atEnterCode(const QString &email = kEmail) {
        startApp();
        ForgotPasswordScreen *page = openPasswordReset(email);
        // EXPECT_NE instead of ASSERT_NE, because this function returns a pointer. Callers
        // therefore check the result for null themselves before using it.
        EXPECT_NE(page, nullptr);
        if (page == nullptr)
            return nullptr;
        // A real request goes out here, so a test that starts with atEnterCode() already has one
        // request to kForgot on record and a live code in the backend.
        press(page, page->sendCodeButton());
        EXPECT_EQ(page->step(), Step::enterCode);
        return page;
    }

    // Fills the two fields without submitting. The texts go in untrimmed, so a test can see what
    // the page itself does with spaces.
    static void enterCode(ForgotPasswordScreen *page, const QString &code, const QString &password) {
        page->codeField()->setText(code);
        page->newPasswordField()->setText(password);
    }

    // Looks up the code of kEmail, whatever address atEnterCode() was given, and turns a missing
    // code into an empty string. Read it again after each new code request, as the earlier value
    // may no longer be accepted.
    QString liveCode() { return service.backend().resetCode(kEmail).value_or(QString()); }

    // Takes the language as an argument instead of asking the app, so an expected text stays right
    // even if the page failed to follow a locale change.
    static QString pick(const L10nText &text, const QString &language) {
        return lookupAppLocalizations(language).pick(text);
    }

    // Bodies are compared as bytes, so an extra field or a stray space in the request fails the
    // test just as a wrong value does.
    static QByteArray compact(const Json &body) { return json::compact(body).toUtf8(); }
};

} // namespace

TEST_F(ForgotPasswordScreenTest, FromTheRequestToANewPasswordThatSignsIn) {
    // Kept to prove at the end that the user returns to this very page object and not to a new
    // sign-in page.
    LoginScreen *signIn = startApp();
    // The sign-in page hands over an identifier that holds "@", trimmed.
    ForgotPasswordScreen *page = openPasswordReset(QStringLiteral("  ") + kEmail + QStringLiteral(" "));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->emailField()->text(), kEmail);
    EXPECT_EQ(page->step(), Step::requestCode);
    EXPECT_EQ(page->header()->subtitle()->text(), pick(kRequestCodeSubtitle, QStringLiteral("en")));

    press(page, page->sendCodeButton());
    const QList<LocalRequest> codeRequests = service.requestsTo(kForgot);
    // Fatal on purpose: first() on an empty list is invalid, so the lines below need exactly one
    // recorded request.
    ASSERT_EQ(codeRequests.size(), 1);
    EXPECT_EQ(codeRequests.first().body, compact(Json{{"email", json::toStd(kEmail)}}));
    EXPECT_EQ(codeRequests.first().header("authorization"), QByteArray());
    EXPECT_EQ(page->step(), Step::enterCode);
    EXPECT_EQ(errorShown(page), QString());
    EXPECT_EQ(page->header()->subtitle()->text(),
              QStringLiteral("We sent a code to ") + kEmail + QStringLiteral(". It expires in 15 minutes."));
    EXPECT_FALSE(page->emailField()->isVisibleTo(page)) << "the address is fixed from here on";
    EXPECT_TRUE(page->codeField()->isVisibleTo(page));

    // The code as mailed, with spaces around it; the password as typed.
    const QString code = liveCode();
    // liveCode() gives an empty string if the backend made no code; stopping here keeps that from
    // showing up as a puzzling failure later on.
    ASSERT_EQ(code.size(), 6);
    const QString newPassword = QStringLiteral(" new secret ");
    enterCode(page, QStringLiteral(" ") + code + QStringLiteral("  "), newPassword);
    press(page, page->changePasswordButton());
    const QList<LocalRequest> resets = service.requestsTo(kReset);
    ASSERT_EQ(resets.size(), 1);
    // Both inputs were typed with outer spaces, but only the code loses them: the body carries the
    // bare six digits and " new secret " with both its spaces.
    Json expected = Json::object();
    expected["email"] = json::toStd(kEmail);
    expected["code"] = json::toStd(code);
    expected["newPassword"] = json::toStd(newPassword);
    EXPECT_EQ(resets.first().body, compact(expected));
    EXPECT_EQ(resets.first().header("authorization"), QByteArray());

    // The backend's own confirmation; nobody is signed in.
    EXPECT_EQ(page->step(), Step::done);
    EXPECT_EQ(page->confirmationMessage(),
              backendWords(QStringLiteral("Your password has been reset. You can now sign in.")));
    EXPECT_EQ(page->confirmation()->message()->text(), page->confirmationMessage());
    EXPECT_TRUE(page->confirmation()->isVisibleTo(page));
    EXPECT_FALSE(page->backLink()->isVisibleTo(page));
    EXPECT_EQ(page->header()->subtitle()->text(), QString());
    EXPECT_FALSE(test::waitFor(TokenStorage::getAccessToken()).has_value());

    QTest::mouseClick(page->doneButton(), Qt::LeftButton);
    // Same pointer as at the start: the reset page was taken off the stack, with no second sign-in
    // page put on top.
    ASSERT_EQ(settledTop<LoginScreen>(), signIn);

    // The old password no longer signs in; the new one does.
    signInWith(signIn, kEmail, kOldPassword);
    EXPECT_EQ(errorShown(signIn), pick(kInvalidCredentials, QStringLiteral("en")));
    signInWith(signIn, QStringLiteral("reset_me"), newPassword);
    EXPECT_EQ(root->navigator()->top()->objectName(), "home");
}

// A bad address is refused on the page itself: the error appears, the step stays and no request is
// recorded. The last part then shows that the same page still works after ten refusals.
TEST_F(ForgotPasswordScreenTest, TheAddressIsCheckedBeforeACodeIsRequested) {
    startApp();
    ForgotPasswordScreen *page = openPasswordReset(QStringLiteral("reset_me"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->emailField()->text(), QString()) << "a username is not handed over";
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        test::waitFor(locale()->setLocale(language));
        // The inputs fail for different reasons: nothing at all, spaces alone, no "@", no dot
        // after the "@", and an "@" with nothing but spaces around it.
        for (const QString &typed : {QString(), QStringLiteral("   "), QStringLiteral("reset.me.zelmo.test"),
                                     QStringLiteral("reset@zelmo"), QStringLiteral(" @ ")}) {
            SCOPED_TRACE(typed.toStdString() + " / " + language.toStdString());
            page->emailField()->setText(typed);
            // requestFinished is emitted for a local refusal too, which is why press() returns
            // here although nothing is sent.
            press(page, page->sendCodeButton());
            EXPECT_EQ(errorShown(page), pick(kInvalidEmail, language));
            EXPECT_EQ(page->step(), Step::requestCode);
        }
    }
    EXPECT_EQ(service.requestCount(kForgot), 0);

    // The field stays editable: what is sent is what it holds now. Enter in it requests the code.
    page->emailField()->setText(QStringLiteral(" ") + kEmail);
    // Spied by hand, because press() clicks a control and this path starts with a key.
    QSignalSpy finished(page, &ForgotPasswordScreen::requestFinished);
    QTest::keyClick(page->emailField()->input(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    // value(0) yields a default request when the list is empty, so a request that was not sent
    // shows as a mismatch and not as a crash.
    EXPECT_EQ(service.requestsTo(kForgot).value(0).body, compact(Json{{"email", json::toStd(kEmail)}}));
    EXPECT_EQ(page->step(), Step::enterCode);
    EXPECT_EQ(errorShown(page), QString()) << "the error is cleared by the next attempt";
}

// The code is judged before the password, and both on the page. The row with code "1" and password
// "short" breaks both rules and must report the code.
TEST_F(ForgotPasswordScreenTest, TheCodeAndPasswordChecksComeInTheirOrder) {
    struct Case {
        const char *name;
        QString code;
        QString password;
        L10nText expected;
    };
    // Passes the length rule, so in the rows that use it the code is the sole cause of the error.
    const QString good = QStringLiteral("long-enough");
    // The rows sit on the edges of the rules: 5 and 7 digits around the accepted 6, and a password
    // of 7 characters, one less than "password", which other tests submit successfully. Persian,
    // Arabic-Indic and full-width digits count as digits for QChar::isDigit(), so the page's check
    // has to be limited to 0-9. " 123456 " passes once trimmed, which leaves the missing password
    // to be reported.
    const QList<Case> cases{
        {"five digits", QStringLiteral("12345"), good, kInvalidCode},
        {"seven digits", QStringLiteral("1234567"), good, kInvalidCode},
        {"letters", QStringLiteral("12a456"), good, kInvalidCode},
        {"a space inside", QStringLiteral("123 456"), good, kInvalidCode},
        {"Persian digits", QString::fromUtf16(u"۱۲۳۴۵۶"), good, kInvalidCode},
        {"Arabic-Indic digits", QString::fromUtf16(u"١٢٣٤٥٦"), good, kInvalidCode},
        {"full-width digits", QString::fromUtf16(u"１２３４５６"), good, kInvalidCode},
        {"empty", QString(), good, kInvalidCode},
        {"bad code and short password", QStringLiteral("1"), QStringLiteral("short"), kInvalidCode},
        {"good code, 7 characters", QStringLiteral("123456"), QStringLiteral("1234567"), kPasswordTooShort},
        {"good code, no password", QStringLiteral(" 123456 "), QString(), kPasswordTooShort},
    };
    ForgotPasswordScreen *page = atEnterCode();
    ASSERT_NE(page, nullptr);
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        test::waitFor(locale()->setLocale(language));
        // All rows share one page, as no row may leave the code step; each overwrites both fields
        // and so depends on nothing typed before.
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + language.toStdString());
            enterCode(page, c.code, c.password);
            press(page, page->changePasswordButton());
            EXPECT_EQ(errorShown(page), pick(c.expected, language));
            EXPECT_EQ(page->step(), Step::enterCode);
            EXPECT_FALSE(page->busy());
        }
    }
    // Eleven rows in two languages make 22 presses, and none of them may reach the backend.
    EXPECT_EQ(service.requestCount(kReset), 0);
}

TEST_F(ForgotPasswordScreenTest, AWrongOrExpiredCodeKeepsTheStepAndAResentCodeWorks) {
    ForgotPasswordScreen *page = atEnterCode();
    ASSERT_NE(page, nullptr);
    // Taken before the codes expire, because it is sent later as a code that was once right and is
    // now too old.
    const QString first = liveCode();
    // The wrong code must differ from the live one for certain: "000000" is used unless that
    // happens to be the live code, and then "111111".
    const QString wrong =
        first == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    const QString password = QStringLiteral("brand-new-1");

    // The backend's own refusal (below 500) is shown as it came.
    enterCode(page, wrong, password);
    press(page, page->changePasswordButton());
    EXPECT_EQ(errorShown(page), backendWords(QStringLiteral("Invalid or expired code")));
    EXPECT_EQ(page->step(), Step::enterCode);

    // The page keeps no clock of its own: once the backend's 15 minutes are over, the step is
    // still offered, the backend refuses the old code, and the fields keep what was typed.
    service.backend().expireAllResetCodes();
    enterCode(page, first, password);
    press(page, page->changePasswordButton());
    EXPECT_EQ(errorShown(page), backendWords(QStringLiteral("Invalid or expired code")));
    EXPECT_EQ(page->step(), Step::enterCode);
    EXPECT_EQ(page->codeField()->text(), first);
    EXPECT_EQ(page->newPasswordField()->text(), password);

    // "Resend code" asks again for the same address; the step, the fields and the subtitle stay.
    const QString subtitle = page->header()->subtitle()->text();
    press(page, page->resendButton());
    // Two in all: one from atEnterCode() and one from the resend link.
    EXPECT_EQ(service.requestCount(kForgot), 2);
    EXPECT_EQ(service.requestsTo(kForgot).last().body, compact(Json{{"email", json::toStd(kEmail)}}));
    EXPECT_EQ(page->step(), Step::enterCode);
    EXPECT_EQ(errorShown(page), QString());
    EXPECT_EQ(page->header()->subtitle()->text(), subtitle);
    EXPECT_EQ(page->codeField()->text(), first);
    EXPECT_EQ(page->newPasswordField()->text(), password);

    // Enter in the new-password field sets it with the new code.
    page->codeField()->setText(liveCode());
    QSignalSpy finished(page, &ForgotPasswordScreen::requestFinished);
    QTest::keyClick(page->newPasswordField()->input(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    EXPECT_EQ(page->step(), Step::done);
    // Asks the backend's account directly, so the done step is backed by a changed password and
    // not just by the page's word.
    EXPECT_EQ(service.backend().findAccount(kEmail)->password, password);
}

// A successful reply may bring its own confirmation, but it counts only as text at data.message.
// With any other shape the page still reaches the done step and shows its own localized text.
TEST_F(ForgotPasswordScreenTest, TheConfirmationComesFromTheReplyOrThePage) {
    struct Case {
        const char *name;
        QByteArray reply;
        QString expected; // empty: the page's own text
    };
    // The first row has a message beside "success" and no data; that outer message is not shown.
    // The other fallback rows break the path one link at a time: data is null, lacks the message,
    // holds a number in its place, or is a plain string.
    const QList<Case> cases{
        {"no data", R"({"success":true,"message":"Password reset"})", {}},
        {"data null", R"({"success":true,"data":null})", {}},
        {"data without a message", R"({"success":true,"data":{"ok":true}})", {}},
        {"a message that is not text", R"({"success":true,"data":{"message":7}})", {}},
        {"data not an object", R"({"success":true,"data":"done"})", {}},
        {"a message of its own", R"({"success":true,"data":{"message":"All set, sign in again."}})",
         QString::fromUtf16(u"\u2068All set, sign in again.\u2069")},
    };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + language.toStdString());
            // Copied and captured by value, so the route does not refer to a list that is local to
            // this test. Each round adds a route for the same path again, and the latest one has
            // to answer.
            const QByteArray reply = c.reply;
            service.addRoute("POST", kReset, [reply](const LocalRequest &) {
                return LocalResponse::raw(200, reply, "application/json");
            });
            ForgotPasswordScreen *page = atEnterCode();
            ASSERT_NE(page, nullptr);
            test::waitFor(locale()->setLocale(language));
            // The fixed route does not look at the body, so any six digits and a password of
            // sufficient length will do; they just have to pass the page's own checks.
            enterCode(page, QStringLiteral("123456"), QStringLiteral("password"));
            press(page, page->changePasswordButton());
            EXPECT_EQ(page->step(), Step::done);
            // An empty expectation stands for the page's own text in the language under test; the
            // backend's message is the same in both languages.
            const QString expected =
                c.expected.isEmpty() ? pick(kPasswordChangedConfirmation, language) : c.expected;
            EXPECT_EQ(page->confirmation()->message()->text(), expected);
            // Persian runs right to left; a backend's English message does not.
            EXPECT_EQ(page->confirmation()->message()->rightToLeft(),
                      language == QLatin1String("fa") && c.expected.isEmpty());
            // Takes down this round's app, so the next round starts from a new sign-in page and
            // not from the done step.
            root.reset();
        }
    }
}

TEST_F(ForgotPasswordScreenTest, FailuresKeepTheStepInBothLanguages) {
    struct Case {
        const char *name;
        QString path;
        int status;
        QByteArray body;
        L10nText expected;
        // When filled, these are the backend's words to be shown, and expected is not looked at;
        // when empty, expected is picked in the language under test.
        QString unchanged;
    };
    // The rows separate three outcomes. A status of 500 or more gives the connection text and
    // hides the backend's message; the 429 passes the message on; the 403 for a disabled account
    // has a localized text of its own. A 200 whose body is an array counts as a failure as well.
    const QList<Case> cases{
        {"code request, server failure",
         kForgot,
         503,
         R"({"success":false,"message":"Mailer down"})",
         kConnectionFailed,
         {}},
        {"code request, refusal", kForgot, 429, R"({"success":false,"message":"Too many requests"})",
         kConnectionFailed, QStringLiteral("Too many requests")},
        {"reset, server failure",
         kReset,
         500,
         R"({"success":false,"message":"Oops"})",
         kConnectionFailed,
         {}},
        {"reset, disabled account",
         kReset,
         403,
         R"({"success":false,"message":"Account is disabled"})",
         kAccountDisabled,
         {}},
        {"reset, not an object", kReset, 200, R"(["done"])", kConnectionFailed, {}},
    };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + language.toStdString());
            // The path of the row decides how far the page must go first: a reset row needs the
            // code step, a code-request row starts where the page opens.
            const bool atCode = c.path == kReset;
            startApp();
            test::waitFor(locale()->setLocale(language));
            ForgotPasswordScreen *page = openPasswordReset(kEmail);
            ASSERT_NE(page, nullptr);
            if (atCode) {
                press(page, page->sendCodeButton());
                // Live code and valid password, so that the injected fault is the one reason for
                // the failure.
                enterCode(page, liveCode(), QStringLiteral("password"));
            }
            // Injected last, right before the press it is meant for. The loop relies on a fault
            // being used up by one request: the reset rows ask for a code on the same path that
            // the rows before them made fail.
            service.injectFault(c.path, Fault::withStatus(c.status, c.body));
            press(page, atCode ? page->changePasswordButton() : page->sendCodeButton());
            EXPECT_EQ(errorShown(page),
                      c.unchanged.isEmpty() ? pick(c.expected, language) : backendWords(c.unchanged));
            EXPECT_EQ(page->step(), atCode ? Step::enterCode : Step::requestCode);
            EXPECT_FALSE(page->busy());
            root.reset();
        }
    }
}

// Each of the two requests is held open by a delay while the same action is repeated by key and by
// mouse. One signal and one recorded request per action show that the repeats were dropped and not
// queued.
TEST_F(ForgotPasswordScreenTest, WhileARequestRunsEverythingWaits) {
    startApp();
    ForgotPasswordScreen *page = openPasswordReset(kEmail);
    ASSERT_NE(page, nullptr);
    service.injectFault(kForgot, Fault::delay(300));
    QSignalSpy finished(page, &ForgotPasswordScreen::requestFinished);
    // Not press(), which would wait for the end; the checks below need the request still running.
    QTest::keyClick(page->emailField()->input(), Qt::Key_Return);
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(page->sendCodeButton()->busy());
    QTest::keyClick(page->emailField()->input(), Qt::Key_Return);
    QTest::mouseClick(page->sendCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    // Time for a wrongly queued second request to show up; without it the counts below could be
    // read too early.
    test::runFor(100);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(service.requestCount(kForgot), 1);

    // In step enterCode the busy flag holds both the change button and the resend link.
    enterCode(page, liveCode(), QStringLiteral("password"));
    service.injectFault(kReset, Fault::delay(300));
    // The spy still holds the signal of the code request. Without clearing it, the wait below
    // would return at once and the count would come to 2.
    finished.clear();
    QTest::keyClick(page->newPasswordField()->input(), Qt::Key_Return);
    EXPECT_TRUE(page->changePasswordButton()->busy());
    EXPECT_FALSE(page->resendButton()->isEnabled());
    QTest::keyClick(page->newPasswordField()->input(), Qt::Key_Return);
    QTest::mouseClick(page->changePasswordButton(), Qt::LeftButton);
    QTest::mouseClick(page->resendButton(), Qt::LeftButton);
    // Enter in the code field does nothing in any case.
    QTest::keyClick(page->codeField()->input(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() > 0; }, 15000));
    test::runFor(100);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(service.requestCount(kReset), 1);
    // Still the single request from the first half, so the click on the resend link had no effect.
    EXPECT_EQ(service.requestCount(kForgot), 1);
    EXPECT_EQ(page->step(), Step::done);
    EXPECT_TRUE(page->resendButton()->isEnabled());
}

TEST_F(ForgotPasswordScreenTest, EnterInTheCodeFieldSendsNothing) {
    ForgotPasswordScreen *page = atEnterCode();
    ASSERT_NE(page, nullptr);
    // Both fields are valid, so if nothing is sent the reason can only be that Enter in this field
    // does not submit.
    enterCode(page, liveCode(), QStringLiteral("password"));
    QTest::keyClick(page->codeField()->input(), Qt::Key_Return);
    // There is no signal to wait for when nothing should happen, so the test lets a fixed time
    // pass and then looks at the count.
    test::runFor(300);
    EXPECT_EQ(service.requestCount(kReset), 0);
    EXPECT_EQ(page->step(), Step::enterCode);
}

// Leaves the page once from each step and expects the same end every time: the original sign-in
// page on top, alone on the stack, with its entries kept.
TEST_F(ForgotPasswordScreenTest, BackToSignInFromEveryStep) {
    struct Case {
        const char *name;
        Step step;
    };
    for (const Case c :
         {Case{"request", Step::requestCode}, Case{"code", Step::enterCode}, Case{"done", Step::done}}) {
        SCOPED_TRACE(c.name);
        LoginScreen *signIn = startApp();
        // QPointer turns null when the page is destroyed, which lets the last check see that a
        // page that was left is deleted and does not linger.
        QPointer<ForgotPasswordScreen> page = openPasswordReset(kEmail);
        ASSERT_NE(page, nullptr);
        if (c.step != Step::requestCode)
            press(page, page->sendCodeButton());
        if (c.step == Step::done) {
            enterCode(page, liveCode(), QStringLiteral("password"));
            press(page, page->changePasswordButton());
        }
        ASSERT_EQ(page->step(), c.step);
        // The back link is hidden in the done step, where the done button takes over its role. The
        // cast gives both branches of the conditional the common type QWidget*.
        QWidget *back = c.step == Step::done ? static_cast<QWidget *>(page->doneButton()) : page->backLink();
        EXPECT_TRUE(back->isVisibleTo(page));
        QTest::mouseClick(back, Qt::LeftButton);
        // Has to be read right after the click, before settledTop() waits for the movement to end.
        EXPECT_TRUE(root->navigator()->animating()) << "both pages move";
        EXPECT_EQ(settledTop<LoginScreen>(), signIn);
        EXPECT_EQ(signIn->identifierField()->text(), kEmail) << "the sign-in page kept its entries";
        EXPECT_EQ(root->navigator()->pages().size(), 1);
        EXPECT_TRUE(test::waitUntil([&] { return page.isNull(); }, 3000));
        root.reset();
    }
}

// One page in the code step covers the texts of all steps, because the controls of the other steps
// exist while hidden and can be read. Switching the locale on the open page also checks that the
// texts are replaced in place.
TEST_F(ForgotPasswordScreenTest, TextsOfEveryStepInBothLanguages) {
    ForgotPasswordScreen *page = atEnterCode();
    ASSERT_NE(page, nullptr);
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        SCOPED_TRACE(language.toStdString());
        test::waitFor(locale()->setLocale(language));
        const QStringList shown{page->header()->heading()->text(),
                                page->header()->subtitle()->text(),
                                page->emailField()->input()->placeholderText(),
                                page->sendCodeButton()->label(),
                                page->codeField()->input()->placeholderText(),
                                page->newPasswordField()->input()->placeholderText(),
                                page->passwordVisibility()->toolTip(),
                                page->changePasswordButton()->label(),
                                page->resendButton()->label(),
                                page->backLink()->label(),
                                page->doneButton()->label()};
        // Matched with the list above by position, so a text added to one list needs its
        // counterpart at the same place in the other.
        const QStringList expected{pick(kResetHeading, language),
                                   pick(kCodeSentBefore, language) + kEmail + pick(kCodeSentAfter, language),
                                   pick(kEmailHint, language),
                                   pick(kSendCode, language),
                                   pick(kCodeHint, language),
                                   pick(kNewPasswordHint, language),
                                   pick(kPasswordHint, language),
                                   pick(kChangePassword, language),
                                   pick(kResendCode, language),
                                   pick(kBackToSignIn, language),
                                   pick(kBackToSignIn, language)};
        EXPECT_EQ(shown, expected);
        const bool rtl = language == QLatin1String("fa");
        const QList<bool> runs{page->header()->heading()->rightToLeft(),
                               page->header()->subtitle()->rightToLeft(), page->codeField()->rightToLeft(),
                               page->newPasswordField()->rightToLeft()};
        EXPECT_EQ(runs, QList<bool>(runs.size(), rtl));
        EXPECT_EQ(page->resendButton()->fittedSize(), 12.5);
    }
    // Spelled out in full because the loop builds its expected subtitle from the same two parts as
    // the page, and so would not notice a missing space or a wrong word in them.
    EXPECT_EQ(
        pick(kCodeSentBefore, QStringLiteral("fa")) + kEmail + pick(kCodeSentAfter, QStringLiteral("fa")),
        QString::fromUtf16(u"کد به ") + kEmail + QString::fromUtf16(u" فرستاده شد. تا ۱۵ دقیقه معتبر است."));
}

TEST_F(ForgotPasswordScreenTest, TheConfirmationIconAloneFollowsTheMode) {
    ForgotPasswordScreen *page = atEnterCode();
    ASSERT_NE(page, nullptr);
    enterCode(page, liveCode(), QStringLiteral("password"));
    press(page, page->changePasswordButton());
    ASSERT_EQ(page->step(), Step::done);
    ThemeController *theme = ThemeScope::of(root.get());
    // How many pixels of the icon are drawn in the colour.
    auto iconPixels = [&](const QColor &colour) {
        const QImage picture = page->confirmation()->grab().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < PasswordResetConfirmation::kIconSize; ++x) {
                const QColor p = picture.pixelColor(x, y);
                count += std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                                 std::abs(p.blue() - colour.blue()) <
                             12 &&
                         p.alpha() > 240;
            }
        }
        return count;
    };
    const QColor darkSuccess = AppPalette::forMode(true).success;
    const QColor lightSuccess = AppPalette::forMode(false).success;
    // With equal colours the two counts below would contradict each other, whatever the icon did.
    ASSERT_NE(darkSuccess, lightSuccess);
    // Dark, light and dark again, so the change is seen in both directions on the same page.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark);
        test::waitFor(theme->setMode(dark ? AppThemeMode::dark : AppThemeMode::light));
        // Gives the change of colour time to finish before the pixels are counted.
        test::runFor(300);
        EXPECT_EQ(page->confirmation()->iconColour(), dark ? darkSuccess : lightSuccess);
        EXPECT_GT(iconPixels(dark ? darkSuccess : lightSuccess), 100);
        EXPECT_EQ(iconPixels(dark ? lightSuccess : darkSuccess), 0);
        // The rest of the page stays on the dark sign-in colours.
        const QImage picture = page->grab().toImage();
        // A pixel 4 in from the left edge and 4 up from the bottom; lightness runs from 0 to 255,
        // so under 20 is almost black, in light mode too.
        EXPECT_LT(picture.pixelColor(4, picture.height() - 4).lightness(), 20);
    }
}

TEST_F(ForgotPasswordScreenTest, EveryStepFitsItsCardWhole) {
    // From 980 on the card does not scroll: a subtitle or an error that wraps must make it taller.
    for (const int width : {1200, 980}) {
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
            SCOPED_TRACE(std::to_string(width) + " / " + language.toStdString());
            startApp(QSize(width, 720));
            test::waitFor(locale()->setLocale(language));
            // An identifier without "@" is not handed over, so the page opens with an empty
            // address and the first press brings up the error.
            ForgotPasswordScreen *page = openPasswordReset(QStringLiteral("no-address"));
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->shell()->scrollArea(), nullptr);
            // Collected once for all steps, so at each check the list also holds controls that the
            // current step hides.
            const QList<QWidget *> controls{page->header(),           page->emailField(),
                                            page->sendCodeButton(),   page->codeField(),
                                            page->newPasswordField(), page->changePasswordButton(),
                                            page->resendButton(),     page->confirmation(),
                                            page->doneButton(),       page->backLink()};
            // The layout needs a moment to settle after each change; the same pause comes before
            // every check below.
            test::runFor(50);
            expectWhole(controls);
            press(page, page->sendCodeButton()); // an invalid address: the error banner
            test::runFor(50);
            expectWhole(controls);
            page->emailField()->setText(kEmail);
            press(page, page->sendCodeButton());
            // Two digits fail the page's own check, which puts an error into the code step without
            // leaving it.
            enterCode(page, QStringLiteral("12"), QString());
            press(page, page->changePasswordButton());
            test::runFor(50);
            ASSERT_EQ(page->step(), Step::enterCode);
            expectWhole(controls);
            enterCode(page, liveCode(), QStringLiteral("password"));
            press(page, page->changePasswordButton());
            test::runFor(50);
            ASSERT_EQ(page->step(), Step::done);
            expectWhole(controls);
            root.reset();
        }
    }
}
