#pragma once

#include "core/common/json.h"

#include <QString>
#include <QStringList>

// One answer of the stand-in commands and the conditions under which it is given; every condition
// set must hold. Built fluently and handed to StandInCommands::add:
//
//   commands.add(StandInRule::forProgram("schtasks").withArgs({"/Query", "/TN", "ZelmoVPN"}).exitCode(1));
//   commands.add(StandInRule::forProgram("powershell").scriptContains("Get-NetFirewallProfile")
//                    .output("[...]").once());
//
// Text conditions are a substring or a regular expression (ECMAScript, searched anywhere, "^" and
// "$" also at line ends) over the arguments joined with single spaces, over the PowerShell script
// (what follows "-Command"), or over standard input.
class StandInRule {
public:
    // "powershell" also answers "powershell.exe" (names compare without case and ".exe").
    static StandInRule forProgram(const QString &program);
    static StandInRule anyProgram();

    StandInRule &withArgs(const QStringList &args);
    StandInRule &argsContain(const QString &text);
    StandInRule &argsMatch(const QString &regex);
    StandInRule &scriptContains(const QString &text);
    StandInRule &scriptMatches(const QString &regex);
    StandInRule &stdinContains(const QString &text);
    StandInRule &stdinMatches(const QString &regex);

    // The rule answers only this many calls; later calls go on to the next rules.
    StandInRule &times(int count);
    StandInRule &once() { return times(1); }

    StandInRule &exitCode(int code); // 0 to 255
    StandInRule &output(const QString &text);
    StandInRule &errorOutput(const QString &text);
    StandInRule &delayMs(int ms); // waits before answering (after the call is logged)
    // Writes the file (after the delay, before answering), like a script that creates a file.
    StandInRule &writesFile(const QString &path, const QString &content);

    // The rule as one element of the rules file.
    const Json &toJson() const { return _json; }

private:
    StandInRule &set(const char *key, Json value);

    Json _json = Json::object();
};
