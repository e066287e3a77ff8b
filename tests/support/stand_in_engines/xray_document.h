#pragma once

#include "destination.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// The part of an Xray configuration document that the stand-in runs: inbounds (socks, mixed, http;
// dokodemo-door as the statistics API inbound), outbounds (vless, freedom, blackhole), routing by
// inbound tag, the statistics switches and the log files. parse() also checks what the real engine
// would reject (types, ports, protocols, user ids, references between tags).
struct XrayDocument {
    struct Inbound {
        QString tag;
        QString protocol;
        QHostAddress listen;
        quint16 port = 0;
        bool udp = false;
    };
    struct Outbound {
        QString tag;
        QString protocol;
        Destination server; // vless
        QByteArray userId;  // vless, 16 bytes
        QString network;    // vless stream network ("raw" when absent)
        QString security;   // vless stream security ("none" when absent)
    };
    struct Rule {
        QStringList inboundTags;
        QString outboundTag;
    };

    QString errorLog;  // relative to the working directory; empty: the console
    QString accessLog; // likewise; "none" turns it off
    bool logOff = false;
    QList<Inbound> inbounds;
    QList<Outbound> outbounds;
    QList<Rule> rules;
    QString apiTag;
    bool statsUplink = false;
    bool statsDownlink = false;

    // Throws DocumentError.
    static XrayDocument parse(const QByteArray &text);

    // The outbound (or API) tag that traffic of an inbound goes to: the first rule naming the inbound,
    // else the first outbound. Rules are matched on "inboundTag" only; a rule without one (one that
    // matches on domains, addresses, ...) never matches here.
    QString routeOf(const QString &inboundTag) const;
    const Outbound *outbound(const QString &tag) const;

    // Xray's user id rule: a UUID in its usual text form, or any other text of 1 to 30 bytes mapped to
    // a name-based UUID (version 5, SHA-1, all-zero namespace). Empty when invalid.
    static QByteArray userIdBytes(const QString &id);
};
