#pragma once

#include <QString>

// For the life of the object, the entries of a folder cannot be deleted (nor new ones created),
// while the files in it stay readable and writable: a file the app cannot delete but can empty.
// The folder gets the file system's immutable attribute when the process may set it (as root),
// otherwise it loses its write permission (which binds every other user). isEffective() tells
// whether deleting really fails now; a test skips when it does not.
class UndeletableEntries {
public:
    explicit UndeletableEntries(QString folder);
    ~UndeletableEntries();
    UndeletableEntries(const UndeletableEntries &) = delete;
    UndeletableEntries &operator=(const UndeletableEntries &) = delete;

    bool isEffective() const { return _effective; }

private:
    bool setImmutable(bool on) const;

    QString _folder;
    QString _probe;
    bool _immutable = false;
    bool _readOnly = false;
    bool _effective = false;
};
