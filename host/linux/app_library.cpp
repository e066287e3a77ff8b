/*
 * Locates the app library and loads it in three steps: the file must exist, the library must load
 * and its entry point must resolve. A step that fails leaves its reason in _error and ends the
 * load, so entry() is meant to be used after load has returned true.
 */
#include "host/linux/app_library.h"

#include <QDir>
#include <QFileInfo>

QString AppLibrary::pathBeside(const QString &executableFolder) {
    return QDir(executableFolder).filePath(QString::fromLatin1(bridge::kAppLibraryPath));
}

bool AppLibrary::load(const QString &path) {
    if (!QFileInfo(path).isFile()) {
        _error = QStringLiteral("the app library %1 does not exist").arg(path);
        return false;
    }
    // Destroying a QLibrary does not unload the library, so the app's code stays mapped even after
    // this object is gone.
    _library = std::make_unique<QLibrary>(path);
    // Symbols resolved at load time: a library that misses one fails here, not in the middle of a run.
    _library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!_library->load()) {
        _error = QStringLiteral("the app library %1 cannot be loaded: %2").arg(path, _library->errorString());
        return false;
    }
    _entry = reinterpret_cast<ZelmoAppMain>(_library->resolve(bridge::kAppMainSymbol));
    if (_entry == nullptr) {
        _error = QStringLiteral("the app library %1 has no entry point %2")
                     .arg(path, QString::fromLatin1(bridge::kAppMainSymbol));
        return false;
    }
    return true;
}
