#pragma once

#include <QString>
#include <QTranslator>

// Qt's own texts (the fields' context menu, the standard buttons) in the interface language:
// Qt's Persian translation, bundled as ":/translations/qtbase_fa.qm", is installed while the
// language is Persian and removed for English, whose texts are Qt's originals.
class ToolkitTranslations {
public:
    ToolkitTranslations() = default;
    ~ToolkitTranslations();
    ToolkitTranslations(const ToolkitTranslations &) = delete;
    ToolkitTranslations &operator=(const ToolkitTranslations &) = delete;

    static constexpr const char *kPersianFile = ":/translations/qtbase_fa.qm";

    // Follows the language code ("en" or "fa"); nothing happens when it is already in force.
    void apply(const QString &languageCode);
    bool persianInstalled() const { return _installed; }

private:
    QTranslator _persian;
    bool _installed = false;
};
