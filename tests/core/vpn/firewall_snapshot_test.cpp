/*
 * Checks how the state of a firewall profile, and a snapshot of all three profiles, is read from
 * PowerShell's JSON, written into a marker and read back. The two readers differ in strictness:
 * fromPowerShell throws when the answer does not hold each profile once, while fromMarker answers
 * unusable text with the default snapshot, so that a restore still has something to apply.
 * Expected values are built with state(), and failureOf() turns a thrown error into its message,
 * so the tables can compare plain values.
 */
#include "core/vpn/firewall_snapshot.h"

#include "core/common/app_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// The braces fill the name, the action and the enabled value in that order. std::nullopt means
// that the enabled value is not known, which is not the same as false.
FirewallProfileState state(const char *name, const char *action, std::optional<bool> enabled) {
    return {QString::fromLatin1(name), QString::fromLatin1(action), enabled};
}

// Only an AppError is turned into text. An exception of an unrelated type passes through and fails
// the test, so it cannot be taken for an expected refusal.
QString failureOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const AppError &error) {
        return error.message();
    }
    // Reached only when work() returned normally. The text must differ from every real message,
    // because callers compare against it to notice that nothing was thrown.
    return QStringLiteral("<no failure>");
}

} // namespace

// The same reader accepts PowerShell's member names and the marker's own. PowerShell gives the
// enabled value as text, matched without regard to case, and the marker gives it as a boolean. A
// missing action reads as Allow: {"Name":"Public","Enabled":"TRUE"} becomes Public, Allow, true.
// The number 1 is neither form, so it leaves the value unknown.
TEST(FirewallProfileState, ReadsPowerShellAndMarkerMembers) {
    struct Case {
        const char *json;
        FirewallProfileState expected;
    };
    const std::vector<Case> cases{
        {R"({"Name":"Domain","DefaultOutboundAction":"Block","Enabled":"True"})",
         state("Domain", "Block", true)},
        {R"({"Name":"Private","DefaultOutboundAction":"Allow","Enabled":"False"})",
         state("Private", "Allow", false)},
        // PowerShell's third enabled value, and any other text, is no known state: a restore must
        // leave such a profile on rather than switch it off.
        {R"({"Name":"Public","DefaultOutboundAction":"NotConfigured","Enabled":"NotConfigured"})",
         state("Public", "NotConfigured", std::nullopt)},
        {R"({"Name":"Public","Enabled":"maybe"})", state("Public", "Allow", std::nullopt)},
        {R"({"Name":"Public","Enabled":""})", state("Public", "Allow", std::nullopt)},
        {R"({"Name":"Public","Enabled":"TRUE"})", state("Public", "Allow", true)},
        {R"({"Name":"Public","Enabled":"false"})", state("Public", "Allow", false)},
        {R"({"name":"Domain","outboundAction":"Block","enabled":true})", state("Domain", "Block", true)},
        {R"({"name":"Domain","outboundAction":"Block","enabled":false})", state("Domain", "Block", false)},
        {R"({"name":"Domain","outboundAction":"Block"})", state("Domain", "Block", std::nullopt)},
        {R"({"name":"Domain","enabled":null})", state("Domain", "Allow", std::nullopt)},
        {R"({"name":"Domain","enabled":1})", state("Domain", "Allow", std::nullopt)},
        // PowerShell's members come first; a null one gives way to the marker's.
        {R"({"Name":"Private","name":"Domain","DefaultOutboundAction":"Block","outboundAction":"Allow"})",
         state("Private", "Block", std::nullopt)},
        {R"({"Name":null,"name":"Public","Enabled":null,"enabled":true})", state("Public", "Allow", true)},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the JSON text in
    // the message tells which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(FirewallProfileState::fromJson(json::parse(QString::fromLatin1(c.json))), c.expected)
            << c.json;
}

// Unlike the enabled text, names and actions must match in case: "domain" and "block" are refused.
// A missing action falls back to Allow, but an empty one is refused. A name that is missing or is
// not text gives the same message as an unknown name.
TEST(FirewallProfileState, RejectsUnknownProfilesAndActions) {
    struct Case {
        const char *json;
        const char *failure;
    };
    const std::vector<Case> cases{
        {R"({"Name":"Work","DefaultOutboundAction":"Allow"})", "Unknown firewall profile"},
        {R"({"Name":"domain"})", "Unknown firewall profile"},
        {R"({"DefaultOutboundAction":"Allow"})", "Unknown firewall profile"},
        {R"({"Name":7})", "Unknown firewall profile"},
        {R"({"Name":"Domain","DefaultOutboundAction":"Deny"})", "Unknown outbound firewall action"},
        {R"({"Name":"Domain","DefaultOutboundAction":"block"})", "Unknown outbound firewall action"},
        {R"({"name":"Domain","outboundAction":""})", "Unknown outbound firewall action"},
    };
    for (const Case &c : cases) {
        // Parsed outside failureOf(), so the message that is compared can only come from fromJson
        // and not from the JSON parser.
        const Json value = json::parse(QString::fromLatin1(c.json));
        EXPECT_EQ(failureOf([&] { FirewallProfileState::fromJson(value); }), QString::fromLatin1(c.failure))
            << c.json;
    }
    // A value that is not an object at all is reported by its type of exception, not by one of the
    // two messages above.
    EXPECT_THROW(FirewallProfileState::fromJson(json::parse(QStringLiteral(R"("Domain")"))), TypeError);
}

// An unknown enabled value leaves the member out instead of writing null or false. The reader
// turns a missing member back into std::nullopt, so nothing is lost between writing and reading.
// Comparing the text also fixes the order of the members and the absence of spaces.
TEST(FirewallProfileState, WritesEnabledOnlyWhenKnown) {
    EXPECT_EQ(json::compact(state("Domain", "Block", true).toJson()),
              R"({"name":"Domain","outboundAction":"Block","enabled":true})");
    EXPECT_EQ(json::compact(state("Public", "NotConfigured", false).toJson()),
              R"({"name":"Public","outboundAction":"NotConfigured","enabled":false})");
    EXPECT_EQ(json::compact(state("Private", "Allow", std::nullopt).toJson()),
              R"({"name":"Private","outboundAction":"Allow"})");
}

// With no enabled value in the default, a restore from it opens outbound traffic without claiming
// to know whether a profile had been on or off.
TEST(FirewallSnapshot, DefaultAllowsEveryProfileAndLeavesEnabledAlone) {
    const FirewallSnapshot expected{{state("Domain", "Allow", std::nullopt),
                                     state("Private", "Allow", std::nullopt),
                                     state("Public", "Allow", std::nullopt)}};
    EXPECT_EQ(FirewallSnapshot::defaultSnapshot(), expected);
}

TEST(FirewallSnapshot, ReadsTheProfileQueryInItsOrder) {
    // The answer ends in a Windows line break after the closing bracket, so the reader has to
    // accept white space around the JSON. Its order, Public, Domain, Private, differs from the
    // default's on purpose of the comparison below.
    const FirewallSnapshot snapshot = FirewallSnapshot::fromPowerShell(QStringLiteral(
        R"([{"Name":"Public","DefaultOutboundAction":"Block","Enabled":"True"},)"
        R"({"Name":"Domain","DefaultOutboundAction":"Allow","Enabled":"False"},)"
        R"({"Name":"Private","DefaultOutboundAction":"NotConfigured","Enabled":"NotConfigured"}])"
        "\r\n"));
    const FirewallSnapshot expected{{state("Public", "Block", true), state("Domain", "Allow", false),
                                     state("Private", "NotConfigured", std::nullopt)}};
    EXPECT_EQ(snapshot, expected);
}

// Neither the count nor the names are enough alone. Domain, Private, Public, Public holds every
// name but has four entries; Domain, Domain, Public has three entries but lacks Private. Both are
// refused. With three entries, a bad name or action gives its own message instead of the one about
// missing profiles.
TEST(FirewallSnapshot, ProfileQueryMustHoldEachProfileOnce) {
    struct Case {
        const char *output;
        const char *failure; // nullptr: any failure
    };
    const std::vector<Case> cases{
        {R"([{"Name":"Domain"},{"Name":"Private"}])", "All firewall profiles are required"},
        // One object counts as a list of one.
        {R"({"Name":"Domain","DefaultOutboundAction":"Allow","Enabled":"True"})",
         "All firewall profiles are required"},
        {R"([])", "All firewall profiles are required"},
        {R"([{"Name":"Domain"},{"Name":"Private"},{"Name":"Public"},{"Name":"Public"}])",
         "All firewall profiles are required"},
        {R"([{"Name":"Domain"},{"Name":"Domain"},{"Name":"Public"}])", "All firewall profiles are required"},
        {R"([{"Name":"Domain"},{"Name":"Private"},{"Name":"Guest"}])", "Unknown firewall profile"},
        {R"([{"Name":"Domain"},{"Name":"Private"},{"Name":"Public","DefaultOutboundAction":"Drop"}])",
         "Unknown outbound firewall action"},
        {R"([{"Name":"Domain"},{"Name":"Private"},"Public"])", nullptr},
        {R"("Domain")", nullptr},
        {"", nullptr},
        {"Get-NetFirewallProfile : Access is denied.", nullptr},
        {R"([{"Name":"Domain"},)", nullptr},
    };
    for (const Case &c : cases) {
        const QString failure =
            failureOf([&] { FirewallSnapshot::fromPowerShell(QString::fromLatin1(c.output)); });
        // For rows without an expected message this is the whole check: reading must fail with an
        // AppError, whatever its wording.
        EXPECT_NE(failure, QStringLiteral("<no failure>")) << c.output;
        if (c.failure) {
            EXPECT_EQ(failure, QString::fromLatin1(c.failure)) << c.output;
        }
    }
}

TEST(FirewallSnapshot, MarkerIsCompactJsonWithVersionUtcTimeAndProfiles) {
    const FirewallSnapshot snapshot{{state("Domain", "Allow", true), state("Private", "Block", false),
                                     state("Public", "NotConfigured", std::nullopt)}};
    // The last six digits are the fraction of the second: 1772874341 seconds and 123456
    // microseconds give 09:05:41.123456 in the expected text.
    const DateTime createdAt = DateTime::fromMicrosecondsSinceEpoch(1772874341123456, true);
    const QString expected =
        QStringLiteral(R"({"version":3,"createdAt":"2026-03-07T09:05:41.123456Z","profiles":[)"
                       R"({"name":"Domain","outboundAction":"Allow","enabled":true},)"
                       R"({"name":"Private","outboundAction":"Block","enabled":false},)"
                       R"({"name":"Public","outboundAction":"NotConfigured"}]})");
    EXPECT_EQ(snapshot.toMarkerJson(createdAt), expected);
    // A local time is written as the same moment in UTC.
    EXPECT_EQ(snapshot.toMarkerJson(createdAt.toLocal()), expected);
    // A time without microseconds gets three digits, .000, instead of six. An empty snapshot still
    // writes its profiles member as an empty list; fromMarker would answer that text with the
    // default.
    EXPECT_EQ(FirewallSnapshot{}.toMarkerJson(DateTime::fromMillisecondsSinceEpoch(1772874341000, true)),
              R"({"version":3,"createdAt":"2026-03-07T09:05:41.000Z","profiles":[]})");
}

// The three profiles cover an enabled value of true, false and unknown, in an order other than the
// default's. Only snapshots are compared, so the creation time in the marker plays no part.
TEST(FirewallSnapshot, MarkerReadsBackWhatWasWritten) {
    const FirewallSnapshot snapshot{{state("Public", "Block", true),
                                     state("Domain", "NotConfigured", std::nullopt),
                                     state("Private", "Allow", false)}};
    EXPECT_EQ(FirewallSnapshot::fromMarker(snapshot.toMarkerJson()), snapshot);
}

// The block switched all three profiles: one the marker does not list goes back to the default.
TEST(FirewallSnapshot, MarkerWithFewerProfilesGivesTheOthersTheDefault) {
    EXPECT_EQ(FirewallSnapshot::fromMarker(QStringLiteral(
                  R"({"profiles":[{"name":"Domain","outboundAction":"Block","enabled":true}]})")),
              (FirewallSnapshot{{state("Domain", "Block", true), state("Private", "Allow", std::nullopt),
                                 state("Public", "Allow", std::nullopt)}}));
    // Listed profiles keep the marker's order and the missing ones follow: Public and Domain are
    // read first, then Private is added with Allow and no enabled value.
    EXPECT_EQ(
        FirewallSnapshot::fromMarker(QStringLiteral(
            R"({"profiles":[{"name":"Public","outboundAction":"Block"},{"name":"Domain","outboundAction":"NotConfigured"}]})")),
        (FirewallSnapshot{{state("Public", "Block", std::nullopt),
                           state("Domain", "NotConfigured", std::nullopt),
                           state("Private", "Allow", std::nullopt)}}));
}

// Nesting deeper than any real answer is refused when read, not written out later.
TEST(FirewallSnapshot, DeeplyNestedValuesAreRefused) {
    // The brackets are balanced, 100000 of each, so the text is well-formed JSON and its depth is
    // what gets it refused.
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    EXPECT_EQ(FirewallSnapshot::fromMarker(QStringLiteral(R"({"profiles":[{"name":)") + deep +
                                           QStringLiteral("}]}")),
              FirewallSnapshot::defaultSnapshot());
    // The same value makes the strict reader throw, where the marker reader above falls back to
    // the default.
    EXPECT_THROW(
        FirewallSnapshot::fromPowerShell(QStringLiteral(R"([{"Name":)") + deep + QStringLiteral("}]")),
        AppError);
}

// One bad entry discards the whole marker. In the row with Domain and Work, the valid Block for
// Domain is not kept; all three profiles get the default. This differs from a marker that merely
// lists fewer profiles, whose valid entries are used.
TEST(FirewallSnapshot, MarkerThatCannotBeUnderstoodGivesTheDefault) {
    const std::vector<const char *> markers{
        "",
        "not json",
        R"({"version":3,"createdAt":"2026-03-07T09:05:41.123Z","profiles":[{"name":"Dom)",
        R"([{"name":"Domain","outboundAction":"Block"}])",
        R"({"version":3})",
        R"({"profiles":null})",
        R"({"profiles":{"name":"Domain","outboundAction":"Block"}})",
        R"({"profiles":[{"name":"Domain","outboundAction":"Block"},{"name":"Work"}]})",
        R"({"profiles":[{"name":"Domain","outboundAction":"Deny"}]})",
        R"({"profiles":["Domain"]})",
        // Restoring nothing would leave the block in force.
        R"({"profiles":[]})",
    };
    for (const char *text : markers)
        EXPECT_EQ(FirewallSnapshot::fromMarker(QString::fromLatin1(text)),
                  FirewallSnapshot::defaultSnapshot())
            << text;
}

// Neither an unfamiliar version nor a creation time that is no date makes the marker unusable, and
// extra members are ignored at both levels. Refusing such a marker would lose the saved Block and
// disabled state of Private.
TEST(FirewallSnapshot, MarkerReadsOnlyProfiles) {
    const FirewallSnapshot snapshot = FirewallSnapshot::fromMarker(QStringLiteral(
        R"({"version":99,"createdAt":"yesterday","extra":[1,2],"profiles":[{"name":"Private","outboundAction":"Block","enabled":false,"note":"x"}]})"));
    EXPECT_EQ(snapshot,
              (FirewallSnapshot{{state("Private", "Block", false), state("Domain", "Allow", std::nullopt),
                                 state("Public", "Allow", std::nullopt)}}));
}
