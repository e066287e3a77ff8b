#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// One VLESS endpoint of the subscription, as parsed from its "vless://" link. Built only by
// SubscriptionService::parseVlessUri; every text is present (empty when unset).
struct VlessConfig {
    QString id;
    QString address;
    int port = 443;
    QString flow;
    QString sni;
    QString publicKey;
    QString shortId;
    QString fingerprint;
    QString spiderX;
    QString network;
    QString security;
    QString path;
    QString host;
    QString serviceName;
    QStringList alpn;
    QString remark;

    QString toString() const {
        return QStringLiteral("VlessConfig(") + address + QLatin1Char(':') + QString::number(port) +
               QLatin1Char('/') + network + QStringLiteral(" security:") + security +
               QStringLiteral(" remark:") + remark + QStringLiteral(" flow:") +
               (flow.isEmpty() ? QStringLiteral("-") : flow) + QLatin1Char(')');
    }

    friend bool operator==(const VlessConfig &, const VlessConfig &) = default;
};

// Only implicitly shared Qt values inside: a list of thousands grows by moving memory.
Q_DECLARE_TYPEINFO(VlessConfig, Q_RELOCATABLE_TYPE);
