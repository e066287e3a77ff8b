/*
 * Builds a ZIP archive in memory with libzip and returns its bytes. Entries are added first,
 * zip_close() then writes the archive into the memory source, and the source is read back last.
 * libzip errors are turned into AppError by fail().
 */
#include "zip_archive.h"

#include "core/common/app_error.h"

#include <zip.h>

#include <cstdio>

namespace {

// The text is copied before zip_error_fini(), which may release the string it came from. This
// never returns, so callers free their own handles first.
[[noreturn]] void fail(const char *what, zip_error_t *error) {
    const QString text = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    throw AppError(QStringLiteral("Cannot build the ZIP archive (%1): %2").arg(QLatin1String(what), text));
}

} // namespace

QByteArray zip_archive::build(const QList<Entry> &entries) {
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into this memory source; it is kept past zip_close to read it back.
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (memory == nullptr)
        fail("memory", &error);
    // The archive takes over one reference, which zip_close() or zip_discard() releases; this
    // second one keeps the source alive for reading.
    zip_source_keep(memory);
    zip_t *archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(memory);
        fail("open", &error);
    }
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t added = -1;
        if (entry.directory) {
            added = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The content stays alive until zip_close below, so the source may borrow it.
            zip_source_t *data =
                zip_source_buffer(archive, entry.content.constData(), zip_uint64_t(entry.content.size()), 0);
            if (data != nullptr) {
                added = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
                // libzip takes the source over only when the add succeeds; after a failure it is
                // still ours to free.
                if (added < 0)
                    zip_source_free(data);
            }
        }
        // Also reached when no source could be made, since added starts at -1.
        if (added < 0) {
            // The error belongs to the archive, so its code is copied before zip_discard()
            // destroys both.
            zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), 0);
            zip_discard(archive);
            zip_source_free(memory);
            fail("entry", &error);
        }
    }
    // A failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) {
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), 0);
        zip_discard(archive);
        zip_source_free(memory);
        fail("close", &error);
    }

    QByteArray bytes;
    if (zip_source_open(memory) != 0) {
        zip_source_free(memory);
        throw AppError(QStringLiteral("Cannot read back the ZIP archive"));
    }
    char buffer[16 * 1024];
    for (;;) {
        const zip_int64_t read = zip_source_read(memory, buffer, sizeof buffer);
        if (read <= 0)
            break;
        bytes.append(buffer, qsizetype(read));
    }
    zip_source_close(memory);
    zip_source_free(memory);
    zip_error_fini(&error);
    return bytes;
}
