#include "core/models/split_tunnel_config.h"

#include <gtest/gtest.h>

namespace {

SplitTunnelConfig withApps(const QStringList &apps) {
    return SplitTunnelConfig().copyWith({.apps = apps});
}

} // namespace

TEST(SplitTunnelConfig, DefaultIsBypassSelectedWithEmptyLists) {
    const SplitTunnelConfig config;
    EXPECT_EQ(config.mode(), SplitTunnelMode::bypassSelected);
    EXPECT_TRUE(config.apps().isEmpty());
    EXPECT_TRUE(config.forceVpnHosts().isEmpty());
    EXPECT_TRUE(config.bypassHosts().isEmpty());
}

TEST(SplitTunnelConfig, CopyWithReplacesOnlyWhatIsGivenAndLeavesTheOriginal) {
    const SplitTunnelConfig original(SplitTunnelMode::bypassSelected, {"a.exe"}, {"force.example"},
                                     {"bypass.example"});
    const SplitTunnelConfig changed = original.copyWith({.bypassHosts = QStringList{"other.example"}});
    EXPECT_EQ(changed.mode(), SplitTunnelMode::bypassSelected);
    EXPECT_EQ(changed.apps(), QStringList({"a.exe"}));
    EXPECT_EQ(changed.forceVpnHosts(), QStringList({"force.example"}));
    EXPECT_EQ(changed.bypassHosts(), QStringList({"other.example"}));
    EXPECT_EQ(original.bypassHosts(), QStringList({"bypass.example"}));

    const SplitTunnelConfig all = original.copyWith({.apps = QStringList{},
                                                     .bypassHosts = QStringList{},
                                                     .forceVpnHosts = QStringList{"x.example"},
                                                     .mode = SplitTunnelMode::onlySelected});
    EXPECT_EQ(all, SplitTunnelConfig(SplitTunnelMode::onlySelected, {}, {"x.example"}, {}));
    EXPECT_EQ(original.copyWith({}), original);
}

TEST(SplitTunnelConfig, RulesArePartitionedFromTheStoredLists) {
    const SplitTunnelConfig config(SplitTunnelMode::bypassSelected, {},
                                   {"*.Force.example", "bad host", "1.2.3.4"},
                                   {"https://Bypass.example/x", "10.0.0.0/8"});
    EXPECT_EQ(config.forceVpnRules(), (SplitTunnelHostRules{{}, {"force.example"}, {"1.2.3.4/32"}}));
    EXPECT_EQ(config.bypassHostRules(), (SplitTunnelHostRules{{"bypass.example"}, {}, {"10.0.0.0/8"}}));
}

struct ProcessNamesCase {
    const char *name;
    QStringList apps;
    QStringList expected;
};

void PrintTo(const ProcessNamesCase &c, std::ostream *out) {
    *out << c.name;
}

class ProcessNamesTest : public ::testing::TestWithParam<ProcessNamesCase> {};

TEST_P(ProcessNamesTest, TakesTheFileNamesOnceEach) {
    EXPECT_EQ(withApps(GetParam().apps).processNames(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessNamesTest,
    ::testing::Values(
        ProcessNamesCase{"Mixed",
                         {"C:\\Program Files\\App\\App.exe", "app.exe", "D:/tools/x.exe", " ", "chrome"},
                         {"App.exe", "x.exe", "chrome"}},
        ProcessNamesCase{"FirstWrittenFormWins",
                         {"C:/a/Chrome.EXE", "chrome.exe", "D:\\b\\CHROME.exe", "chrome.exe"},
                         {"Chrome.EXE"}},
        ProcessNamesCase{"BothSeparatorsInOnePath", {"C:\\a/b\\c/d.exe", "e:/f\\g.exe"}, {"d.exe", "g.exe"}},
        ProcessNamesCase{
            "SpaceAroundTheNameIsTrimmed", {" C:\\x\\ Tele gram.exe ", "tele gram.exe"}, {"Tele gram.exe"}},
        ProcessNamesCase{
            "FoldersAndBlanksGiveNothing", {"", "   ", "C:\\dir\\", "D:/dir/", "C:\\dir\\ \t"}, {}},
        ProcessNamesCase{"NoExtensionIsAdded", {"chrome", "chrome.exe"}, {"chrome", "chrome.exe"}},
        ProcessNamesCase{"CaseBeyondAscii",
                         {QString::fromUtf8("C:\\\u00c4rger.exe"), QString::fromUtf8("\u00e4RGER.EXE")},
                         {QString::fromUtf8("\u00c4rger.exe")}},
        ProcessNamesCase{
            "HostileText",
            {"C:\\\"quoted\".exe", "a\"b\\c\".exe",
             QString::fromUtf8("\u062a\u0644\u06af\u0631\u0627\u0645.exe")},
            {"\"quoted\".exe", "c\".exe", QString::fromUtf8("\u062a\u0644\u06af\u0631\u0627\u0645.exe")}}),
    [](const ::testing::TestParamInfo<ProcessNamesCase> &info) { return std::string(info.param.name); });

TEST(SplitTunnelConfig, ProcessNamesOfThousandsOfAppsStaysLinearAndDeduplicated) {
    QStringList apps;
    for (int i = 0; i < 20000; ++i)
        apps << QStringLiteral("C:\\Apps\\%1\\App%2.exe").arg(i).arg(i % 2000)
             << QStringLiteral("APP%1.EXE").arg(i % 2000);
    const QStringList names = withApps(apps).processNames();
    ASSERT_EQ(names.size(), 2000);
    EXPECT_EQ(names.first(), QStringLiteral("App0.exe"));
    EXPECT_EQ(names.last(), QStringLiteral("App1999.exe"));
}

struct EffectCase {
    const char *name;
    SplitTunnelConfig config;
    bool hasEffect;
    bool isEmptyOnlySelected;
};

void PrintTo(const EffectCase &c, std::ostream *out) {
    *out << c.name;
}

class EffectTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectTest, TellsWhetherTheSettingsChangeAnything) {
    EXPECT_EQ(GetParam().config.hasEffect(), GetParam().hasEffect);
    EXPECT_EQ(GetParam().config.isEmptyOnlySelected(), GetParam().isEmptyOnlySelected);
}

namespace {
const auto kBypass = SplitTunnelMode::bypassSelected;
const auto kOnly = SplitTunnelMode::onlySelected;
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectTest,
    ::testing::Values(
        EffectCase{"Default", SplitTunnelConfig(), false, false},
        EffectCase{"BypassWithBlankApps", SplitTunnelConfig(kBypass, {" ", "C:\\dir\\"}, {}, {}), false,
                   false},
        EffectCase{"BypassWithApp", SplitTunnelConfig(kBypass, {"a.exe"}, {}, {}), true, false},
        EffectCase{"BypassWithInvalidForceRule", SplitTunnelConfig(kBypass, {}, {"bad host"}, {}), true,
                   false},
        EffectCase{"BypassWithInvalidBypassRule", SplitTunnelConfig(kBypass, {}, {}, {"!!"}), true, false},
        EffectCase{"OnlySelectedEmpty", SplitTunnelConfig(kOnly, {}, {}, {}), true, true},
        EffectCase{"OnlySelectedWithBypassRules", SplitTunnelConfig(kOnly, {}, {}, {"bank.example"}), true,
                   true},
        EffectCase{"OnlySelectedWithBlankApps", SplitTunnelConfig(kOnly, {"  "}, {}, {}), true, true},
        EffectCase{"OnlySelectedWithForceRule", SplitTunnelConfig(kOnly, {}, {"x.example"}, {}), true, false},
        EffectCase{"OnlySelectedWithInvalidForceRule", SplitTunnelConfig(kOnly, {}, {"bad host"}, {}), true,
                   false},
        EffectCase{"OnlySelectedWithApp", SplitTunnelConfig(kOnly, {"D:/x.exe"}, {}, {}), true, false}),
    [](const ::testing::TestParamInfo<EffectCase> &info) { return std::string(info.param.name); });
