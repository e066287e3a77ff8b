// Desktop notifications through the tray icon: the answers the app relies on (offscreen there is
// no tray, so nothing is shown, which the channel allows).
#include "host_channel_call.h"

#include "host/linux/host_icon.h"
#include "host/linux/host_tray.h"
#include "host/linux/notifications_plugin.h"

#include "bridge/notifications_channel.h"

using bridge::ValueMap;

namespace {

// Calls the plugin directly, without a messenger. The tray is declared before the plugin because
// the plugin takes its address, and so it is also destroyed after it.
class NotificationsPluginTest : public ::testing::Test {
protected:
    bridge::MethodOutcome call(const std::string &method, bridge::ChannelValue argument) {
        return callHandler(
            [this](const bridge::MethodCall &c, const bridge::PendingResult &r) { plugin.handle(c, r); },
            method, std::move(argument));
    }

    HostTray tray{hostIcon()};
    NotificationsPlugin plugin{&tray};
};

// Both methods succeed with no value. They run on one plugin object, since showing is accepted
// only after that object has been initialized.
TEST_F(NotificationsPluginTest, InitializeThenShowSucceed) {
    const bridge::MethodOutcome initialized =
        call(bridge::kNotificationsInitializeMethod,
             ValueMap{{"appName", "Zelmo VPN"}, {"shortcutPolicy", "requireCreate"}});
    EXPECT_TRUE(initialized.isSuccess() && initialized.value().isNone());
    const bridge::MethodOutcome shown =
        call(bridge::kNotificationsShowMethod, ValueMap{{"title", "Connected"}, {"body", "Germany"}});
    EXPECT_TRUE(shown.isSuccess() && shown.value().isNone());
}

TEST_F(NotificationsPluginTest, ShowBeforeInitializeAndMissingKeysAreErrors) {
    // The argument is complete, so the error can only come from the missing initialize call.
    const bridge::MethodOutcome early =
        call(bridge::kNotificationsShowMethod, ValueMap{{"title", "t"}, {"body", "b"}});
    ASSERT_TRUE(early.isError());
    EXPECT_TRUE(early.errorDetails().isNone());

    // The first map lacks the shortcut policy and the second has a number where the app name
    // should be text.
    for (const ValueMap &argument :
         {ValueMap{{"appName", "Zelmo VPN"}}, ValueMap{{"appName", 1}, {"shortcutPolicy", "x"}}})
        EXPECT_TRUE(call(bridge::kNotificationsInitializeMethod, argument).isError());
    // Initializes properly first. Without this the calls below would fail for the earlier reason
    // and say nothing about their own arguments.
    call(bridge::kNotificationsInitializeMethod,
         ValueMap{{"appName", "Zelmo VPN"}, {"shortcutPolicy", "requireCreate"}});
    // One map without a body, and one argument that is not a map at all.
    for (const bridge::ChannelValue &argument :
         {bridge::ChannelValue(ValueMap{{"title", "t"}}), bridge::ChannelValue("t")})
        EXPECT_TRUE(call(bridge::kNotificationsShowMethod, argument).isError());
    // The method name is case-sensitive, so "Show" is unknown even with a valid argument.
    EXPECT_TRUE(call("Show", ValueMap{{"title", "t"}, {"body", "b"}}).isNotImplemented());
}

// The notification server reads markup: outside text in a title or body shows as written.
TEST(NotificationsPluginText, MarkupIsEscaped) {
    // Angle brackets, double quotes and ampersands are replaced, while the apostrophe stays as it
    // is. The "&lt;" case shows that text which already looks escaped is escaped once more, giving
    // "&amp;lt;", so the user sees the original characters. The last case checks that UTF-8 bytes
    // are decoded as such and not one by one.
    const struct {
        const char *text;
        QString shown;
    } cases[] = {
        {"You're now protected via Germany.", QStringLiteral("You're now protected via Germany.")},
        {"<b>Germany</b>", QStringLiteral("&lt;b&gt;Germany&lt;/b&gt;")},
        {"<a href=\"https://example.test\">update</a>",
         QStringLiteral("&lt;a href=&quot;https://example.test&quot;&gt;update&lt;/a&gt;")},
        {"<img src=\"file:///etc/passwd\"/>",
         QStringLiteral("&lt;img src=&quot;file:///etc/passwd&quot;/&gt;")},
        {"Bosnia & Herzegovina", QStringLiteral("Bosnia &amp; Herzegovina")},
        {"&lt;", QStringLiteral("&amp;lt;")},
        {"\xd8\xaa\xd9\x87\xd8\xb1\xd8\xa7\xd9\x86", QString::fromUtf16(u"\u062a\u0647\u0631\u0627\u0646")},
    };
    for (const auto &c : cases) {
        // Names the failing text in the report, since all cases share one check.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NotificationsPlugin::_markupEscaped(c.text), c.shown);
    }
}

} // namespace
