/*
 * Turns a parsed document into listening sockets. For each proxy inbound, open() settles the
 * outbound once, packs the choice into the callbacks of an InboundProfile and hands that to a
 * ProxyInbound; the control port follows last. Startup is all or nothing: the first listener that
 * fails takes down those opened before it.
 */
#include "singbox_engine.h"

#include "clash_api_stub.h"
#include "direct_upstream.h"
#include "proxy_inbound.h"
#include "socks_upstream.h"

// The engine owns its copy of the document but only refers to the log, which must outlive it.
SingboxEngine::SingboxEngine(SingboxDocument document, EngineLog &log, QObject *parent)
    : QObject(parent), _document(std::move(document)), _log(log) {}

bool SingboxEngine::open(QString *error) {
    // Deleting a listener also detaches it from its parent, this engine, so nothing is deleted
    // twice. Clearing the list drops the dangling pointers.
    const auto giveUp = [this] {
        qDeleteAll(_listeners);
        _listeners.clear();
        return false;
    };
    for (const SingboxDocument::Inbound &inbound : _document.inbounds) {
        const QString name = QStringLiteral("inbound/%1[%2]").arg(inbound.type, inbound.tag);
        if (inbound.type == QLatin1String("tun")) {
            _log.warning(name + QStringLiteral(": not opened: the stand-in engine opens no TUN interface"));
            continue;
        }
        const QString route = _document.routeOf(inbound.tag);
        InboundProfile profile;
        profile.tag = inbound.tag;
        // Each test excludes one type, so "mixed" passes both and accepts either protocol, while
        // "socks" and "http" accept only their own.
        profile.acceptSocks = inbound.type != QLatin1String("http");
        profile.acceptHttp = inbound.type != QLatin1String("socks");
        profile.outboundTag = route;
        if (const SingboxDocument::Outbound *outbound = _document.outbound(route)) {
            // The closure below captures this copy, not the pointer into _document, so it does not
            // depend on the list staying unchanged.
            const SingboxDocument::Outbound target = *outbound;
            // Runs once per stream wanted. "block" and "dns" outbounds reach the end, where the
            // type itself becomes the reason and nullptr signals the refusal.
            profile.makeUpstream = [target](QObject *parent, QString *reason) -> UpstreamConnection * {
                if (target.type == QLatin1String("socks"))
                    return new SocksUpstream(target.server, parent);
                if (target.type == QLatin1String("direct"))
                    return new DirectUpstream(parent);
                *reason = target.type;
                return nullptr;
            };
        }
        profile.onAccepted = [this, name, route](const QString &, const Destination &target) {
            _log.info(QStringLiteral("%1: inbound connection to %2, outbound/%3")
                          .arg(name, target.toString(), route));
        };
        profile.onFailure = [this, name](const QString &reason) {
            _log.warning(name + QStringLiteral(": ") + reason);
        };
        auto *listener = new ProxyInbound(profile, inbound.listen, inbound.port, this);
        // Appended before open() is tried, so that giveUp() deletes the listener that failed too.
        _listeners.append(listener);
        if (!listener->open(error)) {
            *error = QStringLiteral("start inbound/%1[%2]: ").arg(inbound.type, inbound.tag) + *error;
            return giveUp();
        }
    }
    if (_document.controller) {
        // The dereference relies on SingboxDocument::parse(), which rejects a controller host that
        // has no loopback address.
        auto *stub = new ClashApiStub(*loopbackAddressOf(_document.controller->host),
                                      _document.controller->port, _document.controllerSecret, this);
        _listeners.append(stub);
        if (!stub->open(error)) {
            *error = QStringLiteral("start clash api server: ") + *error;
            return giveUp();
        }
    }
    return true;
}
