#pragma once

#include "support/stand_in_commands.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// What the kill-switch tests share: their own app data and local app data folders, the log, the
// marker, the firewall scripts written out in full and the stand-in rules that answer them.
namespace kill_switch_test {

// The profile query's answer on a machine with one profile of each kind of state.
extern const QString kProfilesJson;
// The marker's "profiles" written from kProfilesJson.
extern const QString kMarkerProfilesJson;

QString profileQueryScript();
QString ruleRemovalLine();
// The quoted program paths go in as they must appear; an empty engine path gives an empty line.
QString activationScript(const QString &quotedApp, const QString &quotedXray = {},
                         const QString &quotedTunnel = {});
QString restoreScript(const QStringList &profileLines);
// The end of every block script: when the marker is gone or empty by then (a recovery ran while
// this script was still blocking), it restores the saved profiles itself.
QString markerGuard(const QString &quotedMarker);
// The restore of kProfilesJson and the restore of the default snapshot.
QString savedProfilesRestoreScript();
QString defaultRestoreScript();

// Conditions that tell the three kinds of script apart.
StandInRule queryRule();
StandInRule activationRule();
StandInRule restoreRule();

bool isActivation(const StandInCall &call);
bool isRestore(const StandInCall &call);
// The scripts that change the firewall (activations and restores), in call order.
QList<StandInCall> firewallChanges(const QList<StandInCall> &calls);

// Each test runs with APPDATA and LOCALAPPDATA folders of its own and the kill switch's test
// settings cleared.
class KillSwitchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString appDataFolder() const;      // APPDATA
    QString localAppDataFolder() const; // LOCALAPPDATA
    QString markerPath() const;         // the marker inside the app data folder
    std::optional<QByteArray> marker() const;
    void writeMarker(const QByteArray &content) const;
    // "LEVEL  message" of every log entry so far.
    QStringList logEntries() const;

private:
    QTemporaryDir _folders;
    QByteArray _savedAppData;
    QByteArray _savedLocalAppData;
};

} // namespace kill_switch_test
