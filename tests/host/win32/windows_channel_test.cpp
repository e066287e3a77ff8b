// The "zelmo/windows" channel as the app reaches it through the running host.
#include "host_run.h"
#include "windows_channel_handler.h"

#include "bridge/windows_channel.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Values cross to the app as an object whose single key names the type. That keeps an empty text,
// empty bytes and none apart, which the argument checks below depend on.
json text(const std::string &value) {
    return {{"text", value}};
}
json bytes(const std::vector<int> &value) {
    return {{"bytes", value}};
}
// Stands for the answer to an earlier call, given by its position in the list, because protected
// bytes are not known until the host runs.
json resultOf(int index) {
    return {{"resultOf", index}};
}
json none() {
    return {{"none", nullptr}};
}

struct ChannelCase {
    const char *name;
    std::string method;
    json argument;
    json expected; // the outcome, or {"kind": "success", "nonEmptyBytes": true}
};

// An error outcome is compared whole, so the details must be present and none.
json errorOutcome(const std::string &code, const std::string &message) {
    return {{"kind", "error"}, {"code", code}, {"message", message}, {"details", {{"none", nullptr}}}};
}

const json kNotImplemented = {{"kind", "notImplemented"}};
// DPAPI output differs from one call to the next, so a protected result is checked only for being
// non-empty bytes. The round trip cases check what is in it.
const json kProtected = {{"kind", "success"}, {"nonEmptyBytes", true}};
// "Zelmo VPN — سلام ✓": a dash, Persian letters and a symbol outside the Basic Latin block.
const std::string kNonAscii = "Zelmo VPN \xe2\x80\x94 \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xe2\x9c\x93";

TEST(WindowsChannel, AnswersEveryCaseThroughTheRunningHost) {
    // The order matters: resultOf(0) and resultOf(2) point at the first and third entries, and the
    // last comparison of the test reads the same two. A case inserted before them shifts those
    // numbers.
    const std::vector<ChannelCase> cases = {
        {"protect the empty text", "dpapiProtect", text(""), kProtected},
        {"unprotect it again", "dpapiUnprotect", resultOf(0), {{"kind", "success"}, {"value", text("")}}},
        {"protect a non-ASCII text", "dpapiProtect", text(kNonAscii), kProtected},
        {"round trip of it",
         "dpapiUnprotect",
         resultOf(2),
         {{"kind", "success"}, {"value", text(kNonAscii)}}},
        {"unprotect nothing", "dpapiUnprotect", bytes({}),
         errorOutcome("invalid_argument", "Expected protected bytes")},
        {"unprotect a text", "dpapiUnprotect", text("abc"),
         errorOutcome("invalid_argument", "Expected protected bytes")},
        {"unprotect damaged data", "dpapiUnprotect", bytes({1, 2, 3, 4, 5, 6, 7, 8}),
         errorOutcome("dpapi_failed", "CryptUnprotectData failed")},
        {"protect none", "dpapiProtect", none(), errorOutcome("invalid_argument", "Expected a UTF-8 string")},
        {"protect bytes", "dpapiProtect", bytes({65}),
         errorOutcome("invalid_argument", "Expected a UTF-8 string")},
        {"one letter in another case", "dpapiprotect", text("x"), kNotImplemented},
        {"capitalised", "DpapiUnprotect", bytes({1}), kNotImplemented},
        {"another method", "protect", text("x"), kNotImplemented},
    };
    json calls = json::array();
    for (const ChannelCase &c : cases)
        calls.push_back({{"channel", "zelmo/windows"}, {"method", c.method}, {"argument", c.argument}});

    HostInstall install;
    // The calls are handed over before the start, and the report that comes back holds one outcome
    // for each of them, in the same order.
    install.setAppCalls(calls);
    PROCESS_INFORMATION host = install.start();
    const json outcomes = install.waitForReport()["outcomes"];
    // Stops the test on a mismatch, since the loop indexes outcomes by the position of the case.
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const json &outcome = outcomes[i];
        EXPECT_TRUE(outcome["answeredInCall"]) << cases[i].name << ": answered before the handler returned";
        if (cases[i].expected.contains("nonEmptyBytes")) {
            EXPECT_EQ(outcome["kind"], "success") << cases[i].name;
            EXPECT_FALSE(outcome["value"]["bytes"].empty()) << cases[i].name;
            continue;
        }
        // The comparison is exact and the expected values do not carry answeredInCall, so that key
        // is checked above and then dropped.
        json compared = outcome;
        compared.erase("answeredInCall");
        EXPECT_EQ(compared, cases[i].expected) << cases[i].name;
    }
    EXPECT_NE(outcomes[0]["value"], outcomes[2]["value"]);
    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

// What was protected from bytes that are not UTF-8 (only a caller inside the process can do that;
// the app's texts always are) comes back as an error, never as a text.
TEST(WindowsChannel, UnprotectedBytesThatAreNotUtf8AreAnErrorNotAText) {
    // Calls the handler directly, without a host. The callback writes to a local by reference, so
    // the handler has to answer before it returns; if it does not, the result is an empty optional
    // and the assertions below fail.
    const auto call = [](const std::string &method, bridge::ChannelValue argument) {
        std::optional<bridge::MethodAnswer> answer;
        HandleWindowsChannelCall(
            bridge::MethodCall{method, std::move(argument)},
            bridge::PendingResult([&](bridge::MethodAnswer given) { answer = std::move(given); }));
        return answer;
    };
    // The byte FF never occurs in UTF-8. D8 opens a two-byte sequence, so a text that ends with it
    // is cut short.
    for (const std::string &secret : {std::string("\xff\xfe secret"), std::string("abc\xd8")}) {
        const auto protectedData = call(bridge::kDpapiProtectMethod, bridge::ChannelValue(secret));
        ASSERT_TRUE(protectedData && protectedData->isSuccess());
        const auto answer = call(bridge::kDpapiUnprotectMethod, protectedData->value());
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->isError());
        EXPECT_EQ(answer->errorCode(), "dpapi_failed");
        // The code is the same as for damaged data; only the message tells that decryption worked
        // and the text check failed.
        EXPECT_EQ(answer->errorMessage(), "Unprotected data is not UTF-8 text");
    }
    // Here D8 is followed by its continuation byte B3, which makes one whole letter, so the same
    // path must succeed.
    const auto valid = call(bridge::kDpapiProtectMethod, bridge::ChannelValue(std::string("ok \xd8\xb3")));
    ASSERT_TRUE(valid && valid->isSuccess());
    const auto answer = call(bridge::kDpapiUnprotectMethod, valid->value());
    ASSERT_TRUE(answer && answer->isSuccess());
    EXPECT_EQ(answer->value().asText(), "ok \xd8\xb3");
}

} // namespace
