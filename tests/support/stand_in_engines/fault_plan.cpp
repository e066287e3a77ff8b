/*
 * Turns environment variables into a FaultPlan and prints the output faults of that plan.
 * fromEnvironment() reads through small helpers that report an unset or unreadable value as absent
 * or replace it with a fallback, so a mistyped number or stream name leaves the default standing
 * instead of stopping the engine. printStartupOutput() works from the finished plan alone and does
 * not look at the environment again.
 */
#include "fault_plan.h"

#include <QFileInfo>

namespace {

// Keeps a variable that is set but empty apart from one that is unset: the first gives an empty
// text, the second nothing.
std::optional<QString> text(const QString &name) {
    const QByteArray key = name.toLatin1();
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

// Text that is not a whole decimal number within the range of int counts as unset, so "5x" leaves
// the default in place while " 5 " is read as 5.
std::optional<int> number(const QString &name) {
    const std::optional<QString> value = text(name);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int parsed = value->trimmed().toInt(&ok);
    return ok ? std::optional<int>(parsed) : std::nullopt;
}

FaultPlan::Streams streams(const QString &name, FaultPlan::Streams fallback) {
    const std::optional<QString> value = text(name);
    if (!value)
        return fallback;
    const QString v = value->trimmed().toLower();
    if (v == QLatin1String("stdout"))
        return FaultPlan::Streams::standardOutput;
    if (v == QLatin1String("stderr"))
        return FaultPlan::Streams::standardError;
    if (v == QLatin1String("both"))
        return FaultPlan::Streams::both;
    if (v == QLatin1String("none"))
        return FaultPlan::Streams::none;
    return fallback;
}

} // namespace

FaultPlan FaultPlan::fromEnvironment(const QString &prefix, const QString &configPath) {
    FaultPlan plan;
    // The statistics command runs without a configuration, so the filter does not apply to it.
    plan.statsQueryDelayMs = std::max(0, number(prefix + QStringLiteral("STATSQUERY_DELAY_MS")).value_or(0));
    // Only the file name is compared, not the directory, so a plan can be aimed at one document
    // wherever it lies. An empty filter applies to every document.
    if (const std::optional<QString> only = text(prefix + QStringLiteral("FAULT_CONFIG"));
        only && !only->isEmpty() && QFileInfo(configPath).fileName() != *only)
        return plan;

    plan.validateFail = text(prefix + QStringLiteral("VALIDATE_FAIL"));
    plan.validateFailStreams =
        streams(prefix + QStringLiteral("VALIDATE_FAIL_STREAM"), Streams::standardError);
    plan.validateExitCode = number(prefix + QStringLiteral("VALIDATE_EXIT_CODE"));
    plan.printLine = text(prefix + QStringLiteral("PRINT_LINE"));
    plan.printStreams = streams(prefix + QStringLiteral("PRINT_STREAM"), Streams::standardError);
    plan.floodLines = std::max(0, number(prefix + QStringLiteral("FLOOD_LINES")).value_or(0));
    plan.floodStreams = streams(prefix + QStringLiteral("FLOOD_STREAM"), Streams::standardOutput);
    plan.invalidUtf8Streams = streams(prefix + QStringLiteral("INVALID_UTF8"), Streams::none);
    // Stays optional because 0 is a valid exit code to ask for and must differ from no exit at
    // all.
    plan.exitCode = number(prefix + QStringLiteral("EXIT_CODE"));
    plan.exitAfterMs = std::max(0, number(prefix + QStringLiteral("EXIT_AFTER_MS")).value_or(0));
    plan.listenDelayMs = std::max(0, number(prefix + QStringLiteral("LISTEN_DELAY_MS")).value_or(0));
    // A nonzero number switches this on; a word such as "true" is not a number and leaves it off.
    plan.neverListen = number(prefix + QStringLiteral("NEVER_LISTEN")).value_or(0) != 0;
    return plan;
}

void FaultPlan::print(Streams streams, const QByteArray &text) {
    if (text.isEmpty())
        return;
    const QByteArray line = text + '\n';
    if (streams == Streams::standardOutput || streams == Streams::both)
        engine_output::writeRaw(OutputStream::standardOutput, line);
    if (streams == Streams::standardError || streams == Streams::both)
        engine_output::writeRaw(OutputStream::standardError, line);
}

void FaultPlan::printStartupOutput() const {
    if (printLine)
        print(printStreams, printLine->toUtf8());
    for (int i = 1; i <= floodLines; ++i)
        print(floodStreams,
              QStringLiteral("flood line %1 of %2: the stand-in engine fills its output as asked")
                  .arg(i)
                  .arg(floodLines)
                  .toUtf8());
    if (invalidUtf8Streams != Streams::none)
        print(invalidUtf8Streams, QByteArray("bytes that are not UTF-8: \xff\xfe \xc3\x28 \xed\xa0\x80 end"));
}
