#pragma once

#include <QString>

// What the map's camera follows: the connection (auto_, the keyword "auto" being taken) or the
// user's own position.
enum class MapFocus { auto_, user };

// "MapFocus.auto" or "MapFocus.user".
inline QString mapFocusName(MapFocus focus) {
    return focus == MapFocus::user ? QStringLiteral("MapFocus.user") : QStringLiteral("MapFocus.auto");
}
