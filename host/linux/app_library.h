#pragma once

#include "bridge/app_entry.h"

#include <QLibrary>
#include <QString>

#include <memory>

// The app library ("data/app.so" beside the host's executable), loaded at run time and never
// unloaded: the app's code and its Qt objects live until the process ends.
class AppLibrary {
public:
    // The library path for a host executable in folder.
    static QString pathBeside(const QString &executableFolder);

    // Loads the library and finds its entry. On failure errorText() says why.
    bool load(const QString &path);
    ZelmoAppMain entry() const { return _entry; }
    const QString &errorText() const { return _error; }

private:
    std::unique_ptr<QLibrary> _library;
    ZelmoAppMain _entry = nullptr;
    QString _error;
};
