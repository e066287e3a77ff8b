/*
 * Builds the command line for a PowerShell script and hands it to ProcessRunner; the shorter run
 * overloads fill in default options and the program path before the three-argument one starts it.
 */
#include "core/system/powershell.h"

#include "core/system/system_programs.h"

namespace PowerShell {

QStringList arguments(const QString &script, const QStringList &extraSwitches) {
    QStringList args{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                     QStringLiteral("-WindowStyle"), QStringLiteral("Hidden")};
    args += extraSwitches;
    // PowerShell takes everything after -Command as script text, so the switches must come before
    // it.
    args << QStringLiteral("-Command") << script;
    return args;
}

QString quote(const QString &value) {
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : value) {
        quoted += c;
        // Writing the character a second time keeps it literal: it's becomes 'it''s', while a
        // double quote or $ passes through unchanged.
        switch (c.unicode()) {
        case u'\'':
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
            quoted += c;
            break;
        default:
            break;
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString program() {
    return SystemPrograms::path(QStringLiteral("powershell"));
}

QCoro::Task<ProcessResult> run(QString script, ProcessOptions options) {
    return run(std::move(script), std::move(options), program());
}

QCoro::Task<ProcessResult> run(QString script, ProcessOptions options, QString program) {
    co_return co_await ProcessRunner::run(program, arguments(script), std::move(options));
}

QCoro::Task<ProcessResult> run(QString script) {
    const ProcessOptions options;
    return run(std::move(script), options);
}

} // namespace PowerShell
