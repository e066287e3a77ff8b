/*
 * Compares the wanted language with the installed state and loads, installs or removes the one
 * Persian translator only when they differ.
 */
#include "app/toolkit_translations.h"

#include "core/common/detached_task.h"
#include "core/logging/app_log.h"

#include <QCoreApplication>

ToolkitTranslations::~ToolkitTranslations() {
    if (_installed)
        QCoreApplication::removeTranslator(&_persian);
}

void ToolkitTranslations::apply(const QString &languageCode) {
    const bool persian = languageCode == QLatin1String("fa");
    if (persian == _installed)
        return;
    if (!persian) {
        QCoreApplication::removeTranslator(&_persian);
        _installed = false;
        return;
    }
    // The file is read once: a removed translator keeps its texts, so switching back to Persian
    // only installs it again.
    if (_persian.isEmpty() && !_persian.load(QString::fromLatin1(kPersianFile))) {
        // Qt's texts then stay in English; everything of the app's own is still Persian.
        detached::start(AppLog::warn(QStringLiteral("Qt's Persian texts could not be loaded")));
        return;
    }
    // When installing fails the flag stays false, so the next call for Persian tries again.
    _installed = QCoreApplication::installTranslator(&_persian);
}
