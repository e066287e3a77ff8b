#pragma once

#include <QString>
#include <QtGlobal>

// One published release of an engine: what to download and what the archive must be.
struct EngineRelease {
    QString version;     // without a leading "v"
    QString downloadUrl; // the Windows release archive
    QString sha256;      // 64 lower-case hexadecimal digits
    qint64 size = 0;     // bytes
};
