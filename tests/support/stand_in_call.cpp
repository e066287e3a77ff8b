#include "support/stand_in_call.h"

#include "core/common/app_error.h"

namespace {

QString normalizedProgramName(const QString &name) {
    QString lower = name.toLower();
    // The size check keeps a bare ".exe" whole, while "reg.exe" becomes "reg".
    if (lower.size() > 4 && lower.endsWith(QLatin1String(".exe")))
        lower.chop(4);
    return lower;
}

} // namespace

bool StandInCall::isProgram(const QString &name) const {
    return normalizedProgramName(program) == normalizedProgramName(name);
}

bool StandInCall::hasStandardPowerShellSwitches(bool bypassExecutionPolicy) const {
    // The last argument is taken as the script and the whole list is rebuilt around it, so a
    // script split into several words does not compare equal. The empty check guards last().
    return !args.isEmpty() && args == standardPowerShellArgs(args.last(), bypassExecutionPolicy);
}

std::optional<QString> StandInCall::powerShellScript(const QStringList &args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        // With "-Command" as the last argument, mid() is empty and the result is an empty string,
        // not nullopt.
        if (args[i].compare(QLatin1String("-Command"), Qt::CaseInsensitive) == 0)
            return args.mid(i + 1).join(QLatin1Char(' '));
    }
    return std::nullopt;
}

QStringList StandInCall::standardPowerShellArgs(const QString &script, bool bypassExecutionPolicy) {
    QStringList args{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                     QStringLiteral("-WindowStyle"), QStringLiteral("Hidden")};
    if (bypassExecutionPolicy)
        args << QStringLiteral("-ExecutionPolicy") << QStringLiteral("Bypass");
    args << QStringLiteral("-Command") << script;
    return args;
}

StandInCall StandInCall::fromJson(const Json &line) {
    json::requireObject(line, "stand-in call");
    StandInCall call;
    call.program = json::requireString(line, "program");
    const Json args = line.value("args", Json());
    for (const Json &arg : json::requireArray(args, "args")) {
        if (!arg.is_string())
            throw TypeError(QStringLiteral("Every argument of a stand-in call must be a string"));
        call.args << json::fromStd(arg.get<std::string>());
    }
    // This call only checks the type. The bytes are then copied straight from the std::string,
    // without a detour through QString.
    json::requireString(line, "stdin");
    call.input = QByteArray::fromStdString(line["stdin"].get<std::string>());
    call.inputClosed = json::optionalBool(line, "stdinClosed").value_or(false);
    call.workingDirectory = json::requireString(line, "cwd");
    const Json environment = line.value("env", Json());
    json::requireObject(environment, "env");
    for (const auto &[name, value] : environment.items())
        call.environment.insert(json::fromStd(name), json::requireString(environment, name.c_str()));
    // Without a value the rule stays unset, which keeps "no rule answered" apart from rule index
    // 0.
    if (const auto rule = json::optionalInt(line, "rule"))
        call.rule = static_cast<int>(*rule);
    call.processId = json::optionalInt(line, "pid").value_or(0);
    return call;
}
