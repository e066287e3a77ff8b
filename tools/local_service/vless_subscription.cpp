/*
 * Serves a plain-text list of VLESS links, built anew from the backend's servers at each request.
 * The links differ only in the name after "#".
 */
#include "vless_subscription.h"

#include "local_service.h"

#include "core/common/json.h"

#include <QStringList>
#include <QUrl>

void installVlessSubscription(LocalService &service, const QString &userId, quint16 port, int limit) {
    service.addRoute("GET", QStringLiteral("/sub/:id"),
                     [&service, userId, port, limit](const LocalRequest &) {
                         // Read at each request, so a list the service was given later is the one served.
                         QStringList links;
                         for (const Json &server : service.backend().servers()) {
                             // A negative limit means no limit; 0 gives an empty body.
                             if (limit >= 0 && links.size() >= limit)
                                 break;
                             // A server without a text name still gets a link, ending in a bare
                             // "#".
                             const QString name = server.contains("name") && server["name"].is_string()
                                                      ? json::fromStd(server["name"].get<std::string>())
                                                      : QString();
                             // One arg() call fills all the places in a single pass, so the
                             // percent signs of an encoded name ("Frankfurt%202") are not taken
                             // for placeholders.
                             links.append(QStringLiteral("vless://%1@127.0.0.1:%2?type=tcp&security=none#%3")
                                              .arg(userId, QString::number(port),
                                                   QString::fromLatin1(QUrl::toPercentEncoding(name))));
                         }
                         return LocalResponse::raw(200, links.join(QLatin1Char('\n')).toUtf8(),
                                                   "text/plain; charset=utf-8");
                     });
}
