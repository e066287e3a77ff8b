/*
 * Holds the routes in a plain list. find() tries every one instead of stopping at the first match,
 * since a later route may be more specific.
 */
#include "route_table.h"

void RouteTable::add(const QByteArray &method, const QString &pathPattern, Handler handler) {
    const QByteArray upper = method.toUpper();
    for (Route &route : _routes) {
        if (route.method == upper && route.pattern.text() == pathPattern) {
            route.handler = std::move(handler);
            return;
        }
    }
    _routes.append(Route{upper, PathPattern(pathPattern), std::move(handler)});
}

void RouteTable::remove(const QByteArray &method, const QString &pathPattern) {
    const QByteArray upper = method.toUpper();
    _routes.removeIf(
        [&](const Route &route) { return route.method == upper && route.pattern.text() == pathPattern; });
}

RouteTable::Match RouteTable::find(const QByteArray &method, const QString &path) const {
    Match best;
    int bestLiterals = -1;
    for (const Route &route : _routes) {
        auto params = route.pattern.match(path);
        if (!params)
            continue;
        best.pathKnown = true;
        // Methods are stored in upper case and compared exactly. Starting from -1 lets a pattern
        // without literals, such as "/:a", win with 0.
        if (route.method != method || route.pattern.literalSegments() <= bestLiterals)
            continue;
        // Points into the list, so the match must be used before routes are added or removed.
        best.handler = &route.handler;
        best.params = std::move(*params);
        bestLiterals = route.pattern.literalSegments();
    }
    return best;
}
