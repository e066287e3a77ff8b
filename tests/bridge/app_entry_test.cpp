/*
 * Tests the C entry through which a host starts the app: first the check of the start record
 * alone, then a real shared library loaded and driven over a LocalMessenger. Once started, the
 * library calls "started" on the host's channel, and whatever comes back it repeats on the report
 * channel, where the test can read it. Calls and answers run directly inside one another, so
 * results are checked right after each call with no event loop.
 */
#include "bridge/app_entry.h"
#include "bridge/local_messenger.h"
#include "support/bridge_printers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>
#include <string>
#include <vector>

using bridge::ChannelValue;
using bridge::LocalMessenger;
using bridge::MethodAnswer;
using bridge::MethodCall;
using bridge::MethodOutcome;
using bridge::PendingResult;
using bridge::ValueList;
using bridge::ValueMap;

namespace {
// Stands for the host's view: the test apps never draw into it.
int view = 0;
} // namespace

TEST(AppEntry, TheAppAcceptsOnlyAStartRecordOfThisContract) {
    LocalMessenger messenger;
    const char *arguments[] = {"--a"};
    const ZelmoAppStart good =
        bridge::makeAppStart(&messenger, 1, arguments, ZELMO_APP_VIEW_QT_WIDGET, &view);
    EXPECT_TRUE(bridge::isUsableAppStart(&good));
    // No arguments may come with a null array. The same null is refused below, where the count is
    // 1.
    const ZelmoAppStart noArguments =
        bridge::makeAppStart(&messenger, 0, nullptr, ZELMO_APP_VIEW_QT_WIDGET, &view);
    EXPECT_TRUE(bridge::isUsableAppStart(&noArguments));
    // Any address that is not null will do, as the check looks at the pointer and its kind and the
    // test library never draws.
    int window = 0;
    const ZelmoAppStart native =
        bridge::makeAppStart(&messenger, 0, nullptr, ZELMO_APP_VIEW_NATIVE_WINDOW, &window);
    EXPECT_TRUE(bridge::isUsableAppStart(&native));

    // Starts each time from a fresh copy of the good record and alters one field, so a refusal has
    // exactly one cause.
    const auto changed = [&](auto change) {
        ZelmoAppStart start = good;
        change(start);
        return start;
    };
    const struct {
        const char *name;
        ZelmoAppStart start;
    } bad[] = {
        {"other version", changed([](ZelmoAppStart &s) { s.version = bridge::kAppEntryVersion + 1; })},
        {"shorter record", changed([](ZelmoAppStart &s) { s.size = sizeof(ZelmoAppStart) - 1; })},
        {"no messenger", changed([](ZelmoAppStart &s) { s.messenger = nullptr; })},
        {"negative count", changed([](ZelmoAppStart &s) { s.argc = -1; })},
        {"arguments missing", changed([](ZelmoAppStart &s) { s.argv = nullptr; })},
        {"no view", changed([](ZelmoAppStart &s) { s.view = nullptr; })},
        {"no view kind", changed([](ZelmoAppStart &s) { s.viewKind = 0; })},
        {"unknown view kind", changed([](ZelmoAppStart &s) { s.viewKind = 3; })},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(bridge::isUsableAppStart(&c.start));
    }
    EXPECT_FALSE(bridge::isUsableAppStart(nullptr));
}

// The host's side, as the hosts do it: load the library, find the entry by name, start it with
// the messenger, then talk across the boundary in both directions. The library stays loaded
// until the process ends, as in the hosts (its handler lives in the messenger).
class LoadedApp : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = std::string(ZELMO_TEST_BIN_DIR) + "/bridge_test_app.so";
        // RTLD_NOW makes a missing symbol fail here and not in the middle of a later call;
        // RTLD_LOCAL keeps the library's symbols from serving other libraries. Loading it again in
        // the same process returns the same copy, so its static state carries over between tests.
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        entry = reinterpret_cast<ZelmoAppMain>(dlsym(library, bridge::kAppMainSymbol));
        ASSERT_NE(entry, nullptr) << dlerror();

        // Both handlers capture this, which holds because the messenger is a member and goes with
        // the fixture.
        messenger.setMethodCallHandler("bridge_test/host",
                                       [this](const MethodCall &call, PendingResult result) {
                                           hostCalls.push_back(call);
                                           // Keeping the result leaves the call open after the
                                           // handler returns, which lets a test choose when and
                                           // how the host answers.
                                           if (call.method == "started")
                                               startedResult = result; // answered later by the test
                                       });
        messenger.setMethodCallHandler("bridge_test/report",
                                       [this](const MethodCall &call, PendingResult result) {
                                           reports.push_back(call);
                                           result.success();
                                       });
    }

    LocalMessenger messenger;
    ZelmoAppMain entry = nullptr;
    std::vector<MethodCall> hostCalls;
    std::vector<MethodCall> reports;
    // Empty until "started" arrives, so it also tells whether the app reached the host.
    std::optional<PendingResult> startedResult;
};

TEST_F(LoadedApp, StartsWithItsArgumentsAndHearsTheHostsLaterAnswer) {
    // Covers bytes outside ASCII, which must arrive unchanged, and an empty argument, which must
    // be kept and not dropped.
    const char *arguments[] = {"--minimized", "\xD9\x88\xDB\x8C\xE2\x80\x8C\xD9\xBE\xDB\x8C", ""};
    const ZelmoAppStart start =
        bridge::makeAppStart(&messenger, 3, arguments, ZELMO_APP_VIEW_QT_WIDGET, &view);
    ASSERT_EQ(entry(&start), 0);

    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(hostCalls[0], (MethodCall{"started", ValueList{"--minimized", arguments[1], ""}}));
    ASSERT_TRUE(startedResult.has_value());
    // The app must not report before the host has answered.
    EXPECT_TRUE(reports.empty());

    // Runs the app's waiting callback at once, so its report is there when this call returns.
    startedResult->success(ChannelValue("welcome"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (MethodCall{"answered", ValueMap{{"kind", "success"}, {"value", "welcome"}}}));
}

TEST_F(LoadedApp, AnswersTheHostsCallsOnItsOwnChannel) {
    const ZelmoAppStart start = bridge::makeAppStart(&messenger, 0, nullptr, ZELMO_APP_VIEW_QT_WIDGET, &view);
    ASSERT_EQ(entry(&start), 0);
    ASSERT_TRUE(messenger.hasMethodCallHandler("bridge_test/app"));

    // Nests a byte list, a double and a bool, so the echo shows that types as well as values
    // survive the boundary.
    const ChannelValue payload(
        ValueMap{{"bytes", bridge::ByteList{0, 1, 255}}, {"list", ValueList{1.5, true}}});
    std::vector<MethodOutcome> outcomes;
    const auto record = [&outcomes](MethodOutcome outcome) { outcomes.push_back(std::move(outcome)); };
    messenger.invokeMethod("bridge_test/app", MethodCall{"echo", payload}, record);
    // Method names are case-sensitive: "Echo" is unknown and gets "not implemented", not an error.
    messenger.invokeMethod("bridge_test/app", MethodCall{"Echo", payload}, record);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], MethodOutcome(MethodAnswer::success(payload)));
    EXPECT_TRUE(outcomes[1].isNotImplemented());
}

TEST_F(LoadedApp, ReportsAHostWithoutTheChannelAsNoHandler) {
    // Passing null removes the handler that SetUp installed.
    messenger.setMethodCallHandler("bridge_test/host", nullptr);
    const ZelmoAppStart start = bridge::makeAppStart(&messenger, 0, nullptr, ZELMO_APP_VIEW_QT_WIDGET, &view);
    // A host without the channel is no reason to fail the start: the entry still returns 0 and the
    // app learns of it through the outcome of its call.
    EXPECT_EQ(entry(&start), 0);
    EXPECT_TRUE(hostCalls.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (MethodCall{"answered", ValueMap{{"kind", "no handler"}}}));
}

TEST_F(LoadedApp, RefusesAStartRecordOfAnotherContract) {
    ZelmoAppStart start = bridge::makeAppStart(&messenger, 0, nullptr, ZELMO_APP_VIEW_QT_WIDGET, &view);
    start.version = bridge::kAppEntryVersion + 1;
    // The record is refused before anything else happens, so no call goes out and no handler is
    // set. The last check is meaningful although the library stays loaded, because each test has a
    // new messenger.
    EXPECT_EQ(entry(&start), 2);
    EXPECT_TRUE(hostCalls.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(messenger.hasMethodCallHandler("bridge_test/app"));
}
