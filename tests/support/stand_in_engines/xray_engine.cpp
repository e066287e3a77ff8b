/*
 * Turns a parsed configuration document into live listeners. open() walks the inbounds, resolves
 * the route of each, and creates either a statistics server or a proxy listener whose behaviour is
 * handed over as callbacks in a profile. Those callbacks lead back into the engine: they register
 * the outbound and add byte counts under the route tag, in the same counters object that the
 * statistics server is given.
 */
#include "xray_engine.h"

#include "direct_upstream.h"
#include "proxy_inbound.h"
#include "stats_api_server.h"
#include "vless_upstream.h"

// The counters read their switches from _document, not from the parameter, which has been moved
// from by then. This needs _document to stay declared before _counters in the class.
XrayEngine::XrayEngine(XrayDocument document, EngineLog &errorLog, EngineLog *accessLog, QObject *parent)
    : QObject(parent), _document(std::move(document)), _errorLog(errorLog), _accessLog(accessLog),
      _counters(_document.statsUplink, _document.statsDownlink) {}

bool XrayEngine::open(QString *error) {
    for (const XrayDocument::Inbound &inbound : _document.inbounds) {
        const QString route = _document.routeOf(inbound.tag);
        bool opened = false;
        if (inbound.protocol == QLatin1String("dokodemo-door")) {
            auto *server = new StatsApiServer(_counters, inbound.listen, inbound.port, this);
            _listeners.append(server);
            opened = server->open(error);
        } else {
            InboundProfile profile;
            profile.tag = inbound.tag;
            // HTTP stays on for each proxy inbound and SOCKS is dropped for "http" alone, so
            // "socks" and "mixed" inbounds get the same profile.
            profile.acceptSocks = inbound.protocol != QLatin1String("http");
            profile.acceptHttp = true;
            profile.udp = inbound.udp;
            profile.outboundTag = route;
            const XrayDocument::Outbound *outbound = _document.outbound(route);
            // A route that names no outbound leaves makeUpstream unset.
            if (outbound) {
                // The factory captures a copy of the outbound, so it does not depend on the
                // pointer returned by the lookup.
                const XrayDocument::Outbound target = *outbound;
                profile.makeUpstream = [target](QObject *parent, QString *reason) -> UpstreamConnection * {
                    if (target.protocol == QLatin1String("freedom"))
                        return new DirectUpstream(parent);
                    if (target.protocol == QLatin1String("vless")) {
                        // For example, network "ws" with security "tls" gets no upstream, and the
                        // reason names both values.
                        if ((target.network == QLatin1String("raw") ||
                             target.network == QLatin1String("tcp")) &&
                            target.security == QLatin1String("none"))
                            return new VlessUpstream(target.server, target.userId, parent);
                        *reason = QStringLiteral(
                                      "transport %1 with security %2 is not carried by the stand-in engine")
                                      .arg(target.network, target.security);
                        return nullptr;
                    }
                    *reason = QStringLiteral("blackhole");
                    return nullptr;
                };
            }
            const QString inboundTag = inbound.tag;
            profile.onAccepted = [this, inboundTag, route](const QString &client, const Destination &target) {
                _counters.registerOutbound(route);
                if (_accessLog)
                    _accessLog->raw(QStringLiteral("from %1 accepted tcp:%2 [%3 -> %4]")
                                        .arg(client, target.toString(), inboundTag, route));
            };
            profile.onFailure = [this](const QString &reason) {
                _errorLog.warning(QStringLiteral("proxy: ") + reason);
            };
            profile.onUplink = [this, route](qint64 bytes) { _counters.addUplink(route, bytes); };
            profile.onDownlink = [this, route](qint64 bytes) { _counters.addDownlink(route, bytes); };
            auto *listener = new ProxyInbound(profile, inbound.listen, inbound.port, this);
            // Appended before the result of open() is known, so that the cleanup below also
            // deletes the listener that failed.
            _listeners.append(listener);
            opened = listener->open(error);
        }
        if (!opened) {
            // One failure takes down the listeners opened earlier too. Deleting a child also
            // detaches it from this parent, so the engine's destructor does not delete it again.
            qDeleteAll(_listeners);
            _listeners.clear();
            return false;
        }
    }
    return true;
}
