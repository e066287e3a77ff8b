/*
 * Writes a shell script named powershell into a temporary folder and puts that folder first on
 * PATH, so a lookup of that name finds the script. Each run of the script leaves one numbered
 * folder with its copies, and the object's readers look only at those folders. The destructor puts
 * back the PATH saved by the constructor, so later changes to PATH are lost with it.
 */
#include "support/powershell_probe.h"

#include "core/common/app_error.h"

#include <QDir>
#include <QFile>

namespace {

// A word for /bin/sh that stays one word whatever it holds.
QString shellQuote(const QString &text) {
    QString quoted = text;
    // Nothing but a single quote is special inside single quotes, so each one closes the word,
    // adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

PowerShellProbe::PowerShellProbe(const StandInCommands &commands, const QStringList &watchedFiles)
    : _root(QDir::tempPath() + QStringLiteral("/zelmo-probe-XXXXXX")) {
    if (!_root.isValid() || !QDir(_root.path()).mkdir(QStringLiteral("bin")) ||
        !QDir(_root.path()).mkdir(QStringLiteral("calls")))
        throw AppError(QStringLiteral("Cannot create the probe folder"));

    QStringList watched;
    for (const QString &path : watchedFiles)
        watched << shellQuote(path);
    // The count of folders already there names the next one, so the first call gets 0. The index i
    // grows for a missing file too, which keeps it equal to the file's place in the watched list.
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "calls=%1\n"
                       "n=$(ls \"$calls\" | wc -l)\n"
                       "mkdir \"$calls/$n\"\n"
                       "i=0\n"
                       "for f in %2; do\n"
                       "  if [ -f \"$f\" ]; then cp \"$f\" \"$calls/$n/$i\" 2>/dev/null; fi\n"
                       "  i=$((i+1))\n"
                       "done\n"
                       "exec %3 \"$@\"\n")
            .arg(shellQuote(callsFolder()), watched.join(QLatin1Char(' ')),
                 shellQuote(commands.programPath(QStringLiteral("powershell"))));

    const QString program = _root.filePath(QStringLiteral("bin/powershell"));
    QFile file(program);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
        throw AppError(QStringLiteral("Cannot write %1").arg(program));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    _savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(_root.filePath(QStringLiteral("bin"))) + ':' + _savedPath);
}

PowerShellProbe::~PowerShellProbe() {
    qputenv("PATH", _savedPath);
}

QString PowerShellProbe::callsFolder() const {
    return _root.filePath(QStringLiteral("calls"));
}

int PowerShellProbe::callCount() const {
    return static_cast<int>(QDir(callsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

std::optional<QByteArray> PowerShellProbe::seen(int call, int file) const {
    QFile copy(QDir(callsFolder()).filePath(QStringLiteral("%1/%2").arg(call).arg(file)));
    if (!copy.open(QIODevice::ReadOnly))
        return std::nullopt;
    return copy.readAll();
}
