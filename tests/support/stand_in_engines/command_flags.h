#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Command-line flags in the style both engines accept: "-name value", "--name value",
// "-name=value", "--name=value"; a boolean flag stands alone or takes "=true"/"=false". Parsing stops
// at the first argument that is not a flag (or after "--"); the rest are positional.
struct CommandFlags {
    QMap<QString, QStringList> values; // every occurrence, in order
    QStringList positional;

    bool has(const QString &name) const { return values.contains(name); }
    // The last value given under any of the names, or fallback.
    QString last(const QStringList &names, const QString &fallback = {}) const;
    // All values given under any of the names, in order.
    QStringList all(const QStringList &names) const;
    bool flag(const QString &name) const;

    static std::optional<CommandFlags> parse(const QStringList &arguments, const QSet<QString> &booleanFlags,
                                             const QSet<QString> &valueFlags, QString *error);
};
