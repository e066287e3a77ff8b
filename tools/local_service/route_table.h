#pragma once

#include "local_http.h"
#include "path_pattern.h"

#include <QByteArray>
#include <QList>

#include <functional>

// The routes of the local service. A route is a method, a path pattern and a handler; adding a
// route with the method and pattern of an existing one replaces it, so a test can override one
// endpoint of a party.
class RouteTable {
public:
    using Handler = std::function<LocalResponse(const LocalRequest &)>;

    void add(const QByteArray &method, const QString &pathPattern, Handler handler);
    void remove(const QByteArray &method, const QString &pathPattern);

    struct Match {
        const Handler *handler = nullptr; // none when no route takes the request
        bool pathKnown = false;           // some route has this path, under another method
        QHash<QString, QString> params;
    };
    // The most specific route for the request; among equals the one added first.
    Match find(const QByteArray &method, const QString &path) const;

private:
    struct Route {
        QByteArray method;
        PathPattern pattern;
        Handler handler;
    };
    QList<Route> _routes;
};
