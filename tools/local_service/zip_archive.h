#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// ZIP archives made on the spot for the release host (release archives of stand-in files).
namespace zip_archive {

struct Entry {
    QString name; // stored exactly as given: hostile names such as "../x" or "/x" are kept
    QByteArray content;
    bool directory = false;
};

// The archive of the entries, in order. Fails with AppError.
QByteArray build(const QList<Entry> &entries);

} // namespace zip_archive
