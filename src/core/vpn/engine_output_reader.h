#pragma once

#include "core/vpn/engine_log_writer.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QProcess;

// Logs what an engine prints: both channels decoded as UTF-8 (bytes that are not UTF-8 become
// U+FFFD; a character split between two reads is still decoded whole), every received chunk split
// into lines that are logged with the engine's prefix, standard output at INFO and standard error
// at WARN. Lines are not joined across chunks: a line that arrives in two reads is two entries.
class EngineOutputReader {
public:
    EngineOutputReader() = delete;

    using LineHandler = std::function<void(const QString &line)>;

    // Reads the process's output from now on, for as long as context exists. Each standard
    // error line is also handed to onErrorLine (when given) after it has been queued for the log.
    static void attach(QProcess *process, QObject *context, const QString &prefix, EngineLogWriter writer,
                       LineHandler onErrorLine = {});

    // One chunk's lines: split at "\n", each piece trimmed, empty pieces dropped.
    static QStringList splitLines(const QString &chunk);
};
