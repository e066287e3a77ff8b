/*
 * Maps accents to their stored names and back; the reverse search goes through accentName, so both
 * directions share one table.
 */
#include "ui/app_accent.h"

QString accentName(AppAccent accent) {
    switch (accent) {
    case AppAccent::ruby:
        return QStringLiteral("ruby");
    case AppAccent::ocean:
        return QStringLiteral("ocean");
    case AppAccent::violet:
        return QStringLiteral("violet");
    case AppAccent::emerald:
        return QStringLiteral("emerald");
    case AppAccent::amber:
        return QStringLiteral("amber");
    }
    return QStringLiteral("ruby");
}

std::optional<AppAccent> accentNamed(const QString &name) {
    for (const AppAccent accent : kAllAccents) {
        // The match is exact and case-sensitive: "ocean" finds its accent, "Ocean" gives nullopt.
        if (accentName(accent) == name)
            return accent;
    }
    return std::nullopt;
}
