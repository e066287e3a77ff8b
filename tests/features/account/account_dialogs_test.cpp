// The account dialogs against a local service that plays the backend.
#include "account_page_harness.h"
#include "core/api/backend_test.h"

#include "core/api/api_exception.h"
#include "core/common/detached_task.h"
#include "features/account/account_button.h"
#include "features/account/change_password_dialog.h"
#include "features/account/device_tile.h"
#include "features/account/devices_dialog.h"
#include "features/account/dialog_card.h"
#include "features/account/dialog_field.h"
#include "features/account/manage_item.h"
#include "features/account/text_label.h"
#include "support/qstring_printer.h"

#include <QLineEdit>
#include <QTest>

namespace {

class AccountDialogs : public BackendTest {
protected:
    // The base fixture is set up first and torn down last, so the hook below is installed only
    // while the service behind these tests is running.
    void SetUp() override {
        BackendTest::SetUp();
        // The lambda captures this fixture and keeps just the first argument, the message. Tests
        // that expect a quiet run check that the list stayed empty, and the refused revocation
        // waits for its entry here.
        detached::setUncaughtErrorHook(
            [this](const QString &message, const QString &) { uncaught << message; });
    }
    void TearDown() override {
        // Must be cleared here: the installed lambda points at this fixture, which is destroyed
        // after the test, so a later error would write into a dead object.
        detached::setUncaughtErrorHook({});
        BackendTest::TearDown();
    }

    // Signs in to the backend as a person would; the session tokens on success.
    QCoro::Task<Json> logIn(QString identifier, QString password) {
        // Not a coroutine itself. It hands back the task of the post, and the caller waits for it
        // with waitFor. The account page plays no part, so these logins check what the backend
        // really holds.
        return ApiClient::post(
            QStringLiteral("/api/auth/login"),
            Json{{"identifier", identifier.toStdString()}, {"password", password.toStdString()}}, false);
    }
    // Turns a refused login into a value. An empty result means the login succeeded, so callers
    // assert that it is set before reading the message. Exceptions of another type pass through
    // and fail the test.
    std::optional<ApiException> logInFailure(const QString &identifier, const QString &password) {
        try {
            test::waitFor(logIn(identifier, password));
        } catch (const ApiException &error) {
            return error;
        }
        return std::nullopt;
    }

    // Goes through the page's own row instead of building the dialog directly. The result is null
    // when the dialog doesn't appear in time or has another type, so callers assert on it before
    // calling fill, which dereferences it.
    ChangePasswordDialog *openChangePassword(AccountPageHarness &page) {
        QTest::mouseClick(page.screen->manageItems().at(0), Qt::LeftButton);
        return page.waitForDialog(QStringLiteral("change-password-dialog"))
                   ? page.topDialog<ChangePasswordDialog>()
                   : nullptr;
    }
    // Puts the same text in the new and confirmation fields, so the mismatch check cannot stop the
    // save. setText replaces what was there, which lets a test fill the same dialog again for
    // another attempt.
    static void fill(ChangePasswordDialog *dialog, const QString &current, const QString &next) {
        dialog->currentField()->input()->setText(current);
        dialog->newField()->input()->setText(next);
        dialog->confirmField()->input()->setText(next);
    }
    // Returns as soon as the dialog is on top, when its list may still be loading. Callers have to
    // wait for the list or failed state before they look at tiles or messages.
    DevicesDialog *openDevices(AccountPageHarness &page) {
        QTest::mouseClick(page.screen->manageItems().at(1), Qt::LeftButton);
        return page.waitForDialog(QStringLiteral("devices-dialog")) ? page.topDialog<DevicesDialog>()
                                                                    : nullptr;
    }

    // Messages of errors that no caller caught, in order of arrival.
    QStringList uncaught;
};

// Has to match the password the demo account starts with. The expected request body in the first
// test spells the same text out, so the two must be changed together.
const QString kDemoPassword = QStringLiteral("zelmo-demo-pass");

} // namespace

// Follows one change from the click to the backend: the busy state, the success message, the body
// that was sent, and finally which of the two passwords still signs in.
TEST_F(AccountDialogs, ChangedPasswordReplacesTheOldOne) {
    signIn();
    AccountPageHarness page;
    page.open(std::nullopt);
    ChangePasswordDialog *dialog = openChangePassword(page);
    ASSERT_NE(dialog, nullptr);
    const QString email = service.backend().demoAccount().email;
    fill(dialog, kDemoPassword, QStringLiteral("  new pass 2026  ")); // spaces are part of it
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Read straight after the click, before the event loop runs again and can deliver an answer,
    // so the save is still under way. A busy button that refuses taps keeps a second request from
    // being sent.
    EXPECT_TRUE(dialog->saving());
    EXPECT_TRUE(dialog->saveButton()->busy());
    EXPECT_FALSE(dialog->saveButton()->acceptsTaps());

    ASSERT_TRUE(page.waitForDialog(QStringLiteral("message-dialog")));
    auto *message = page.topDialog<DialogCard>();
    EXPECT_EQ(message->title()->text(), QStringLiteral("Change password"));
    EXPECT_EQ(message->findChild<TextLabel *>(QStringLiteral("dialog-message"))->text(),
              QStringLiteral("Password changed successfully."));
    // The confirmation stays in the dialog: the body carries just the current and new passwords.
    // It is compared as exact text, so losing a space at either end of the new password would fail
    // here.
    const std::optional<LocalRequest> request = onlyRequestTo(QStringLiteral("/api/user/password"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, R"({"currentPassword":"zelmo-demo-pass","newPassword":"  new pass 2026  "})");

    // The success message alone doesn't prove a change, so both passwords are tried at the
    // backend: the old one must be refused and the new one accepted with its spaces.
    const std::optional<ApiException> old = logInFailure(email, kDemoPassword);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->message(), QStringLiteral("Invalid credentials"));
    EXPECT_NO_THROW(test::waitFor(logIn(email, QStringLiteral("  new pass 2026  "))));
    EXPECT_TRUE(uncaught.isEmpty());
}

// Three failed attempts on one open dialog. A failure leaves it open with the text in place, so
// the tests wait for saving() to turn false instead of waiting for another dialog.
TEST_F(AccountDialogs, RefusedChangeShowsTheBackendsTextAndSaveWorksAgain) {
    signIn();
    AccountPageHarness page;
    page.open(std::nullopt);
    ChangePasswordDialog *dialog = openChangePassword(page);
    ASSERT_NE(dialog, nullptr);
    // Eight characters go to the backend even with an empty current password.
    fill(dialog, QString(), QStringLiteral("eight888"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->saving(); }));
    // The backend's sentence is wrapped in U+2068 and U+2069, the Unicode marks that isolate its
    // direction from the text around it. The dialog's own connection text further down carries no
    // such marks.
    EXPECT_EQ(dialog->error(), QString::fromUtf16(u"\u2068Current and new password are required\u2069"));
    EXPECT_TRUE(dialog->saveButton()->acceptsTaps());

    fill(dialog, QStringLiteral("wrong password"), QStringLiteral("eight888"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->saving(); }));
    EXPECT_EQ(dialog->error(), QString::fromUtf16(u"\u2068Current password is incorrect\u2069"));
    // The refused text stays in the field, which the third attempt relies on: it clicks save again
    // without filling anything in.
    EXPECT_EQ(dialog->currentField()->text(), QStringLiteral("wrong password"));
    // Two requests for two clicks show that both refusals came from the backend and not from a
    // check in the dialog. The count is taken before the third click adds to it.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/user/password")).size(), 2);

    // A failure that is not the backend's own: the connection text.
    answer("PATCH", QStringLiteral("/api/user/password"), 200, "[]");
    // The prepared reply has status 200 but holds a list where an object is expected, so a
    // successful status alone is not enough for the dialog to report success.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->saving(); }));
    EXPECT_EQ(dialog->error(), QStringLiteral("Connection failed. Check server."));
    EXPECT_EQ(page.topDialog(), dialog);
}

// Cancelling closes the dialog but doesn't withdraw the request. The first round keeps the page
// visible and expects the success message; the second hides the page and expects nothing.
TEST_F(AccountDialogs, SuccessAfterCancelIsShownOnlyWhileThePageIs) {
    signIn();
    for (const bool pageShown : {true, false}) {
        SCOPED_TRACE(pageShown);
        // The first round leaves the account with the new password. Without this reset the second
        // would send a wrong current password, and the wait for "another-pass" would be satisfied
        // before the request was handled.
        service.backend().demoAccount().password = kDemoPassword;
        AccountPageHarness page;
        page.open(std::nullopt);
        ChangePasswordDialog *dialog = openChangePassword(page);
        ASSERT_NE(dialog, nullptr);
        fill(dialog, kDemoPassword, QStringLiteral("another-pass"));
        // Holds the answer back long enough to cancel the dialog and hide the page while the
        // request is still in flight.
        service.injectFault(QStringLiteral("/api/user/password"), Fault::delay(300), 0);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(page.waitForNoDialog());
        if (!pageShown)
            page.screen->hide();
        ASSERT_TRUE(
            test::waitUntil([&] { return service.backend().demoAccount().password == "another-pass"; }));
        // The password changes at the backend before its answer reaches the page. This extra time
        // lets the answer arrive, so that in the hidden round a missing dialog means the message
        // was withheld, not that it was late.
        test::runFor(200);
        if (pageShown) {
            ASSERT_TRUE(page.waitForDialog(QStringLiteral("message-dialog")));
        } else {
            EXPECT_EQ(page.topDialog(), nullptr);
        }
    }
}

// Covers loading, listing, a revocation that works and one that is refused. The devices are
// recorded before the dialog opens, because it fetches the list at that point.
TEST_F(AccountDialogs, DevicesAreListedAndARevokedOneReloadsTheList) {
    BackendAccount &account = service.backend().demoAccount();
    service.backend().recordDevice(account, Json{{"deviceId", "d-1"}, {"name", "Office Laptop"}});
    // An empty name makes the tile fall back to "Unnamed device", which is the dialog's own text
    // and so is not wrapped in isolation marks like "Office Laptop".
    service.backend().recordDevice(account, Json{{"deviceId", "d-2"}, {"name", ""}});
    signIn();
    AccountPageHarness page;
    page.open(std::nullopt);
    DevicesDialog *dialog = openDevices(page);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->state(), DevicesDialog::State::loading);
    EXPECT_NE(dialog->findChild<QWidget *>(QStringLiteral("devices-spinner")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->state() == DevicesDialog::State::list; }));
    QList<DeviceTile *> tiles = dialog->tiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->name(), QString::fromUtf16(u"\u2068Office Laptop\u2069"));
    EXPECT_EQ(tiles[1]->name(), QStringLiteral("Unnamed device"));
    EXPECT_EQ(tiles[0]->stateText(), QStringLiteral("Active"));
    EXPECT_EQ(tiles[0]->iconColour(), AppPalette::current().success);
    ASSERT_NE(tiles[0]->revokeButton(), nullptr);
    EXPECT_EQ(tiles[0]->revokeButton()->label(), QStringLiteral("Revoke"));
    // Copied before the click, because the reload brings a new set of tiles and this one should
    // not be read afterwards.
    const qint64 revoked = tiles[0]->device().id;

    QTest::mouseClick(tiles[0]->revokeButton(), Qt::LeftButton);
    // The dialog is still in the list state right after the click, so waiting for that state alone
    // could pass on the old list. The second fetch is awaited first. Requests to /api/device/<id>
    // are counted under their own path and don't add to this number.
    ASSERT_TRUE(
        test::waitUntil([&] { return service.requestsTo(QStringLiteral("/api/device")).size() == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->state() == DevicesDialog::State::list; }));
    tiles = dialog->tiles();
    ASSERT_EQ(tiles.size(), 2);
    // A revoked device is kept in the list at the same place; its state text, icon colour and
    // missing button tell it apart.
    EXPECT_EQ(tiles[0]->device().id, revoked);
    EXPECT_EQ(tiles[0]->stateText(), QStringLiteral("Revoked"));
    EXPECT_EQ(tiles[0]->iconColour(), AppPalette::current().mutedText);
    EXPECT_EQ(tiles[0]->revokeButton(), nullptr) << "a revoked device has nothing to revoke";
    EXPECT_NE(tiles[1]->revokeButton(), nullptr);
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/device/%1").arg(revoked)).size(), 1);

    // A revocation the backend refuses changes nothing here and reaches the uncaught-error hook.
    const qint64 other = tiles[1]->device().id;
    service.injectFault(QStringLiteral("/api/device/%1").arg(other),
                        Fault::withStatus(500, R"({"success":false,"message":"Revocation failed"})"), 0);
    QTest::mouseClick(tiles[1]->revokeButton(), Qt::LeftButton);
    // The dialog shows no sign of the failure, so the hook's entry is the event to wait for. Once
    // it is there, the checks below can tell that the list was neither changed nor fetched again.
    ASSERT_TRUE(test::waitUntil([&] { return !uncaught.isEmpty(); }));
    EXPECT_EQ(uncaught, QStringList{QStringLiteral("Revocation failed")});
    EXPECT_EQ(dialog->state(), DevicesDialog::State::list);
    EXPECT_EQ(dialog->tiles().size(), 2);
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/device")).size(), 2) << "no reload";
}

// An empty list is a successful load: the state is list, with a message in place of tiles. A
// failed load has its own state and a red message.
TEST_F(AccountDialogs, DeviceListFailedOrEmpty) {
    signIn();
    AccountPageHarness page;
    page.open(std::nullopt);
    DevicesDialog *dialog = openDevices(page);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->state() == DevicesDialog::State::list; }));
    EXPECT_TRUE(dialog->tiles().isEmpty());
    EXPECT_EQ(dialog->message(), QStringLiteral("No devices are registered yet"));
    QTest::mouseClick(dialog->actions().first(), Qt::LeftButton);
    ASSERT_TRUE(page.waitForNoDialog());

    // Set after the first dialog has closed, so it affects just the fetch made by the second one.
    service.injectFault(QStringLiteral("/api/device"), Fault::withStatus(500, R"({"success":false})"), 0);
    dialog = openDevices(page);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->state() == DevicesDialog::State::failed; }));
    EXPECT_EQ(dialog->message(), QStringLiteral("Could not load your devices"));
    EXPECT_EQ(dialog->findChild<TextLabel *>(QStringLiteral("devices-message"))->colour(), accentRed());
    // Unlike a refused revocation, a failed load is handled inside the dialog and doesn't reach
    // the hook.
    EXPECT_TRUE(uncaught.isEmpty());
}

// Row 4 is the last one, "Delete account". The test first cancels the confirmation, then accepts
// it in a newly opened dialog.
TEST_F(AccountDialogs, DeletedAccountSignsOutAndCannotSignInAgain) {
    signIn();
    AccountPageHarness page;
    page.open(std::nullopt);
    QTest::mouseClick(page.screen->manageItems().at(4), Qt::LeftButton);
    ASSERT_TRUE(page.waitForDialog(QStringLiteral("delete-account-dialog")));
    auto *confirmation = page.topDialog<DialogCard>();
    EXPECT_EQ(confirmation->title()->text(), QStringLiteral("Delete account?"));
    ASSERT_EQ(confirmation->actions().size(), 2);
    EXPECT_EQ(confirmation->actions()[0]->label(), QStringLiteral("Cancel"));
    EXPECT_EQ(confirmation->actions()[1]->label(), QStringLiteral("Delete permanently"));

    // Cancel deletes nothing.
    QTest::mouseClick(confirmation->actions()[0], Qt::LeftButton);
    ASSERT_TRUE(page.waitForNoDialog());
    // A request sent by mistake would need a moment to reach the service, so the event loop runs
    // briefly before the log is checked.
    test::runFor(50);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/user/me")).isEmpty());

    QTest::mouseClick(page.screen->manageItems().at(4), Qt::LeftButton);
    ASSERT_TRUE(page.waitForDialog(QStringLiteral("delete-account-dialog")));
    QTest::mouseClick(page.topDialog<DialogCard>()->actions()[1], Qt::LeftButton);
    // Checked without waiting, so the confirmation must be gone by the time the click returns,
    // before the backend has answered.
    EXPECT_EQ(page.topDialog(), nullptr) << "the confirmation closes first";
    ASSERT_TRUE(test::waitUntil([&] { return page.signOuts == 1; }));
    const std::optional<LocalRequest> request = onlyRequestTo(QStringLiteral("/api/user/me"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "DELETE");
    // The sign-out counter shows just the page's side. A refused login with the old credentials
    // shows that the account is gone at the backend too.
    const std::optional<ApiException> again =
        logInFailure(service.backend().demoAccount().email, kDemoPassword);
    ASSERT_TRUE(again);
    EXPECT_EQ(page.topDialog(), nullptr);
}

// Both replies must end in a message and no sign-out, whether the backend refuses in its own words
// or answers with something unusable.
TEST_F(AccountDialogs, FailedDeletionKeepsTheAccountAndSaysSo) {
    signIn();
    const struct {
        QByteArray reply;
        const char *message;
    } cases[] = {
        // The backend's words, isolated.
        {R"({"success":false,"message":"Account is locked"})", "\u2068Account is locked\u2069"},
        {"[]", "Connection failed. Check server."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // The status follows from the first byte: the list "[]" is sent with 200, so its shape
        // alone makes it fail, while the object goes out with 409 as an ordinary refusal.
        answer("DELETE", QStringLiteral("/api/user/me"), c.reply.startsWith('[') ? 200 : 409, c.reply);
        // A new page for each reply starts with signOuts at 0 and no dialog left over from the
        // round before.
        AccountPageHarness page;
        page.open(std::nullopt);
        QTest::mouseClick(page.screen->manageItems().at(4), Qt::LeftButton);
        ASSERT_TRUE(page.waitForDialog(QStringLiteral("delete-account-dialog")));
        QTest::mouseClick(page.topDialog<DialogCard>()->actions()[1], Qt::LeftButton);
        ASSERT_TRUE(page.waitForDialog(QStringLiteral("message-dialog")));
        auto *message = page.topDialog<DialogCard>();
        EXPECT_EQ(message->title()->text(), QStringLiteral("Delete account"));
        EXPECT_EQ(message->findChild<TextLabel *>(QStringLiteral("dialog-message"))->text(),
                  QString::fromUtf8(c.message));
        EXPECT_EQ(page.signOuts, 0);
    }
    EXPECT_NO_THROW(test::waitFor(logIn(service.backend().demoAccount().email, kDemoPassword)));
}
