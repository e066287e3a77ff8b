// Stand-in for xray.exe: "run [-test] -config F", "version", "api statsquery ...". Faults on demand
// through the ZELMO_STANDIN_XRAY_* variables (see fault_plan.h).
#include "command_flags.h"
#include "document_reader.h"
#include "engine_log.h"
#include "engine_output.h"
#include "engine_runtime.h"
#include "fault_plan.h"
#include "stats_query_command.h"
#include "xray_document.h"
#include "xray_engine.h"

#include <QCoreApplication>
#include <QFile>

namespace {

const QString kPrefix = QStringLiteral("ZELMO_STANDIN_XRAY_");
// Exit code for a configuration that cannot be loaded, and the default for a requested validation
// failure.
constexpr int kConfigErrorCode = 23;
constexpr int kStartErrorCode = 255;

void printVersion() {
    engine_output::out(
        QStringLiteral("Xray 26.3.27 (Xray, Penetrates Everything.) stand-in (Qt linux/amd64)"));
    engine_output::out(QStringLiteral("A unified platform for anti-censorship."));
}

// Hands the code back so that callers in runCommand() can report and return in one statement. The
// start callback ignores the result, since it has to end the event loop instead.
int failToStart(int code, const QString &reason) {
    // The real engine reports start failures on standard output, not standard error.
    engine_output::out(QStringLiteral("Failed to start: ") + reason);
    return code;
}

// Goes from flags to document, fault plan, logs and engine, and the first step that fails decides
// the exit code: 2 for bad flags, 23 for anything wrong with the configuration or its log files.
int runCommand(const QStringList &arguments) {
    QString error;
    const std::optional<CommandFlags> flags = CommandFlags::parse(
        arguments, {QStringLiteral("test"), QStringLiteral("dump")},
        {QStringLiteral("config"), QStringLiteral("c"), QStringLiteral("confdir"), QStringLiteral("format")},
        &error);
    if (!flags) {
        engine_output::err(error);
        return 2;
    }
    // Printed ahead of the configuration checks, so the version lines also precede their failure
    // messages and the result of -test.
    printVersion();
    // Both spellings are counted together: "-c a.json -config b.json" gives two entries and is
    // refused, just as no entry is.
    const QStringList configs = flags->all({QStringLiteral("config"), QStringLiteral("c")});
    if (configs.size() != 1 || flags->has(QStringLiteral("confdir")))
        return failToStart(kConfigErrorCode,
                           QStringLiteral("main: the stand-in engine takes exactly one -config file"));
    const QString path = configs.first();
    const QString loadFailure = QStringLiteral("main: failed to load config files: [%1] > ").arg(path);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failToStart(kConfigErrorCode,
                           loadFailure + QStringLiteral("open %1: %2").arg(path, file.errorString()));
    XrayDocument document;
    try {
        document = XrayDocument::parse(file.readAll());
    } catch (const DocumentError &e) {
        return failToStart(kConfigErrorCode, loadFailure + QStringLiteral("infra/conf: ") + e.message());
    }

    // Read only after the document has parsed, so a genuine configuration error is reported ahead
    // of a requested validation failure.
    const FaultPlan plan = FaultPlan::fromEnvironment(kPrefix, path);
    // A test run returns before any log file is opened or any inbound listens, so it can be made
    // while another instance holds the ports.
    if (flags->flag(QStringLiteral("test"))) {
        if (plan.validateFail) {
            FaultPlan::print(plan.validateFailStreams, plan.validateFail->toUtf8());
            return plan.validateExitCode.value_or(kConfigErrorCode);
        }
        engine_output::out(QStringLiteral("Configuration OK."));
        return 0;
    }

    EngineLog errorLog(EngineLog::Style::xray, OutputStream::standardOutput);
    if (!document.errorLog.isEmpty() && !errorLog.openFile(document.errorLog, &error))
        return failToStart(kConfigErrorCode,
                           QStringLiteral("main: failed to create server > app/log: ") + error);
    EngineLog accessLog(EngineLog::Style::xray, OutputStream::standardOutput);
    // Either setting turns the access log off, and the engine then gets a null pointer. An empty
    // path alone does not: the log object is still passed on, just without a file.
    const bool accessOff = document.accessLog == QLatin1String("none") || document.logOff;
    if (!accessOff && !document.accessLog.isEmpty() && !accessLog.openFile(document.accessLog, &error))
        return failToStart(kConfigErrorCode,
                           QStringLiteral("main: failed to create server > app/log: ") + error);
    // Silenced only after the error log file was opened, so a path that cannot be opened still
    // fails the start when logging is off.
    if (document.logOff)
        errorLog.silence();
    errorLog.warning(QStringLiteral("stand-in engine: Xray 26.3.27 starting with %1").arg(path));

    // The engine takes its own copy of the document, because addressesOf() below still reads this
    // one. It keeps a reference and a pointer to the logs, so they must be declared before it and
    // outlive it.
    XrayEngine engine(document, errorLog, accessOff ? nullptr : &accessLog);
    // The callback holds references to locals of this function, which stay alive because exec()
    // runs in the same frame. QCoreApplication::exit() has an effect only while the event loop
    // runs, so a listen failure counts on the callback being called from within it.
    engine_runtime::start(plan, errorLog, engine_runtime::addressesOf(document), [&engine, &errorLog] {
        QString listenFailure;
        if (!engine.open(&listenFailure)) {
            failToStart(kStartErrorCode,
                        QStringLiteral("app/proxyman/inbound: failed to listen > ") + listenFailure);
            QCoreApplication::exit(kStartErrorCode);
            return;
        }
        errorLog.warning(QStringLiteral("core: Xray 26.3.27 started"));
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    engine_runtime::prepareProcess();
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString command = QStringLiteral("run");
    // A leading flag means that the command was left out: "-test -config a.json" is handled like
    // "run -test -config a.json".
    if (!arguments.isEmpty() && !arguments.first().startsWith(QLatin1Char('-')))
        command = arguments.takeFirst();

    if (command == QLatin1String("run"))
        return runCommand(arguments);
    if (command == QLatin1String("version")) {
        printVersion();
        return 0;
    }
    // value(0) gives an empty string for an empty list, so a bare "api" falls through to the
    // unknown command message.
    if (command == QLatin1String("api") && arguments.value(0) == QLatin1String("statsquery"))
        return runStatsQueryCommand(arguments.mid(1),
                                    FaultPlan::fromEnvironment(kPrefix, QString()).statsQueryDelayMs);
    // Rebuilds the command line from the command taken off above and the remaining arguments:
    // "foo" with "a" and "b" gives "foo a b". Trimming removes the space left when there are no
    // arguments.
    engine_output::err(QStringLiteral("xray %1: unknown command\nRun 'xray help' for usage.")
                           .arg(arguments.join(' ').prepend(command + ' ').trimmed()));
    return 2;
}
