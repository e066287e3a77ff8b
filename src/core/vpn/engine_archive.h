#pragma once

#include <QString>
#include <QStringList>

// Takes the engine files out of a release archive (ZIP). Only the chosen names are ever written,
// and only directly into the target folder, whatever paths the archive's entries carry.
class EngineArchive {
public:
    EngineArchive() = delete;

    enum class Selection {
        // Every file entry whose last path part, lower-cased, is one of the names, written under
        // that lower-cased name in archive order (a later entry of the same name wins).
        byLastPathPart,
        // The first file entry whose lower-cased name ends in the first of the names, written
        // under that name.
        firstEndingWith,
    };

    // Blocking. Creates the folder (with parents); each file is written under a temporary name and
    // takes its place only once complete. Gives the names written, in order (repeats included);
    // fails with AppError when the archive is not a readable ZIP or a file cannot be written
    // (files written before stay).
    static QStringList extract(const QString &archivePath, const QString &folder, Selection selection,
                               const QStringList &names);
};
