// Stand-in for sing-box.exe: "check -c F", "run -c F", "version". Faults on demand through the
// ZELMO_STANDIN_SINGBOX_* variables (see fault_plan.h).
#include "command_flags.h"
#include "document_reader.h"
#include "engine_log.h"
#include "engine_output.h"
#include "engine_runtime.h"
#include "fault_plan.h"
#include "singbox_document.h"
#include "singbox_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const QString kPrefix = QStringLiteral("ZELMO_STANDIN_SINGBOX_");
constexpr int kFailureCode = 1;

// Returns the exit code so that callers can report and leave in one statement, as in "return
// fatal(...)".
int fatal(const QString &message) {
    engine_output::err(QStringLiteral("FATAL[0000] ") + message);
    return kFailureCode;
}

// Serves both "check" and "run": they share everything up to the parsed document and the fault
// plan, then "check" returns and "run" goes on to the event loop.
int configCommand(const QString &command, const QStringList &arguments) {
    QString error;
    const std::optional<CommandFlags> flags = CommandFlags::parse(
        arguments, {QStringLiteral("disable-color")},
        {QStringLiteral("c"), QStringLiteral("config"), QStringLiteral("C"),
         QStringLiteral("config-directory"), QStringLiteral("D"), QStringLiteral("directory")},
        &error);
    if (!flags)
        return fatal(error);
    if (!flags->positional.isEmpty())
        return fatal(QStringLiteral("unknown argument \"%1\"").arg(flags->positional.first()));
    // The directory changes before any file is opened, so a relative -c path and a relative log
    // output both resolve against -D. With "-D /work -c a.json" the file read is /work/a.json.
    const QString directory = flags->last({QStringLiteral("D"), QStringLiteral("directory")});
    if (!directory.isEmpty() && !QDir::setCurrent(directory))
        return fatal(
            QStringLiteral("set working directory: chdir %1: no such file or directory").arg(directory));
    const QStringList configs = flags->all({QStringLiteral("c"), QStringLiteral("config")});
    // Configuration directories are parsed as known flags only to be refused here with a clear
    // message; zero or several -c files get the same answer.
    if (configs.size() != 1 || flags->has(QStringLiteral("C")) ||
        flags->has(QStringLiteral("config-directory")))
        return fatal(QStringLiteral("the stand-in engine takes exactly one -c file"));
    const QString path = configs.first();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fatal(QStringLiteral("read config at %1: open %1: %2").arg(path, file.errorString()));
    SingboxDocument document;
    try {
        document = SingboxDocument::parse(file.readAll());
    } catch (const DocumentError &e) {
        return fatal(QStringLiteral("decode config at %1: %2").arg(path, e.message()));
    }

    // Read only after the document has parsed, so a broken document reports its own error whatever
    // faults are planned.
    const FaultPlan plan = FaultPlan::fromEnvironment(kPrefix, path);
    if (command == QLatin1String("check")) {
        // A planned validation failure prints its text and exits with the planned code, or with 1
        // when none is given. It affects "check" only; "run" does not look at it here.
        if (plan.validateFail) {
            FaultPlan::print(plan.validateFailStreams, plan.validateFail->toUtf8());
            return plan.validateExitCode.value_or(kFailureCode);
        }
        return 0;
    }

    EngineLog log(EngineLog::Style::singbox, OutputStream::standardError);
    // "disabled" wins over "output": a silenced log never opens its file, so a bad path cannot
    // fail the start in that case.
    if (document.logDisabled)
        log.silence();
    else if (!document.logOutput.isEmpty() && !log.openFile(document.logOutput, &error))
        return fatal(QStringLiteral("create service: initialize log: ") + error);
    engine_output::out(QStringLiteral("sing-box 1.13.16 (stand-in): starting with %1").arg(path));
    log.info(QStringLiteral("stand-in engine: sing-box 1.13.16 starting with %1").arg(path));

    // Declared after the log it refers to, and therefore destroyed before it. The document is
    // copied, not moved, because addressesOf() still reads it below.
    SingboxEngine engine(document, log);
    // The callback holds references to locals of this function. They stay valid while exec() runs,
    // since this frame does not return until the event loop ends.
    engine_runtime::start(plan, log, engine_runtime::addressesOf(document), [&engine, &log] {
        QString listenFailure;
        if (!engine.open(&listenFailure)) {
            fatal(QStringLiteral("start service: ") + listenFailure);
            // The code returned by fatal() is dropped inside this callback, so the failure reaches
            // the caller of the process through the event loop: exec() returns 1.
            QCoreApplication::exit(kFailureCode);
            return;
        }
        log.info(QStringLiteral("sing-box started"));
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    engine_runtime::prepareProcess();
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // Removes the command from the list, so CommandFlags sees only what follows it. Without
    // arguments the command is empty and ends in the unknown command error.
    const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (command == QLatin1String("check") || command == QLatin1String("run"))
        return configCommand(command, arguments);
    if (command == QLatin1String("version")) {
        engine_output::out(QStringLiteral("sing-box version 1.13.16 (stand-in)"));
        return 0;
    }
    return fatal(QStringLiteral("unknown command \"%1\" for \"sing-box\"").arg(command));
}
