/*
 * Reads every app-*.log file in the ZelmoVPN/logs folder under APPDATA and joins their bytes in no
 * fixed order, skipping files that do not open.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>

// Everything the daily logs hold so far.
inline QByteArray allLogText() {
    QByteArray text;
    QDirIterator files(QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("ZelmoVPN/logs")),
                       {QStringLiteral("app-*.log")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}
