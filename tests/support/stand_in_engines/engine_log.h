#pragma once

#include "engine_output.h"

#include <QFile>
#include <QString>

// An engine's own log: appended to the file the document names (relative to the working directory),
// or written to the console stream the real engine uses when the document names none.
class EngineLog {
public:
    enum class Style { xray, singbox };

    EngineLog(Style style, OutputStream consoleStream);

    // Opens the file for appending; false with *error set when it cannot be opened.
    bool openFile(const QString &path, QString *error);

    void info(const QString &text) { write(QStringLiteral("Info"), QStringLiteral("INFO"), text); }
    void warning(const QString &text) { write(QStringLiteral("Warning"), QStringLiteral("WARN"), text); }
    // A line with the time stamp only (Xray's access log).
    void raw(const QString &text) { write({}, {}, text); }
    // Drops every line from now on (log level "none", "disabled": true).
    void silence() { _silent = true; }

private:
    void write(const QString &xrayLevel, const QString &singboxLevel, const QString &text);

    Style _style;
    OutputStream _consoleStream;
    QFile _file;
    bool _silent = false;
};
