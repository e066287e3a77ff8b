#pragma once

#include "destination.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The part of a sing-box configuration document that the stand-in runs: proxy inbounds (mixed,
// socks, http; a tun inbound is accepted but never opened), outbounds (socks, direct, block, dns),
// route rules that select by inbound, the final outbound, the log file and the control interface
// address. parse() also checks what the real engine would reject: unknown top-level members,
// unknown types, bad ports, and tags that nothing defines.
struct SingboxDocument {
    struct Inbound {
        QString type;
        QString tag;
        QHostAddress listen;
        quint16 port = 0;
    };
    struct Outbound {
        QString type;
        QString tag;
        Destination server; // socks
    };
    struct Rule {
        QStringList inbounds;
        QString outbound;
        bool onlyInbound = false; // no other condition the stand-in cannot judge
    };

    QString logOutput; // relative to the working directory; empty: standard error
    bool logDisabled = false;
    QList<Inbound> inbounds;
    QList<Outbound> outbounds;
    QList<Rule> rules;
    QString finalOutbound;
    std::optional<Destination> controller; // experimental.clash_api.external_controller
    QString controllerSecret;

    // Throws DocumentError.
    static SingboxDocument parse(const QByteArray &text);

    // The outbound for traffic of an inbound: the first rule that selects only by inbound and names
    // it, else the final outbound, else the first outbound. Rules with other conditions (process,
    // domain, address, ...) are passed over: the stand-in cannot judge them.
    QString routeOf(const QString &inboundTag) const;
    const Outbound *outbound(const QString &tag) const;
};
