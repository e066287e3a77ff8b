#pragma once

#include "support/stand_in_call.h"
#include "support/stand_in_rule.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Puts the stand-in command first on PATH under every Windows command name the app starts, for
// the life of the object:
//
//   StandInCommands commands;
//   commands.add(StandInRule::forProgram("reg.exe").output("    MachineGuid    REG_SZ    abc\r\n"));
//   ... run the code under test (QProcess finds "reg.exe" on PATH) ...
//   EXPECT_EQ(commands.calls("reg.exe").at(0).args, QStringList{...});
//
// The process environment gets PATH (the folder first), ZELMO_STANDIN_LOG and ZELMO_STANDIN_RULES;
// the earlier values come back on destruction. Children inherit them. A call that no rule answers
// exits with code 97 and says so on standard error; a missing variable or a broken rules file
// gives code 96. Only one instance should exist at a time (PATH is process-wide).
class StandInCommands {
public:
    static constexpr int noRuleExitCode = 97;
    static constexpr int setupFailureExitCode = 96;

    // Fails with AppError when the folder cannot be made (stand-in program not built).
    StandInCommands();
    ~StandInCommands();
    StandInCommands(const StandInCommands &) = delete;
    StandInCommands &operator=(const StandInCommands &) = delete;

    // powershell, powershell.exe, schtasks, schtasks.exe, reg, reg.exe, taskkill, taskkill.exe,
    // explorer, explorer.exe, cmd, cmd.exe.
    static QStringList programNames();

    QString folder() const;                         // the folder put first on PATH
    QString programPath(const QString &name) const; // folder() + "/" + name
    QString logPath() const;                        // one JSON object per line, one line per call
    QString rulesPath() const;                      // JSON array of rules

    // Appends a rule (after the ones already given: the first matching rule answers).
    StandInCommands &add(const StandInRule &rule);
    // Replaces every rule; counts of "times" rules start again.
    void setRules(const QList<StandInRule> &rules);
    void clearRules() { setRules({}); }

    // How long a stand-in waits for more standard input when the caller keeps the pipe open and
    // silent (100 ms unless set); a closed pipe ends the wait at once.
    void setInputWaitMs(int ms);

    // Every call logged so far, oldest first; fails with AppError on a malformed log line.
    QList<StandInCall> calls() const;
    // Only the calls of one program (names compare without case and ".exe").
    QList<StandInCall> calls(const QString &program) const;
    void clearCalls();

private:
    void setVariable(const char *name, const QByteArray &value);
    void writeRules();

    struct SavedVariable {
        QByteArray name;
        std::optional<QByteArray> value;
    };

    QTemporaryDir _root;
    QList<StandInRule> _rules;
    QList<SavedVariable> _saved;
};
