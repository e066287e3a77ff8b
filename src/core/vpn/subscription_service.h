#pragma once

#include "core/models/server.h"
#include "core/vpn/vless_config.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <optional>

// The user's subscription: a list of "vless://" links, plain or Base64, served at the address the
// backend hands out. Stateless; nothing is shared between calls.
class SubscriptionService {
public:
    // Fetches, decodes and parses the subscription. Fails with AppError "Subscription is empty"
    // or "No VLESS configs found"; transport failures (HttpError) and a body that is not UTF-8
    // pass through unchanged. Links that do not parse are skipped.
    static QCoro::Task<QList<VlessConfig>> fetchAndParse(QString url, bool bustCache = false);

    // One link; none for anything malformed. Never throws.
    static std::optional<VlessConfig> parseVlessUri(QStringView link);

    // The endpoint that belongs to a server of the backend's list, or none.
    static std::optional<VlessConfig> findForServer(const QList<VlessConfig> &configs, const QString &country,
                                                    const QString &name, const QString &countryCode,
                                                    std::optional<int> port);
    // findForServer for each server of the list, in its order: one look-up per server, so a
    // sweep over thousands of servers and endpoints grows in step with them.
    static QList<std::optional<VlessConfig>> findForServers(const QList<VlessConfig> &configs,
                                                            const QList<Server> &servers);

    // The body of the subscription address as strict UTF-8 text, whatever the HTTP status.
    static QCoro::Task<QString> _fetchRaw(QString url, bool bustCache);
    // The body text to endpoints: the part of fetchAndParse after the fetch.
    static QList<VlessConfig> _parseBody(const QString &body);
    // Base64 text decoded to UTF-8 text, or none when it is not: whitespace anywhere is ignored
    // and missing padding completed as _fixBase64 does, in one pass. Both the standard and the
    // URL-safe alphabet ("-" and "_") are read.
    static std::optional<QString> _decodeBase64Text(const QString &body);
    // Every whitespace character removed, then "=" appended up to a multiple of four.
    static QString _fixBase64(const QString &text);
    static std::optional<QString> _hostHintFor(const QString &country, const QString &name,
                                               const QString &code);
};
