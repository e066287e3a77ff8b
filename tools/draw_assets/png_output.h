#pragma once

#include <QImage>
#include <QString>

// Writes a picture as PNG through a temporary file, so a failed run never leaves a cut-off
// picture where the app expects a whole one. Returns an empty string or the reason it failed.
QString writePng(const QImage &image, const QString &path);
