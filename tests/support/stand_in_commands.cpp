#include "support/stand_in_commands.h"

#include "core/common/app_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

QString standInProgram() {
    return QStringLiteral(ZELMO_TEST_BIN_DIR "/stand_in_command");
}

} // namespace

// The environment is changed last, after each step that can throw. The destructor does not run for
// a constructor that throws, so an earlier change of PATH would never be undone.
StandInCommands::StandInCommands() : _root(QDir::tempPath() + QStringLiteral("/zelmo-standin-XXXXXX")) {
    if (!_root.isValid())
        throw AppError(QStringLiteral("Cannot create the stand-in folder: %1").arg(_root.errorString()));
    if (!QFile::exists(standInProgram()))
        throw AppError(QStringLiteral("The stand-in command %1 is not built").arg(standInProgram()));
    if (!QDir(_root.path()).mkdir(QStringLiteral("bin")))
        throw AppError(QStringLiteral("Cannot create %1").arg(folder()));
    for (const QString &name : programNames()) {
        if (!QFile::link(standInProgram(), programPath(name)))
            throw AppError(QStringLiteral("Cannot link %1").arg(programPath(name)));
    }
    QFile log(logPath());
    if (!log.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Cannot create %1").arg(logPath()));
    writeRules();

    const QByteArray path = qgetenv("PATH");
    // The separator is added only when PATH had a value: a trailing ':' would leave an empty
    // entry, which Unix systems take as the current directory.
    setVariable("PATH", QFile::encodeName(folder()) + (path.isEmpty() ? QByteArray() : ':' + path));
    setVariable("ZELMO_STANDIN_LOG", QFile::encodeName(logPath()));
    setVariable("ZELMO_STANDIN_RULES", QFile::encodeName(rulesPath()));
}

StandInCommands::~StandInCommands() {
    for (auto it = _saved.crbegin(); it != _saved.crend(); ++it) {
        if (it->value)
            qputenv(it->name.constData(), *it->value);
        else
            qunsetenv(it->name.constData());
    }
}

QStringList StandInCommands::programNames() {
    QStringList names;
    for (const char *base : {"powershell", "schtasks", "reg", "taskkill", "explorer", "cmd"})
        names << QString::fromLatin1(base) << QString::fromLatin1(base) + QStringLiteral(".exe");
    return names;
}

QString StandInCommands::folder() const {
    return _root.filePath(QStringLiteral("bin"));
}

QString StandInCommands::programPath(const QString &name) const {
    return folder() + QLatin1Char('/') + name;
}

QString StandInCommands::logPath() const {
    return _root.filePath(QStringLiteral("calls.jsonl"));
}

QString StandInCommands::rulesPath() const {
    return _root.filePath(QStringLiteral("rules.json"));
}

StandInCommands &StandInCommands::add(const StandInRule &rule) {
    _rules.append(rule);
    writeRules();
    return *this;
}

void StandInCommands::setRules(const QList<StandInRule> &rules) {
    _rules = rules;
    // The counts of used rules live in this file, so removing it gives limited rules their full
    // number of uses again, even when the new rules equal the old ones.
    QFile::remove(rulesPath() + QStringLiteral(".state"));
    writeRules();
}

void StandInCommands::setInputWaitMs(int ms) {
    setVariable("ZELMO_STANDIN_STDIN_WAIT_MS", QByteArray::number(ms));
}

QList<StandInCall> StandInCommands::calls() const {
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1").arg(logPath()));
    QList<StandInCall> calls;
    const QList<QByteArray> lines = log.readAll().split('\n');
    // The index runs over blank lines too, so i + 1 in the error is the real line number in the
    // file. The newline that ends the last entry yields one empty piece, which is skipped.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        try {
            calls.append(StandInCall::fromJson(json::parse(lines[i])));
        } catch (const AppError &error) {
            throw AppError(QStringLiteral("Line %1 of the stand-in log is malformed: %2")
                               .arg(i + 1)
                               .arg(error.message()));
        }
    }
    return calls;
}

QList<StandInCall> StandInCommands::calls(const QString &program) const {
    QList<StandInCall> matching;
    for (const StandInCall &call : calls()) {
        if (call.isProgram(program))
            matching.append(call);
    }
    return matching;
}

void StandInCommands::clearCalls() {
    QFile log(logPath());
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Cannot clear %1").arg(logPath()));
}

// Only the first change of a name records its earlier value. Setting the input wait twice, say to
// 50 and then 200, still restores what was there before 50. A variable that was not set is saved
// as nullopt, so that it is unset again rather than left empty.
void StandInCommands::setVariable(const char *name, const QByteArray &value) {
    const bool alreadySaved = std::any_of(_saved.cbegin(), _saved.cend(),
                                          [&](const SavedVariable &saved) { return saved.name == name; });
    if (!alreadySaved) {
        _saved.append({QByteArray(name),
                       qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    qputenv(name, value);
}

void StandInCommands::writeRules() {
    Json rules = Json::array();
    for (const StandInRule &rule : _rules)
        rules.push_back(rule.toJson());
    // A stand-in may be reading the rules right now: replace the file whole, never write into it.
    QSaveFile file(rulesPath());
    // Nothing replaces the old rules until commit succeeds, so a failed open or write leaves the
    // previous file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(json::pretty(rules).toUtf8()) < 0 || !file.commit())
        throw AppError(QStringLiteral("Cannot write %1").arg(rulesPath()));
}
