/*
 * Turns an argument list into a map from flag name to its values, plus the positional rest, and
 * answers queries on that map. The caller names the known boolean and value flags; an unknown
 * name, a bad boolean or a missing value ends parsing with an error text and no result.
 */
#include "command_flags.h"

// The fallback serves only when no name was given: "-c=" yields an empty string, not the fallback.
QString CommandFlags::last(const QStringList &names, const QString &fallback) const {
    const QStringList found = all(names);
    return found.isEmpty() ? fallback : found.last();
}

QStringList CommandFlags::all(const QStringList &names) const {
    // Order across aliases is not kept by the map; engines take the last of one name anyway.
    QStringList found;
    for (const QString &name : names)
        found += values.value(name);
    return found;
}

// The last occurrence wins, so "-v -v=false" is false, and an absent flag is false. Comparing with
// "true" is enough because parse stores booleans only as "true" or "false".
bool CommandFlags::flag(const QString &name) const {
    const QStringList given = values.value(name);
    return !given.isEmpty() && given.last() == QLatin1String("true");
}

std::optional<CommandFlags> CommandFlags::parse(const QStringList &arguments,
                                                const QSet<QString> &booleanFlags,
                                                const QSet<QString> &valueFlags, QString *error) {
    CommandFlags flags;
    int i = 0;
    for (; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (argument == QLatin1String("--")) {
            ++i;
            break;
        }
        // A lone "-" counts as positional, not as a flag without a name.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            break;
        argument.remove(0, argument.startsWith(QLatin1String("--")) ? 2 : 1);
        QString name = argument;
        std::optional<QString> value;
        // Splits at the first equals sign only: "-set=a=b" gives the name "set" and the value
        // "a=b".
        if (const int equals = argument.indexOf(QLatin1Char('=')); equals >= 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        // A boolean never takes the next argument. In "-test false" the flag becomes true and
        // "false" starts the positional arguments.
        if (booleanFlags.contains(name)) {
            const QString v = value.value_or(QStringLiteral("true")).toLower();
            if (v != QLatin1String("true") && v != QLatin1String("false") && v != QLatin1String("1") &&
                v != QLatin1String("0")) {
                *error = QStringLiteral("invalid boolean value \"%1\" for -%2").arg(*value, name);
                return std::nullopt;
            }
            flags.values[name].append(v == QLatin1String("true") || v == QLatin1String("1")
                                          ? QStringLiteral("true")
                                          : QStringLiteral("false"));
        } else if (valueFlags.contains(name)) {
            if (!value) {
                if (i + 1 >= arguments.size()) {
                    *error = QStringLiteral("flag needs an argument: -%1").arg(name);
                    return std::nullopt;
                }
                // The next argument is taken as it stands, even when it begins with a dash, and
                // the loop then skips it.
                value = arguments[++i];
            }
            flags.values[name].append(*value);
        } else {
            *error = QStringLiteral("flag provided but not defined: -%1").arg(name);
            return std::nullopt;
        }
    }
    flags.positional = arguments.mid(i);
    return flags;
}
