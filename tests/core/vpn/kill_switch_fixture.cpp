/*
 * Supplies the expected PowerShell scripts, the rules that answer them, and a test fixture that
 * keeps the app's data in temporary folders. The script builders spell out the expected text on
 * their own, so a change to a script has to be made here too. The rules and the call filters
 * recognise a script by a piece of its text, which ties them to the exact wording and indentation
 * of the builders. The fixture redirects APPDATA, and both the marker path and the activation
 * script depend on it.
 */
#include "kill_switch_fixture.h"

#include "core/vpn/kill_switch.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace kill_switch_test {

// One profile for each enabled value: True, False and NotConfigured. The saved restore lines below
// must match these three states.
const QString kProfilesJson =
    QStringLiteral(R"([{"Name":"Domain","DefaultOutboundAction":"Allow","Enabled":"True"},)"
                   R"({"Name":"Private","DefaultOutboundAction":"Block","Enabled":"False"},)"
                   R"({"Name":"Public","DefaultOutboundAction":"NotConfigured","Enabled":"NotConfigured"}])");

// The same three states in the marker's form: the enabled text has become a boolean, and the
// member is missing for Public, whose value is not known.
const QString kMarkerProfilesJson =
    QStringLiteral(R"([{"name":"Domain","outboundAction":"Allow","enabled":true},)"
                   R"({"name":"Private","outboundAction":"Block","enabled":false},)"
                   R"({"name":"Public","outboundAction":"NotConfigured"}])");

// ToString() matters because ConvertTo-Json would otherwise write these enumeration values as
// numbers, while the reader expects text.
QString profileQueryScript() {
    return QStringLiteral("$ErrorActionPreference = 'Stop'\n"
                          "Get-NetFirewallProfile |\n"
                          "  Select-Object Name, @{Name='DefaultOutboundAction'; "
                          "Expression={$_.DefaultOutboundAction.ToString()}}, "
                          "@{Name='Enabled'; Expression={$_.Enabled.ToString()}} |\n"
                          "  ConvertTo-Json -Compress\n");
}

// The names must equal those given to the new rules, or old rules would stay behind.
// SilentlyContinue overrides the script's Stop preference for the lookup, so finding no rule is
// not an error.
QString ruleRemovalLine() {
    return QStringLiteral(
        "Get-NetFirewallRule -DisplayName 'Zelmo VPN Kill Switch - App','Zelmo VPN Kill Switch - "
        "Xray','Zelmo VPN Kill Switch - Tunnel','Zelmo VPN Kill Switch - DNS UDP','Zelmo VPN "
        "Kill Switch - DNS TCP' -ErrorAction SilentlyContinue | Remove-NetFirewallRule");
}

namespace {

// Without a program the result is empty, and the caller's line break then leaves a blank line in
// the script. Both placeholders are filled in one arg() call, so a %1 inside a path is not
// replaced again.
QString programRule(const QString &rule, const QString &quotedProgram) {
    if (quotedProgram.isEmpty())
        return {};
    return QStringLiteral("New-NetFirewallRule -DisplayName 'Zelmo VPN Kill Switch - %1' -Direction Outbound "
                          "-Action Allow -Program %2 -Profile Any | Out-Null")
        .arg(rule, quotedProgram);
}

QString savedProfileLines() {
    return QStringLiteral(
        "Set-NetFirewallProfile -Profile 'Domain' -DefaultOutboundAction 'Allow' -Enabled True\n"
        "Set-NetFirewallProfile -Profile 'Private' -DefaultOutboundAction 'Block' -Enabled False\n"
        "Set-NetFirewallProfile -Profile 'Public' -DefaultOutboundAction 'NotConfigured'\n");
}

// Empty parts are skipped and each line gets its own line break, so the result ends in exactly one
// whether or not the input did. The two spaces also keep these lines from matching restoreRule().
QString indented(const QString &lines) {
    QString out;
    for (const QString &line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out += QStringLiteral("  ") + line + QLatin1Char('\n');
    return out;
}

} // namespace

// The last part of an activation: if the marker is missing or empty by then, the script itself
// puts the profiles back and removes the rules, so no block stays without a record to lift it. The
// marker path is inserted as given and must already be quoted.
QString markerGuard(const QString &quotedMarker) {
    return QStringLiteral("$marker = ") + quotedMarker + QLatin1Char('\n') +
           QStringLiteral("if (-not (Test-Path -LiteralPath $marker) -or "
                          "(Get-Item -LiteralPath $marker).Length -eq 0) {\n") +
           indented(savedProfileLines() + ruleRemovalLine()) + QStringLiteral("}\n");
}

// Reads APPDATA at the time of the call, so it has to run while the fixture's folders are in
// place.
QString activationScript(const QString &quotedApp, const QString &quotedXray, const QString &quotedTunnel) {
    const QString marker = QDir::toNativeSeparators(QString::fromLocal8Bit(qgetenv("APPDATA")) +
                                                    QStringLiteral("/ZelmoVPN/killswitch.active"));
    // Old rules go first so that repeated activations do not pile up duplicates. The allow rules
    // come before the profiles are set to Block, and because of the Stop preference a failure
    // among them ends the script before anything is blocked.
    return QStringLiteral("$ErrorActionPreference = 'Stop'\n") + ruleRemovalLine() + QLatin1Char('\n') +
           programRule(QStringLiteral("App"), quotedApp) + QLatin1Char('\n') +
           programRule(QStringLiteral("Xray"), quotedXray) + QLatin1Char('\n') +
           programRule(QStringLiteral("Tunnel"), quotedTunnel) + QLatin1Char('\n') +
           QStringLiteral(
               "New-NetFirewallRule -DisplayName 'Zelmo VPN Kill Switch - DNS UDP' -Direction Outbound "
               "-Action Allow -Protocol UDP -RemotePort 53 -Profile Any | Out-Null\n"
               "New-NetFirewallRule -DisplayName 'Zelmo VPN Kill Switch - DNS TCP' -Direction Outbound "
               "-Action Allow -Protocol TCP -RemotePort 53 -Profile Any | Out-Null\n"
               "Set-NetFirewallProfile -Profile Domain,Private,Public -Enabled True "
               "-DefaultOutboundAction Block\n") +
           markerGuard(QLatin1Char('\'') + marker + QLatin1Char('\''));
}

// The profiles are set before the allow rules are removed. If setting one fails, the Stop
// preference ends the script with those rules still present.
QString restoreScript(const QStringList &profileLines) {
    QString script = QStringLiteral("$ErrorActionPreference = 'Stop'\n");
    for (const QString &line : profileLines)
        script += line + QLatin1Char('\n');
    return script + ruleRemovalLine() + QLatin1Char('\n');
}

QString savedProfilesRestoreScript() {
    return restoreScript({
        QStringLiteral(
            "Set-NetFirewallProfile -Profile 'Domain' -DefaultOutboundAction 'Allow' -Enabled True"),
        QStringLiteral(
            "Set-NetFirewallProfile -Profile 'Private' -DefaultOutboundAction 'Block' -Enabled False"),
        QStringLiteral("Set-NetFirewallProfile -Profile 'Public' -DefaultOutboundAction 'NotConfigured'"),
    });
}

// No line sets -Enabled, matching a default snapshot whose enabled values are unknown.
QString defaultRestoreScript() {
    return restoreScript({
        QStringLiteral("Set-NetFirewallProfile -Profile 'Domain' -DefaultOutboundAction 'Allow'"),
        QStringLiteral("Set-NetFirewallProfile -Profile 'Private' -DefaultOutboundAction 'Allow'"),
        QStringLiteral("Set-NetFirewallProfile -Profile 'Public' -DefaultOutboundAction 'Allow'"),
    });
}

// The pipe after the command belongs to the search text; of the scripts built here only the query
// contains it.
StandInRule queryRule() {
    return StandInRule::forProgram("powershell").scriptContains("Get-NetFirewallProfile |");
}

// Restore scripts only get and remove rules, so New- tells an activation apart from them.
StandInRule activationRule() {
    return StandInRule::forProgram("powershell").scriptContains("New-NetFirewallRule");
}

// The line break and the opening quote are both needed. An activation contains "-Profile
// Domain,Private,Public" without a quote, and its quoted profile lines are indented, so neither
// matches.
StandInRule restoreRule() {
    return StandInRule::forProgram("powershell").scriptContains("\nSet-NetFirewallProfile -Profile '");
}

bool isActivation(const StandInCall &call) {
    return call.script().contains(QStringLiteral("New-NetFirewallRule"));
}

bool isRestore(const StandInCall &call) {
    return call.script().contains(QStringLiteral("\nSet-NetFirewallProfile -Profile '"));
}

// Looks for any command on rules or any setting, not just the known scripts, so an unexpected
// change is counted too. The query only has Get-NetFirewallProfile, which matches neither text.
QList<StandInCall> firewallChanges(const QList<StandInCall> &calls) {
    QList<StandInCall> changes;
    for (const StandInCall &call : calls) {
        const QString script = call.script();
        if (script.contains(QStringLiteral("NetFirewallRule")) ||
            script.contains(QStringLiteral("Set-NetFirewall")))
            changes.append(call);
    }
    return changes;
}

// Programs started by a test inherit these variables, so they share the marker, log and folders
// with the test itself.
void KillSwitchTest::SetUp() {
    ASSERT_TRUE(_folders.isValid());
    ASSERT_TRUE(QDir(_folders.path()).mkdir(QStringLiteral("appdata")));
    ASSERT_TRUE(QDir(_folders.path()).mkdir(QStringLiteral("localappdata")));
    _savedAppData = qgetenv("APPDATA");
    _savedLocalAppData = qgetenv("LOCALAPPDATA");
    qputenv("APPDATA", QFile::encodeName(appDataFolder()));
    qputenv("LOCALAPPDATA", QFile::encodeName(localAppDataFolder()));
    // A fixed path makes the expected scripts independent of where the test program lies. It holds
    // in this process only; a program the test starts uses its own.
    KillSwitch::setExecutablePathForTesting(QStringLiteral("/opt/zelmo/ZelmoVPN.exe"));
}

// These settings belong to the process and outlive the fixture, so they are put back for the next
// test. The timeout is included because a test may have changed it.
void KillSwitchTest::TearDown() {
    KillSwitch::setExecutablePathForTesting({});
    KillSwitch::setScriptTimeoutForTesting(std::chrono::milliseconds(0));
    qputenv("APPDATA", _savedAppData);
    qputenv("LOCALAPPDATA", _savedLocalAppData);
}

QString KillSwitchTest::appDataFolder() const {
    return _folders.filePath(QStringLiteral("appdata"));
}

QString KillSwitchTest::localAppDataFolder() const {
    return _folders.filePath(QStringLiteral("localappdata"));
}

QString KillSwitchTest::markerPath() const {
    return appDataFolder() + QStringLiteral("/ZelmoVPN/killswitch.active");
}

// A missing marker gives std::nullopt and an empty one gives an empty array, so tests can tell the
// two apart.
std::optional<QByteArray> KillSwitchTest::marker() const {
    QFile file(markerPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Replaces any earlier content. A failed ASSERT here leaves only this helper, not the calling
// test.
void KillSwitchTest::writeMarker(const QByteArray &content) const {
    QDir().mkpath(appDataFolder() + QStringLiteral("/ZelmoVPN"));
    QFile file(markerPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// Joins the log files in name order and drops the bracketed start of each entry. A line without
// that start belongs to the entry before it: "[t] WARN  a" followed by "b" gives the single entry
// "WARN  a", a line break and "b". Such lines before the first entry are dropped, as are empty
// ones.
QStringList KillSwitchTest::logEntries() const {
    static const QRegularExpression start(QStringLiteral(R"(^\[[^\]]+\] ((?:INFO|WARN|ERROR)  .*)$)"));
    const QDir logs(appDataFolder() + QStringLiteral("/ZelmoVPN/logs"));
    QStringList entries;
    for (const QString &name : logs.entryList({QStringLiteral("app-*.log")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = start.match(line);
            if (match.hasMatch())
                entries << match.captured(1);
            else if (!entries.isEmpty() && !line.isEmpty())
                entries.last() += QLatin1Char('\n') + line;
        }
    }
    return entries;
}

} // namespace kill_switch_test
