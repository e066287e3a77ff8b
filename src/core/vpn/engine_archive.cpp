/*
 * Opens a ZIP with libzip, walks its entries in index order and copies those the selection picks
 * into the target folder. extract settles the output name and writeEntry streams the bytes through
 * a QSaveFile, so a failure part way leaves the file that was there before. Failures to open, read
 * or write are thrown as AppError, and the two closers release the libzip handles on the way out.
 */
#include "core/vpn/engine_archive.h"

#include "core/common/app_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <zip.h>

#include <memory>

namespace {

// zip_discard closes without writing changes back; the archive is opened read-only, so there is
// nothing to save.
struct ArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t *entry) const { zip_fclose(entry); }
};

// zip_open reports its failure as a number only. The text is copied before zip_error_fini, which
// frees the storage it may lie in.
QString openFailure(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

void writeEntry(zip_t *archive, zip_uint64_t index, const QString &entryName, const QString &target,
                bool executable) {
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        throw AppError(QStringLiteral("Cannot read %1 from the archive: %2")
                           .arg(entryName, QString::fromUtf8(zip_strerror(archive))));
    // Unbuffered: a buffered save can commit after its last write failed.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(native(target), file.errorString()));
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        // Gives the bytes read, 0 at the end of the entry and -1 on an error, so the commit is
        // reached only after the end was seen without one.
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (read < 0)
            throw AppError(QStringLiteral("Cannot read %1 from the archive: %2")
                               .arg(entryName, QString::fromUtf8(zip_file_strerror(entry.get()))));
        if (read == 0)
            break;
        if (file.write(buffer.constData(), read) != read)
            throw AppError(QStringLiteral("Cannot write %1: %2").arg(native(target), file.errorString()));
    }
    if (!file.commit())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(native(target), file.errorString()));
    // Where the file system keeps an executable bit, the engine must be startable.
    if (executable) {
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner |
                                          QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
}

} // namespace

// Entry names are lower-cased for the comparison but `names` is taken as it is, so callers must
// pass lower-case names: "Xray.exe" in the list would match nothing.
QStringList EngineArchive::extract(const QString &archivePath, const QString &folder, Selection selection,
                                   const QStringList &names) {
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code));
    if (!archive)
        throw AppError(QStringLiteral("Cannot open the archive as ZIP: %1").arg(openFailure(code)));
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder %1").arg(native(folder)));
    const QDir target(folder);

    QStringList written;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = zip_uint64_t(i);
        const char *rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (rawName == nullptr)
            continue;
        // Backslashes count as separators too: "dir\xray.exe" has the last part "xray.exe".
        const QString entryName = QString::fromUtf8(rawName).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (entryName.isEmpty() || entryName.endsWith(QLatin1Char('/')))
            continue; // a directory
        const QString lowered = entryName.toLower();
        QString name;
        // "a/b/Xray.EXE" matches "xray.exe" by its last part. The other selection compares only
        // the end of the whole path, so "a/my-sing-box.exe" would match "sing-box.exe" as well.
        if (selection == Selection::byLastPathPart) {
            const QString last = lowered.section(QLatin1Char('/'), -1);
            if (names.contains(last))
                name = last;
        } else if (!names.isEmpty() && lowered.endsWith(names.first())) {
            name = names.first();
        }
        if (name.isEmpty())
            continue;
        // The target is built from the requested name, not from the entry's path: "../../xray.exe"
        // is written as "xray.exe" in the folder.
        writeEntry(archive.get(), index, entryName, target.filePath(name),
                   name.endsWith(QLatin1String(".exe")));
        written.append(name);
        if (selection == Selection::firstEndingWith)
            break;
    }
    return written;
}
