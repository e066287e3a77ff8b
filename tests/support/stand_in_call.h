#pragma once

#include "core/common/json.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One recorded call of a stand-in command, as the stand-in saw it.
struct StandInCall {
    QString program; // the name it was started under: "powershell", "reg.exe", ...
    QStringList args;
    QByteArray input;         // standard input as read
    bool inputClosed = false; // the caller closed standard input (end of input was seen)
    QString workingDirectory;
    QMap<QString, QString> environment; // APPDATA, LOCALAPPDATA, TEMP, TMP, HOME, USERPROFILE when set
    std::optional<int> rule;            // index of the answering rule; none when no rule answered
    qint64 processId = 0;

    // Names compare without case and without ".exe": "powershell" is "PowerShell.exe".
    bool isProgram(const QString &name) const;

    // The PowerShell script (see powerShellScript); empty without "-Command".
    QString script() const { return powerShellScript(args).value_or(QString()); }

    // The arguments are exactly the app's hidden PowerShell form: "-NoProfile", "-NonInteractive",
    // "-WindowStyle", "Hidden", ("-ExecutionPolicy", "Bypass" when asked), "-Command", one script.
    bool hasStandardPowerShellSwitches(bool bypassExecutionPolicy = false) const;

    // What follows "-Command"; several words are joined with spaces, as PowerShell does.
    static std::optional<QString> powerShellScript(const QStringList &args);
    // The full argument list of the hidden PowerShell form for a script, to compare with args.
    static QStringList standardPowerShellArgs(const QString &script, bool bypassExecutionPolicy = false);

    // One line of the log; fails with AppError or TypeError on a malformed line.
    static StandInCall fromJson(const Json &line);
};
