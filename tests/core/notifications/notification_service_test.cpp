/*
 * Tests the notification service against a fake host. A local messenger stands in for the process
 * messenger, and the fixture records each method call on the notifications channel before
 * answering it as the test chose. The on/off setting comes from a prefs.json file that tests write
 * before calling _show. Failures are treated differently by origin: one while showing is
 * swallowed, while one from reading the setting or from initialize reaches the caller.
 */
#include "core/notifications/notification_service.h"

#include "bridge/local_messenger.h"
#include "bridge/notifications_channel.h"
#include "bridge/plugin_channels.h"
#include "core/common/app_error.h"
#include "core/common/json.h"
#include "core/common/method_channel_client.h"

#include "support/task_failure.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

QString prefsFolder() {
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("ZelmoVPN"));
}

// The assertions are fatal, which GoogleTest allows only in functions returning void. A failure
// ends this helper but not the test that called it.
void writePrefs(const QByteArray &content) {
    const QString folder = prefsFolder();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("prefs.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

bridge::ChannelValue showArgument(const std::string &title, const std::string &body) {
    return bridge::ValueMap{{"title", title}, {"body", body}};
}

// Plays the host's notification plugin: records every call and answers as told.
class NotificationServiceTest : public ::testing::Test {
protected:
    using Answer = std::function<void(const bridge::MethodCall &, bridge::PendingResult)>;

    void SetUp() override {
        // Removes prefs left by an earlier test, so each test starts with the setting at its
        // default.
        QDir(prefsFolder()).removeRecursively();
        answer = [](const bridge::MethodCall &, bridge::PendingResult result) { result.success(); };
        // The handler looks up the answer member on each call, so a test can assign a new answer
        // later without registering again. The call is recorded first and is therefore counted
        // even when the answer throws.
        messenger.setMethodCallHandler(bridge::kNotificationsChannel,
                                       [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                           calls.push_back(call);
                                           answer(call, std::move(result));
                                       });
        MethodChannelClient::setProcessMessenger(&messenger);
    }
    // The messenger is a member and dies with the fixture, so the process-wide pointer to it must
    // be cleared before that.
    void TearDown() override { MethodChannelClient::setProcessMessenger(nullptr); }

    bridge::LocalMessenger messenger;
    std::vector<bridge::MethodCall> calls;
    Answer answer;
};

} // namespace

TEST_F(NotificationServiceTest, ShowSendsTitleAndBodyWhileNotificationsAreOn) {
    const struct {
        const char *name;
        QByteArray prefs; // empty: no file, the setting's default
    } cases[] = {{"default", {}}, {"switched on", R"({"notificationsEnabled":true})"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.prefs.isEmpty())
            writePrefs(c.prefs);
        // Both cases share one fixture, so the calls of the previous case would spoil the count
        // below.
        calls.clear();
        test::waitFor(NotificationService::_show(QStringLiteral("Zelmo VPN connected"),
                                                 QStringLiteral("You're now protected via Germany.")));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "show");
        EXPECT_EQ(calls[0].argument,
                  showArgument("Zelmo VPN connected", "You're now protected via Germany."));
    }
}

TEST_F(NotificationServiceTest, TextsTravelAsUtf8) {
    const QString title = QStringLiteral("زلمو ویپیان متصل شد");
    const QString body = QStringLiteral("اکنون از طریق آلمان محافظت میشوید.");
    test::waitFor(NotificationService::_show(title, body));
    ASSERT_EQ(calls.size(), 1u);
    // toStdString() encodes as UTF-8, so non-Latin text must reach the host as the same bytes.
    EXPECT_EQ(calls[0].argument, showArgument(title.toStdString(), body.toStdString()));
}

TEST_F(NotificationServiceTest, NothingIsSentWhileNotificationsAreOff) {
    writePrefs(R"({"notificationsEnabled":false})");
    // A null failure means the task completed normally: switched off is not an error, just nothing
    // sent.
    EXPECT_EQ(test::failureOf(NotificationService::_show(QStringLiteral("t"), QStringLiteral("b"))), nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(NotificationServiceTest, AFailureToShowIsSwallowed) {
    // These are the ways a host can let the call down. In the last one the handler returns without
    // using its result, and _show must still finish rather than wait for ever.
    const struct {
        const char *name;
        Answer answer;
    } cases[] = {
        {"error answer", [](const bridge::MethodCall &,
                            bridge::PendingResult result) { result.error("show_failed", "Toast refused"); }},
        {"not implemented",
         [](const bridge::MethodCall &, bridge::PendingResult result) { result.notImplemented(); }},
        {"handler throws", [](const bridge::MethodCall &,
                              bridge::PendingResult) { throw std::runtime_error("plugin crashed"); }},
        {"never answered", [](const bridge::MethodCall &, bridge::PendingResult) {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        calls.clear();
        EXPECT_EQ(test::failureOf(NotificationService::_show(QStringLiteral("t"), QStringLiteral("b"))),
                  nullptr);
        // One call shows that the request did reach the host and was not retried after the
        // failure.
        EXPECT_EQ(calls.size(), 1u);
    }
}

TEST_F(NotificationServiceTest, AHostWithoutTheChannelIsSwallowed) {
    // First the messenger exists but has no handler for the channel, then there is no messenger at
    // all. Neither may trouble the caller.
    messenger.setMethodCallHandler(bridge::kNotificationsChannel, {});
    EXPECT_EQ(test::failureOf(NotificationService::_show(QStringLiteral("t"), QStringLiteral("b"))), nullptr);
    MethodChannelClient::setProcessMessenger(nullptr);
    EXPECT_EQ(test::failureOf(NotificationService::_show(QStringLiteral("t"), QStringLiteral("b"))), nullptr);
}

TEST_F(NotificationServiceTest, AFailureToReadTheSettingReachesTheCaller) {
    // The text "yes" is not a boolean, and reading it raises TypeError. Only the sending part
    // swallows failures, so this one passes through, and nothing is sent.
    writePrefs(R"({"notificationsEnabled":"yes"})");
    EXPECT_THROW(
        test::rethrow(test::failureOf(NotificationService::_show(QStringLiteral("t"), QStringLiteral("b")))),
        TypeError);
    EXPECT_TRUE(calls.empty());
}

TEST_F(NotificationServiceTest, InitializeRegistersTheAppNameAndShortcutPolicy) {
    test::waitFor(NotificationService::initialize());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "initialize");
    // The whole argument map is compared, so an added or renamed key fails here as well.
    EXPECT_EQ(calls[0].argument, bridge::ChannelValue(bridge::ValueMap{{"appName", "Zelmo VPN"},
                                                                       {"shortcutPolicy", "requireCreate"}}));
}

TEST_F(NotificationServiceTest, InitializeFailsWhenTheHostRefuses) {
    answer = [](const bridge::MethodCall &, bridge::PendingResult result) {
        result.error("setup_failed", "No shortcut");
    };
    try {
        test::waitFor(NotificationService::initialize());
        FAIL() << "expected a failure";
    } catch (const AppError &e) {
        // The host's own text must survive in the AppError, so that the reason for the refusal is
        // not lost.
        EXPECT_TRUE(e.message().contains(QStringLiteral("No shortcut"))) << e.message().toStdString();
    }

    // A missing handler, which _show tolerates, is a failure for initialize.
    messenger.setMethodCallHandler(bridge::kNotificationsChannel, {});
    EXPECT_THROW(test::rethrow(test::failureOf(NotificationService::initialize())), AppError);
}
