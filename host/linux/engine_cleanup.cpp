#include "host/linux/engine_cleanup.h"

#include "host/common/engine_cleanup_rules.h"
#include "host/linux/proc_process.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <limits>
#include <set>
#include <unistd.h>

namespace {

// Generous for any process-id file: anything longer is not a number of at most ten digits.
constexpr qint64 kMaxPidFileSize = 64;

bool isOurEngine(const ProcProcess &process) {
    const std::optional<uid_t> uid = process.userId();
    const std::optional<QString> image = process.imageName();
    return uid && *uid == ::getuid() && image &&
           engine_cleanup_rules::isEngineImageName(image->toStdString());
}

// The engine that a process-id file names, when it names one that may be ended.
std::optional<pid_t> engineNamedBy(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QDateTime written = QFileInfo(file).lastModified();
    const QByteArray text = file.read(kMaxPidFileSize + 1);
    if (text.size() > kMaxPidFileSize)
        return std::nullopt;
    const std::optional<std::int64_t> id = engine_cleanup_rules::processIdFromText(text.toStdString());
    if (!id || *id <= 0 || *id > std::numeric_limits<pid_t>::max() || *id == ::getpid())
        return std::nullopt;
    const ProcProcess process{pid_t(*id)};
    if (!isOurEngine(process))
        return std::nullopt;
    // A process that started after the file was written only reuses the id of the one it named.
    const std::optional<qint64> started = process.startTimeMs();
    if (!started || !written.isValid() || *started > written.toMSecsSinceEpoch())
        return std::nullopt;
    return process.pid();
}

std::set<pid_t> enginesNamingTheFolder() {
    std::set<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const int id = entry.toInt(&ok);
        if (!ok || id <= 0 || id == ::getpid())
            continue;
        const ProcProcess process(id);
        if (!isOurEngine(process))
            continue;
        const std::optional<QString> commandLine = process.commandLine();
        if (commandLine && engine_cleanup_rules::namesEngineFolder(commandLine->toStdString()))
            found.insert(process.pid());
    }
    return found;
}

} // namespace

QString engineTempFolder() {
    const QString temp = qEnvironmentVariable("TEMP");
    return QDir(temp.isEmpty() ? QDir::tempPath() : temp)
        .filePath(QString::fromLatin1(engine_cleanup_rules::kEngineTempFolderName));
}

void cleanUpEngineProcesses(const QString &folder, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    std::set<pid_t> ended;

    for (const std::string_view name : engine_cleanup_rules::kPidFileNames) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name.data(), qsizetype(name.size())));
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue;
        // Only a plain file is read: a link or a pipe in its place is removed unread.
        if (info.isFile() && !info.isSymLink()) {
            if (const std::optional<pid_t> id = engineNamedBy(path)) {
                if (::kill(*id, SIGKILL) == 0)
                    ended.insert(*id);
            }
        }
        QFile::remove(path);
    }

    for (const pid_t id : enginesNamingTheFolder()) {
        if (::kill(id, SIGKILL) == 0)
            ended.insert(id);
    }

    for (const pid_t id : ended) {
        while (!ProcProcess(id).hasEnded() && !deadline.hasExpired())
            QThread::msleep(10);
    }
}
