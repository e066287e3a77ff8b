/*
 * Formats one log line in the style chosen at construction and appends it to the opened file, or
 * sends it to the console stream as long as no file is open. Callers hand over the level word of
 * both styles and write() picks the one that fits, so silencing and the choice of destination are
 * settled in one place.
 */
#include "engine_log.h"

#include <QDateTime>

#include <cstdlib>

EngineLog::EngineLog(Style style, OutputStream consoleStream)
    : _style(style), _consoleStream(consoleStream) {}

bool EngineLog::openFile(const QString &path, QString *error) {
    _file.setFileName(path);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = QStringLiteral("open %1: %2").arg(path, _file.errorString());
        return false;
    }
    return true;
}

void EngineLog::write(const QString &xrayLevel, const QString &singboxLevel, const QString &text) {
    if (_silent)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    QString line;
    if (_style == Style::xray) {
        line = now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz000")) + QLatin1Char(' ') +
               (xrayLevel.isEmpty() ? QString() : QStringLiteral("[") + xrayLevel + QStringLiteral("] ")) +
               text;
    } else {
        // offsetFromUtc() counts seconds, so this is minutes: -12600 becomes -210, and the sign,
        // 210 / 60 and 210 % 60 give -0330.
        const int offset = now.offsetFromUtc() / 60;
        const QString zone = QStringLiteral("%1%2%3")
                                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                 .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                                 .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
        line = zone + QLatin1Char(' ') + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QLatin1Char(' ') + (singboxLevel.isEmpty() ? QString() : singboxLevel + QLatin1Char(' ')) +
               text;
    }
    if (_file.isOpen())
        _file.write(line.toUtf8() + '\n');
    else
        engine_output::line(_consoleStream, line);
}
