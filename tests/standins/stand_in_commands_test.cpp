#include "support/stand_in_commands.h"

#include "core/common/app_error.h"
#include "core/common/await_process.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace {

// What a finished program left behind. The default of -1 lies outside the 0 to 255 that a rule may
// set, so an unfilled outcome cannot pass for an answer.
struct Outcome {
    int exitCode = -1;
    QByteArray output;
    QByteArray errorOutput;
};

// Starts a program the way the app does: by name, looked up on PATH, with an argument list.
// Standard input is written and then closed, unless closeInput is false.
Outcome run(const QString &program, const QStringList &args, const QByteArray &input = {},
            bool closeInput = true, const QString &workingDirectory = {}) {
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // The child inherits this process's environment, including the changed PATH and the variables
    // that name the rules and the log.
    process.start(program, args);
    EXPECT_TRUE(process.waitForStarted(10000))
        << program.toStdString() << ": " << process.errorString().toStdString();
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel is what lets the child see the end of its input. When it stays open, the
    // child has to decide by itself when to stop waiting.
    if (closeInput)
        process.closeWriteChannel();
    // Also sends whatever input is still buffered, since no event loop runs here. A failure is
    // only noted, and the outcome is still returned for the caller's own checks.
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString() << " did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Reads the test's own environment, which the child inherits, so recorded values can be compared
// with it.
QByteArray env(const char *name) {
    return qgetenv(name);
}

} // namespace

TEST(StandInCommands, PowerShellStartedByNameIsFoundOnThePrependedPathAndRecorded) {
    StandInCommands commands;
    commands.add(
        StandInRule::forProgram("powershell").exitCode(5).output("out text").errorOutput("err text"));
    // Made sure of before anything is started, so that a powershell installed on the machine is
    // not run by mistake.
    ASSERT_EQ(QStandardPaths::findExecutable(QStringLiteral("powershell")),
              commands.programPath("powershell"));

    QTemporaryDir workDir;
    ASSERT_TRUE(workDir.isValid());
    // Quotes, a dollar sign and line breaks are in the script because they are what a shell in
    // between would change; the argument has to arrive exactly as given.
    const QString script = QStringLiteral("Add-Type -AssemblyName System.Security\n$x = 'it''s'\n");
    const Outcome outcome = run(QStringLiteral("powershell"), StandInCall::standardPowerShellArgs(script),
                                "payload\n", true, workDir.path());
    EXPECT_EQ(outcome.exitCode, 5);
    EXPECT_EQ(outcome.output, "out text");
    EXPECT_EQ(outcome.errorOutput, "err text");

    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), 1);
    const StandInCall &call = calls[0];
    EXPECT_EQ(call.program, QStringLiteral("powershell"));
    EXPECT_EQ(call.args,
              (QStringList{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", script}));
    EXPECT_TRUE(call.hasStandardPowerShellSwitches());
    EXPECT_EQ(call.script(), script);
    EXPECT_EQ(call.input, "payload\n");
    EXPECT_TRUE(call.inputClosed);
    // Compared in canonical form because a temporary folder may be reached through a symbolic link
    // and then be spelled in two ways.
    EXPECT_EQ(QDir(call.workingDirectory).canonicalPath(), QDir(workDir.path()).canonicalPath());
    EXPECT_EQ(call.environment.value("APPDATA").toUtf8(), env("APPDATA"));
    EXPECT_EQ(call.environment.value("LOCALAPPDATA").toUtf8(), env("LOCALAPPDATA"));
    EXPECT_EQ(call.environment.value("TEMP").toUtf8(), env("TEMP"));
    // Two empty values would also be equal, so at least one variable must be shown to hold
    // something.
    EXPECT_FALSE(call.environment.value("APPDATA").isEmpty());
    // Rules are numbered from 0 in the order they were added.
    EXPECT_EQ(call.rule, 0);
    EXPECT_GT(call.processId, 0);
}

TEST(StandInCommands, CoroutineCallerOnTheEventLoopDeliversInputAndGetsTheAnswer) {
    StandInCommands commands;
    // The rule answers only if the input arrived, so the output "protected" proves the delivery as
    // well as the reply.
    commands.add(StandInRule::forProgram("powershell").stdinContains("QUJD").output("protected"));

    // The process lives in the coroutine's frame and so survives each co_await. The lambda
    // captures nothing, so the coroutine does not depend on the lambda object.
    const auto protect = []() -> QCoro::Task<Outcome> {
        QProcess process;
        const QStringList arguments = StandInCall::standardPowerShellArgs("[Console]::In.ReadToEnd()");
        // The start is awaited before anything is written, and the running event loop then sends
        // the input, unlike in run(), where the blocking wait does it.
        co_await Await::started(process, QStringLiteral("powershell"), arguments, std::chrono::seconds(10));
        process.write("QUJD");
        process.closeWriteChannel();
        co_await Await::finished(process, std::chrono::seconds(30));
        co_return Outcome{process.exitCode(), process.readAllStandardOutput(),
                          process.readAllStandardError()};
    };
    // Runs the event loop until the coroutine is done, which turns its result into a plain value
    // for the checks.
    const Outcome outcome = QCoro::waitFor(protect());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errorOutput.toStdString();
    EXPECT_EQ(outcome.output, "protected");
    const QList<StandInCall> calls = commands.calls("powershell");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].input, "QUJD");
    EXPECT_TRUE(calls[0].inputClosed);
}

TEST(StandInCommands, EveryWindowsCommandNameIsInstalledAndKnowsItsName) {
    StandInCommands commands;
    // One rule for all programs, so a failure below points to a missing or misnamed program and
    // not to the matching.
    commands.add(StandInRule::anyProgram().output("ok"));
    for (const QString &name : StandInCommands::programNames()) {
        const Outcome outcome = run(name, {QStringLiteral("/?")});
        EXPECT_EQ(outcome.exitCode, 0) << name.toStdString() << ": " << outcome.errorOutput.toStdString();
        EXPECT_EQ(outcome.output, "ok") << name.toStdString();
    }
    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), StandInCommands::programNames().size());
    // Each run() waits for its program to end, so the log has the same order as the list of names.
    for (qsizetype i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].program, StandInCommands::programNames()[i]);
    // The loop above would also pass with a shorter list; the fixed number makes a change to the
    // list show up here.
    EXPECT_EQ(StandInCommands::programNames().size(), 12);
}

TEST(StandInCommands, StandardInputLeftOpenIsReadWithoutHanging) {
    StandInCommands commands;
    commands.setInputWaitMs(500);
    // This rule needs the text and the next one does not, so exit code 7 shows that input read
    // before the wait ran out still takes part in the matching.
    commands.add(StandInRule::forProgram("powershell").stdinContains("partial").exitCode(7));
    commands.add(StandInRule::forProgram("powershell").exitCode(8));

    EXPECT_EQ(run(QStringLiteral("powershell"), {"-Command", "x"}, "partial", false).exitCode, 7);
    EXPECT_EQ(run(QStringLiteral("powershell"), {"-Command", "y"}, {}, false).exitCode, 8);
    EXPECT_EQ(run(QStringLiteral("powershell"), {"-Command", "z"}, {}, true).exitCode, 8);

    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].input, "partial");
    EXPECT_FALSE(calls[0].inputClosed);
    // Nothing was sent in the second and third calls, so their input is equal; only inputClosed
    // tells a silent open channel from a closed one.
    EXPECT_EQ(calls[1].input, "");
    EXPECT_FALSE(calls[1].inputClosed);
    EXPECT_EQ(calls[2].input, "");
    EXPECT_TRUE(calls[2].inputClosed);
}

TEST(StandInCommands, FirstMatchingRuleAnswersByArgumentsScriptOrInput) {
    StandInCommands commands;
    // Rule number n exits with 10 + n, so the exit code names the rule that answered. The list
    // holds one kind of condition after another, with two broad rules near the end that must not
    // win over earlier ones.
    commands.setRules({
        StandInRule::forProgram("schtasks").withArgs({"/Query", "/TN", "ZelmoVPN"}).exitCode(10),
        StandInRule::forProgram("reg.exe").argsContain("/v MachineGuid").exitCode(11).output("guid"),
        StandInRule::forProgram("explorer").argsMatch(R"(^/select, .*\.txt$)").exitCode(12),
        StandInRule::forProgram("powershell").scriptContains("Stop-Process -Id 42").exitCode(13),
        StandInRule::forProgram("powershell")
            .scriptMatches(R"(^\$s = Get-AuthenticodeSignature)")
            .exitCode(14),
        StandInRule::forProgram("powershell").stdinContains("BASE64").exitCode(15),
        StandInRule::anyProgram().stdinMatches("^line2$").exitCode(16),
        StandInRule::forProgram("powershell").scriptContains("Write").exitCode(17),
        StandInRule::anyProgram().argsContain("fallback").exitCode(18),
    });

    // One call with the exit code it should get; noRuleExitCode stands for a call that no rule may
    // match.
    struct Case {
        const char *program;
        QStringList args;
        QByteArray input;
        int exitCode;
    };
    // Contains both "Stop-Process -Id 42" and "Write", so rules 3 and 7 both fit. Exit code 13
    // shows that the earlier one wins, while "Write-Host hi" falls through to 17.
    const QString stopScript = QStringLiteral("Stop-Process -Id 42 -Force; Write-Output done");
    // Near misses stand beside the matches. An extra "/F" breaks withArgs, which compares the
    // whole list, while argsContain finds "/v MachineGuid" across two arguments. In a pattern, ^
    // and $ stand for the ends of a line: "line2" matches in the middle of the input, "line22"
    // does not, and the signature script matches on its second line.
    const std::vector<Case> cases{
        {"schtasks", {"/Query", "/TN", "ZelmoVPN"}, {}, 10},
        {"schtasks.exe", {"/Query", "/TN", "ZelmoVPN"}, {}, 10},
        {"schtasks", {"/Query", "/TN", "ZelmoVPN", "/F"}, {}, StandInCommands::noRuleExitCode},
        {"reg.exe", {"query", R"(HKLM\SOFTWARE\Microsoft\Cryptography)", "/v", "MachineGuid"}, {}, 11},
        {"reg", {"query", "/v", "MachineGuid"}, {}, 11},
        {"schtasks", {"/v", "MachineGuid"}, {}, StandInCommands::noRuleExitCode},
        {"explorer", {"/select,", "/tmp/logs/zelmo-logs-1.txt"}, {}, 12},
        {"explorer.exe", {"/select,", "/tmp/logs/zelmo-logs-1.log"}, {}, StandInCommands::noRuleExitCode},
        {"powershell", StandInCall::standardPowerShellArgs(stopScript), {}, 13},
        {"powershell", StandInCall::standardPowerShellArgs("Write-Host hi"), {}, 17},
        {"powershell.exe",
         StandInCall::standardPowerShellArgs("Add-Type -A X\n$s = Get-AuthenticodeSignature"),
         {},
         14},
        {"powershell", StandInCall::standardPowerShellArgs("$s = Get-AuthenticodeSignature", true), {}, 14},
        {"powershell",
         StandInCall::standardPowerShellArgs("x = $s = Get-AuthenticodeSignature"),
         {},
         StandInCommands::noRuleExitCode},
        {"powershell", StandInCall::standardPowerShellArgs("Read-Input"), "xxBASE64xx\n", 15},
        {"cmd", {"/c", "type"}, "line1\nline2\nline3", 16},
        {"cmd", {"/c", "type"}, "line1\nline22\n", StandInCommands::noRuleExitCode},
        // Script conditions look only at what follows -Command.
        {"powershell", {"Stop-Process -Id 42"}, {}, StandInCommands::noRuleExitCode},
        {"taskkill", {"/F", "/PID", "1", "fallback"}, {}, 18},
    };
    for (const Case &c : cases) {
        const Outcome outcome = run(QString::fromLatin1(c.program), c.args, c.input);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.program << " " << c.args.join(' ').toStdString() << ": "
                                                << outcome.errorOutput.toStdString();
        // Rule 1 is the only one with an output text, so only its calls are checked for it.
        if (c.exitCode == 11) {
            EXPECT_EQ(outcome.output, "guid");
        }
    }
    const QList<StandInCall> calls = commands.calls();
    // The loop below indexes the log by case number, so the counts must agree first.
    ASSERT_EQ(calls.size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Turns the exit code back into the rule's number, so 13 gives rule 3; a call without a
        // match must have no number at all.
        const std::optional<int> expectedRule = cases[i].exitCode == StandInCommands::noRuleExitCode
                                                    ? std::nullopt
                                                    : std::optional(cases[i].exitCode - 10);
        EXPECT_EQ(calls[qsizetype(i)].rule, expectedRule) << "call " << i;
    }
}

TEST(StandInCommands, UnexpectedCallFailsClearlyAndIsStillLogged) {
    StandInCommands commands;
    // A rule exists but for another program, so the call fails for want of a match and not because
    // the rules are empty.
    commands.add(StandInRule::forProgram("schtasks").exitCode(0));
    const Outcome outcome = run(QStringLiteral("powershell"), {"-Command", "Get-Thing"}, "secret-free input");
    EXPECT_EQ(outcome.exitCode, StandInCommands::noRuleExitCode);
    // The message has to name the program, its arguments and its input, so that the missing rule
    // can be written from the test output alone.
    const QString message = QString::fromUtf8(outcome.errorOutput);
    EXPECT_TRUE(message.contains("stand-in powershell: no rule matches")) << message.toStdString();
    EXPECT_TRUE(message.contains(R"(["-Command","Get-Thing"])")) << message.toStdString();
    EXPECT_TRUE(message.contains("secret-free input")) << message.toStdString();
    EXPECT_TRUE(outcome.output.isEmpty());
    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), 1);
    // The log tells an unanswered call by the absent rule number.
    EXPECT_FALSE(calls[0].rule.has_value());
}

TEST(StandInCommands, OnceAndTimesLetAFirstCallFailAndLaterOnesSucceed) {
    StandInCommands commands;
    // The first rule drops out after one use and the second, which would also have matched, takes
    // over from then on.
    const QList<StandInRule> onceRules{
        StandInRule::forProgram("schtasks").once().exitCode(1).errorOutput("first"),
        StandInRule::forProgram("schtasks").exitCode(0).output("second"),
    };
    commands.setRules(onceRules);
    const Outcome first = run(QStringLiteral("schtasks"), {"/Query"});
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(first.errorOutput, "first");
    const Outcome second = run(QStringLiteral("schtasks"), {"/Query"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output, "second");
    EXPECT_EQ(run(QStringLiteral("schtasks"), {"/Query"}).exitCode, 0);

    // Setting the rules again starts the counts again.
    commands.setRules(onceRules);
    EXPECT_EQ(run(QStringLiteral("schtasks"), {"/Query"}).exitCode, 1);

    // Replaces the earlier rules. With no other rule behind it, the third call finds nothing once
    // both uses are spent.
    commands.setRules({StandInRule::forProgram("reg.exe").times(2).exitCode(3)});
    EXPECT_EQ(run(QStringLiteral("reg.exe"), {"query"}).exitCode, 3);
    EXPECT_EQ(run(QStringLiteral("reg.exe"), {"query"}).exitCode, 3);
    EXPECT_EQ(run(QStringLiteral("reg.exe"), {"query"}).exitCode, StandInCommands::noRuleExitCode);
}

TEST(StandInCommands, DelayHoldsTheAnswerAfterTheCallIsLogged) {
    StandInCommands commands;
    // Must come before the general rule, which would otherwise answer the slow script as well.
    commands.add(StandInRule::forProgram("powershell").scriptContains("slow").delayMs(5000).exitCode(0));
    commands.add(StandInRule::forProgram("powershell").delayMs(300).exitCode(4));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(QStringLiteral("powershell"), {"-Command", "quick"}).exitCode, 4);
    // Process start-up adds to the time, so only the lower bound is firm.
    EXPECT_GE(timer.elapsed(), 300);

    // A caller that gives up on a slow script sees the call in the log and can kill it.
    QProcess slow;
    slow.start(QStringLiteral("powershell"), {"-Command", "slow"});
    slow.closeWriteChannel();
    ASSERT_TRUE(slow.waitForStarted(10000));
    // Shorter than the 5000 ms delay on purpose: if the call were logged only after the delay,
    // this wait would run out with one call in the log.
    QDeadlineTimer deadline(4000);
    while (commands.calls().size() < 2 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(commands.calls().size(), 2);
    // Still running while already logged, which shows that the log entry comes before the answer.
    EXPECT_EQ(slow.state(), QProcess::Running);
    slow.kill();
    EXPECT_TRUE(slow.waitForFinished(10000));
}

TEST(StandInCommands, RuleCanWriteAFileAsItsSideEffect) {
    StandInCommands commands;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString created = dir.filePath("marker.json");
    commands.add(
        StandInRule::forProgram("powershell").scriptContains("Set-Content").writesFile(created, "{\"a\":1}"));
    // The parent folders of this path do not exist, so writing the file has to fail.
    commands.add(StandInRule::forProgram("powershell")
                     .scriptContains("Missing")
                     .writesFile(dir.filePath("no/such/file"), "x"));

    EXPECT_EQ(
        run(QStringLiteral("powershell"), StandInCall::standardPowerShellArgs("Set-Content x")).exitCode, 0);
    QFile file(created);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{\"a\":1}");

    const Outcome failed = run(QStringLiteral("powershell"), StandInCall::standardPowerShellArgs("Missing"));
    EXPECT_EQ(failed.exitCode, StandInCommands::setupFailureExitCode);
    EXPECT_TRUE(failed.errorOutput.contains("no/such/file")) << failed.errorOutput.toStdString();
}

TEST(StandInCommands, MissingVariablesAndBrokenRulesFailClearly) {
    StandInCommands commands;
    // Starts the program by its full path with an environment of its own, so a single variable can
    // be missing without changing the test's environment.
    const auto runWith = [&](const QProcessEnvironment &environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(commands.programPath("schtasks"), {"/Query"});
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return Outcome{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };

    // A copy of the current environment, which already holds the variables set by StandInCommands;
    // one of them is then taken out.
    QProcessEnvironment noLog = QProcessEnvironment::systemEnvironment();
    noLog.remove("ZELMO_STANDIN_LOG");
    const Outcome withoutLog = runWith(noLog);
    EXPECT_EQ(withoutLog.exitCode, StandInCommands::setupFailureExitCode);
    EXPECT_TRUE(withoutLog.errorOutput.contains(
        "stand-in schtasks: the environment variable ZELMO_STANDIN_LOG is not set"))
        << withoutLog.errorOutput.toStdString();

    QProcessEnvironment noRules = QProcessEnvironment::systemEnvironment();
    noRules.remove("ZELMO_STANDIN_RULES");
    const Outcome withoutRules = runWith(noRules);
    EXPECT_EQ(withoutRules.exitCode, StandInCommands::setupFailureExitCode);
    EXPECT_TRUE(withoutRules.errorOutput.contains("ZELMO_STANDIN_RULES is not set"))
        << withoutRules.errorOutput.toStdString();
    // Two programs have run by now, but the first had no log to write to, so only the second is
    // counted.
    EXPECT_EQ(commands.calls().size(), 1); // recorded although it could not answer

    struct Case {
        QByteArray rules;
        const char *message;
    };
    // Each text breaks one rule of the format. The messages count rules from 0: in the fourth text
    // the empty rule 0 is accepted and rule 1 is blamed for its exit code of 300.
    const std::vector<Case> cases{
        {"[{\"program\": \"schtasks\"", "is not valid JSON"},
        {"{\"program\": \"schtasks\"}", "must hold a JSON array"},
        {"[{\"program\": \"schtasks\", \"scriptContain\": \"x\"}]",
         "rule 0 of the rules file: unknown key \"scriptContain\""},
        {"[{}, {\"exitCode\": 300}]",
         "rule 1 of the rules file: \"exitCode\" must be a whole number from 0 to 255"},
        {"[{\"argsRegex\": \"(\"}]", "\"argsRegex\" is not a valid regular expression"},
        {"[{\"once\": true, \"times\": 2}]", "give either \"once\" or \"times\""},
        {"[{\"writeFile\": {\"content\": \"x\"}}]", "\"writeFile\" must be"},
    };
    for (const Case &c : cases) {
        // Written straight to the file, because broken text such as an unclosed array cannot be
        // built from StandInRule objects.
        QFile rules(commands.rulesPath());
        ASSERT_TRUE(rules.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rules.write(c.rules);
        rules.close();
        const Outcome outcome = run(QStringLiteral("schtasks"), {"/Query"});
        EXPECT_EQ(outcome.exitCode, StandInCommands::setupFailureExitCode) << c.rules.toStdString();
        EXPECT_TRUE(outcome.errorOutput.contains(c.message)) << outcome.errorOutput.toStdString();
    }
}

TEST(StandInCommands, ConcurrentCallsAreAllLoggedIntactAndCountedOnce) {
    StandInCommands commands;
    // With 20 calls and a limit of 5, exactly 15 must fall through to the second rule. If two
    // processes read the same count before either updated it, more than 5 would get the limited
    // answer.
    commands.add(StandInRule::forProgram("powershell").times(5).output("limited"));
    commands.add(StandInRule::forProgram("powershell").exitCode(1).output("rest"));

    // Every instance waits for its input, so all of them are running before any goes on; then
    // they all log and count at about the same moment.
    commands.setInputWaitMs(20000);
    constexpr int count = 20;
    // A long input makes a torn or interleaved log line likely if appends were not atomic.
    const QByteArray filler(20000, 'f');
    std::vector<std::unique_ptr<QProcess>> processes;
    // All processes are started before the first one gets its input; feeding each right after its
    // start would let it finish before the next begins.
    for (int i = 0; i < count; ++i) {
        auto process = std::make_unique<QProcess>();
        // The number in the script identifies the call later, because the log need not follow the
        // order of starting.
        process->start(QStringLiteral("powershell"),
                       StandInCall::standardPowerShellArgs(QStringLiteral("call %1").arg(i)));
        ASSERT_TRUE(process->waitForStarted(10000));
        processes.push_back(std::move(process));
    }
    for (int i = 0; i < count; ++i) {
        processes[i]->write("input " + QByteArray::number(i) + " " + filler);
        processes[i]->closeWriteChannel();
        // Without an event loop QProcess sends buffered input only inside a wait call.
        EXPECT_TRUE(processes[i]->waitForBytesWritten(10000));
    }
    // Only the total is checked, since which five processes come first is left to chance.
    int limited = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(processes[i]->waitForFinished(30000));
        const QByteArray output = processes[i]->readAllStandardOutput();
        if (processes[i]->exitCode() == 0 && output == "limited")
            ++limited;
        else
            EXPECT_EQ(output, "rest");
    }
    EXPECT_EQ(limited, 5);

    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), count);
    // A set, so a call logged twice in place of another would leave fewer than 20 numbers even
    // though the log has 20 entries.
    QSet<int> seen;
    int limitedInLog = 0;
    for (const StandInCall &call : calls) {
        // Takes what follows the first space, so "call 7" gives 7, and the input must then carry
        // the same number.
        const int i = call.script().section(' ', 1).toInt();
        seen.insert(i);
        EXPECT_EQ(call.input, "input " + QByteArray::number(i) + " " + filler);
        EXPECT_TRUE(call.inputClosed);
        limitedInLog += call.rule == 0 ? 1 : 0;
    }
    EXPECT_EQ(seen.size(), count);
    // The log must agree with what the processes printed, since the rule's number and the answer
    // are observed separately.
    EXPECT_EQ(limitedInLog, 5);
}

TEST(StandInCommands, EnvironmentIsRestoredWhenDone) {
    const QByteArray pathBefore = qgetenv("PATH");
    // The checks at the end expect the variables to be gone, which holds only if they were not set
    // beforehand.
    ASSERT_FALSE(qEnvironmentVariableIsSet("ZELMO_STANDIN_LOG"));
    // Declared outside the block so that the path is still known after the object and its folder
    // are gone.
    QString folder;
    {
        // The inner block ends the object's life before the checks below, which look at what its
        // destructor leaves behind.
        StandInCommands commands;
        commands.setInputWaitMs(10);
        folder = commands.folder();
        // The folder must come first on PATH, because the first match wins and a real program of
        // the same name would otherwise be started.
        EXPECT_TRUE(qgetenv("PATH").startsWith(QFile::encodeName(folder) + ':'));
        EXPECT_EQ(qgetenv("ZELMO_STANDIN_LOG"), QFile::encodeName(commands.logPath()));
        EXPECT_EQ(qgetenv("ZELMO_STANDIN_RULES"), QFile::encodeName(commands.rulesPath()));
    }
    EXPECT_EQ(qgetenv("PATH"), pathBefore);
    EXPECT_FALSE(qEnvironmentVariableIsSet("ZELMO_STANDIN_LOG"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("ZELMO_STANDIN_RULES"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("ZELMO_STANDIN_STDIN_WAIT_MS"));
    // The temporary programs, rules and log go away together with the object.
    EXPECT_FALSE(QDir(folder).exists());
}

TEST(StandInCall, ScriptAndStandardSwitches) {
    // Arguments with the script expected from them and the answers of the switch check, first
    // without and then with the execution policy bypass.
    struct Case {
        QStringList args;
        std::optional<QString> script;
        bool standard;
        bool standardWithBypass;
    };
    // The script is what follows -Command, joined by spaces: "Stop-Process", "-Id", "4" becomes
    // "Stop-Process -Id 4". The switches are standard only in the exact order and spelling and
    // with a single script argument, so "-command" still yields a script but is not standard. A
    // final -Command gives an empty script, which differs from having none.
    const std::vector<Case> cases{
        {{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", "a b"}, "a b", true, false},
        {{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-Command",
          "s"},
         "s",
         false,
         true},
        {{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", "Stop-Process", "-Id", "4"},
         "Stop-Process -Id 4",
         false,
         false},
        {{"-NoProfile", "-WindowStyle", "Hidden", "-Command", "s"}, "s", false, false},
        {{"-NonInteractive", "-NoProfile", "-WindowStyle", "Hidden", "-Command", "s"}, "s", false, false},
        {{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-command", "s"}, "s", false, false},
        {{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command"}, "", false, false},
        {{"/Query", "/TN", "ZelmoVPN"}, std::nullopt, false, false},
        {{}, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        StandInCall call;
        call.args = c.args;
        EXPECT_EQ(StandInCall::powerShellScript(c.args), c.script) << c.args.join(' ').toStdString();
        // script() returns an empty string for both an empty and an absent script; only
        // powerShellScript() keeps them apart.
        EXPECT_EQ(call.script(), c.script.value_or(QString())) << c.args.join(' ').toStdString();
        EXPECT_EQ(call.hasStandardPowerShellSwitches(), c.standard) << c.args.join(' ').toStdString();
        // With true the bypass is required, not just allowed: the first row, which lacks it, must
        // give false here.
        EXPECT_EQ(call.hasStandardPowerShellSwitches(true), c.standardWithBypass)
            << c.args.join(' ').toStdString();
    }
}

TEST(StandInCall, ProgramNamesCompareWithoutCaseAndExe) {
    StandInCall call;
    call.program = QStringLiteral("PowerShell.exe");
    EXPECT_TRUE(call.isProgram("powershell"));
    EXPECT_TRUE(call.isProgram("POWERSHELL.EXE"));
    // One letter short of the name, which rules out a comparison by prefix.
    EXPECT_FALSE(call.isProgram("powershel"));
    EXPECT_FALSE(call.isProgram("schtasks"));
}
