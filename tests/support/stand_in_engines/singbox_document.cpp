/*
 * Turns the configuration text into a SingboxDocument in one forward pass that throws
 * DocumentError at the first problem, so a caller never receives a half-checked document. The
 * order of the sections matters: inbounds and outbounds are read first and leave their tags in two
 * sets, against which the route rules, the final outbound and the DNS detours are then checked.
 * Lookups come later and work on the stored lists alone: routeOf() turns an inbound tag into an
 * outbound tag, and outbound() turns that tag into the entry to connect through.
 */
#include "singbox_document.h"

#include "document_reader.h"
#include "http_proxy_request.h"

#include <QSet>

using namespace document_reader;

namespace {

// Any top-level key outside this set fails the whole parse, even for sections that are otherwise
// ignored here, such as ntp or services.
const QSet<QString> kTopLevel = {
    QStringLiteral("log"),          QStringLiteral("dns"),       QStringLiteral("ntp"),
    QStringLiteral("certificate"),  QStringLiteral("endpoints"), QStringLiteral("inbounds"),
    QStringLiteral("outbounds"),    QStringLiteral("route"),     QStringLiteral("services"),
    QStringLiteral("experimental"), QStringLiteral("$schema")};
// These types need a loopback listen address and a port. "tun" is left out on purpose: parse()
// accepts it by a separate test and reads neither value for it.
const QSet<QString> kProxyInbounds = {QStringLiteral("mixed"), QStringLiteral("socks"),
                                      QStringLiteral("http")};
const QSet<QString> kOutbounds = {QStringLiteral("socks"), QStringLiteral("direct"), QStringLiteral("block"),
                                  QStringLiteral("dns")};
// Only "route" must name an existing outbound. The other actions pass the check but can never
// decide a route, because onlyInbound stays false for them.
const QSet<QString> kRuleActions = {QStringLiteral("route"),  QStringLiteral("route-options"),
                                    QStringLiteral("sniff"),  QStringLiteral("hijack-dns"),
                                    QStringLiteral("reject"), QStringLiteral("resolve")};

} // namespace

// The log, dns and experimental sections are optional: a null pointer from member() skips the
// block and leaves the defaults of the struct in place.
SingboxDocument SingboxDocument::parse(const QByteArray &text) {
    const Json root = document_reader::parse(text);
    if (!root.is_object())
        throw DocumentError(QStringLiteral("the document must be a JSON object"));
    for (auto it = root.begin(); it != root.end(); ++it)
        if (!kTopLevel.contains(QString::fromStdString(it.key())))
            throw DocumentError(
                QStringLiteral("json: unknown field \"%1\"").arg(QString::fromStdString(it.key())));
    SingboxDocument document;

    if (const Json *log = member(root, "log")) {
        if (!log->is_object())
            throw DocumentError(QStringLiteral("log: must be an object"));
        document.logOutput = optionalString(*log, "output", QStringLiteral("log")).value_or(QString());
        document.logDisabled = optionalBool(*log, "disabled", QStringLiteral("log")).value_or(false);
        static const QSet<QString> levels = {
            QStringLiteral("trace"), QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("warn"),
            QStringLiteral("error"), QStringLiteral("fatal"), QStringLiteral("panic")};
        // The level is checked and then dropped; no field keeps it. A missing level counts as
        // "info", which passes the check.
        const QString level =
            optionalString(*log, "level", QStringLiteral("log")).value_or(QStringLiteral("info"));
        if (!levels.contains(level))
            throw DocumentError(QStringLiteral("log: unknown log level \"%1\"").arg(level));
    }

    QSet<QString> inboundTags;
    const Json &inbounds = requireArray(root, "inbounds", QStringLiteral("the document"));
    for (size_t i = 0; i < inbounds.size(); ++i) {
        const Json &value = inbounds[i];
        // Errors name the entry by index until its tag is known, then by type and tag: the same
        // entry goes from "inbounds[0]" to "inbound/mixed[in]".
        QString where = QStringLiteral("inbounds[%1]").arg(i);
        if (!value.is_object())
            throw DocumentError(where + QStringLiteral(": must be an object"));
        Inbound inbound;
        inbound.type = requireString(value, "type", where);
        inbound.tag = optionalString(value, "tag", where).value_or(QString());
        if (!inbound.tag.isEmpty())
            where = QStringLiteral("inbound/%1[%2]").arg(inbound.type, inbound.tag);
        if (inbound.type != QLatin1String("tun") && !kProxyInbounds.contains(inbound.type))
            throw DocumentError(QStringLiteral("%1: unknown inbound type: %2").arg(where, inbound.type));
        // A tun inbound skips this block, so its listen address stays null and its port stays 0.
        if (kProxyInbounds.contains(inbound.type)) {
            inbound.listen = requireLoopbackListen(value, "listen", where);
            inbound.port = requirePort(value, "listen_port", where);
        }
        // Untagged inbounds are exempt from the duplicate check, so several of them may coexist.
        if (!inbound.tag.isEmpty() && inboundTags.contains(inbound.tag))
            throw DocumentError(QStringLiteral("duplicate inbound tag: %1").arg(inbound.tag));
        inboundTags.insert(inbound.tag);
        document.inbounds.append(inbound);
    }

    QSet<QString> outboundTags;
    const Json &outbounds = requireArray(root, "outbounds", QStringLiteral("the document"));
    for (size_t i = 0; i < outbounds.size(); ++i) {
        const Json &value = outbounds[i];
        QString where = QStringLiteral("outbounds[%1]").arg(i);
        if (!value.is_object())
            throw DocumentError(where + QStringLiteral(": must be an object"));
        Outbound outbound;
        // Unlike an inbound, an outbound may omit its type and then counts as "direct".
        outbound.type = optionalString(value, "type", where).value_or(QStringLiteral("direct"));
        outbound.tag = optionalString(value, "tag", where).value_or(QString());
        if (!outbound.tag.isEmpty())
            where = QStringLiteral("outbound/%1[%2]").arg(outbound.type, outbound.tag);
        if (!kOutbounds.contains(outbound.type))
            throw DocumentError(QStringLiteral("%1: unknown outbound type: %2").arg(where, outbound.type));
        // Only a socks outbound has a server to reach; for the other types the server field keeps
        // its default value.
        if (outbound.type == QLatin1String("socks")) {
            outbound.server.host = requireString(value, "server", where);
            outbound.server.port = requirePort(value, "server_port", where);
            // A missing version means "5". Any other text, such as "4a", is refused here rather
            // than at the first connection.
            const QString version = optionalString(value, "version", where).value_or(QStringLiteral("5"));
            if (version != QLatin1String("5"))
                throw DocumentError(
                    QStringLiteral("%1: SOCKS version %2 is not spoken by the stand-in engine")
                        .arg(where, version));
        }
        if (!outbound.tag.isEmpty() && outboundTags.contains(outbound.tag))
            throw DocumentError(QStringLiteral("duplicate outbound tag: %1").arg(outbound.tag));
        outboundTags.insert(outbound.tag);
        document.outbounds.append(outbound);
    }

    // Must stay below the outbounds loop: it looks tags up in the finished set, so outbounds may
    // be listed in any order and a rule may name the last one.
    const auto requireOutbound = [&](const QString &tag, const QString &where) {
        if (!outboundTags.contains(tag))
            throw DocumentError(QStringLiteral("%1: outbound not found: %2").arg(where, tag));
    };

    const Json &route = requireObject(root, "route", QStringLiteral("the document"));
    if (const Json *rules = member(route, "rules")) {
        if (!rules->is_array())
            throw DocumentError(QStringLiteral("route: \"rules\" must be an array"));
        for (size_t i = 0; i < rules->size(); ++i) {
            const Json &value = (*rules)[i];
            const QString where = QStringLiteral("route.rules[%1]").arg(i);
            if (!value.is_object())
                throw DocumentError(where + QStringLiteral(": must be an object"));
            // A rule without an action is a "route" rule, so it must name an outbound as well.
            const QString action = optionalString(value, "action", where).value_or(QStringLiteral("route"));
            if (!kRuleActions.contains(action))
                throw DocumentError(QStringLiteral("%1: unknown rule action: %2").arg(where, action));
            Rule rule;
            // For actions other than "route" this value is stored without a check. That does no
            // harm to routing, since routeOf() reads the outbound only from rules with onlyInbound
            // set, and those are "route" rules whose outbound was checked.
            rule.outbound = optionalString(value, "outbound", where).value_or(QString());
            if (action == QLatin1String("route")) {
                if (rule.outbound.isEmpty())
                    throw DocumentError(where + QStringLiteral(": missing outbound"));
                requireOutbound(rule.outbound, where);
            }
            rule.inbounds = stringList(value, "inbound", where);
            for (const QString &tag : rule.inbounds)
                if (!inboundTags.contains(tag))
                    throw DocumentError(QStringLiteral("%1: inbound not found: %2").arg(where, tag));
            // Starts from "a route rule that names at least one inbound"; the loop below then
            // clears the flag for any key beyond the three known ones. {"inbound": ["a"],
            // "outbound": "x"} keeps it true, while adding "domain" makes it false. A key that
            // does not narrow the match clears it too.
            rule.onlyInbound = action == QLatin1String("route") && !rule.inbounds.isEmpty();
            for (auto it = value.begin(); it != value.end(); ++it)
                if (it.key() != "inbound" && it.key() != "outbound" && it.key() != "action")
                    rule.onlyInbound = false;
            // Rules are kept in document order, including the ones routeOf() passes over, because
            // the first match wins there.
            document.rules.append(rule);
        }
    }
    // An absent or empty "final" is allowed and skips the tag check; routeOf() then falls back to
    // the first outbound.
    document.finalOutbound = optionalString(route, "final", QStringLiteral("route")).value_or(QString());
    if (!document.finalOutbound.isEmpty())
        requireOutbound(document.finalOutbound, QStringLiteral("route"));

    if (const Json *dns = member(root, "dns")) {
        if (!dns->is_object())
            throw DocumentError(QStringLiteral("dns: must be an object"));
        if (const Json *servers = member(*dns, "servers")) {
            if (!servers->is_array())
                throw DocumentError(QStringLiteral("dns: \"servers\" must be an array"));
            for (size_t i = 0; i < servers->size(); ++i) {
                const QString where = QStringLiteral("dns.servers[%1]").arg(i);
                // DNS servers are not stored. They are walked only so that a detour to an
                // undefined outbound fails the parse.
                if (const std::optional<QString> detour = optionalString((*servers)[i], "detour", where))
                    requireOutbound(*detour, where);
            }
        }
    }

    if (const Json *experimental = member(root, "experimental")) {
        if (!experimental->is_object())
            throw DocumentError(QStringLiteral("experimental: must be an object"));
        if (const Json *clash = member(*experimental, "clash_api")) {
            if (!clash->is_object())
                throw DocumentError(QStringLiteral("experimental.clash_api: must be an object"));
            const QString where = QStringLiteral("experimental.clash_api");
            // A missing or empty external_controller leaves document.controller unset, and
            // SingboxEngine::open() then starts no control listener.
            if (const std::optional<QString> controller =
                    optionalString(*clash, "external_controller", where);
                controller && !controller->isEmpty()) {
                document.controller = parseAuthority(controller->toUtf8(), 0);
                if (!document.controller)
                    throw DocumentError(
                        QStringLiteral("%1: invalid external_controller %2").arg(where, *controller));
                // SingboxEngine::open() dereferences the result of loopbackAddressOf() for this
                // host without testing it, so this check must stay.
                if (!loopbackAddressOf(document.controller->host))
                    throw DocumentError(
                        QStringLiteral("%1: the stand-in engine listens on loopback only, not on %2")
                            .arg(where, document.controller->host));
            }
            document.controllerSecret = optionalString(*clash, "secret", where).value_or(QString());
        }
    }
    return document;
}

// With the rules {a, domain, to x} and {a, to y} and the final outbound z, "a" gives y because the
// first rule has onlyInbound false, and "b" gives z.
QString SingboxDocument::routeOf(const QString &inboundTag) const {
    for (const Rule &rule : rules)
        if (rule.onlyInbound && rule.inbounds.contains(inboundTag))
            return rule.outbound;
    if (!finalOutbound.isEmpty())
        return finalOutbound;
    // The first outbound may have no tag. The empty string returned then still leads outbound() to
    // it, as the first entry with an empty tag. With no outbounds at all the result is also empty,
    // and outbound() answers nullptr.
    return outbounds.isEmpty() ? QString() : outbounds.first().tag;
}

// The pointer refers into the outbounds list, so it is valid only while that list is neither
// changed nor destroyed. Callers that need the entry for longer must copy it, as
// SingboxEngine::open() does.
const SingboxDocument::Outbound *SingboxDocument::outbound(const QString &tag) const {
    for (const Outbound &candidate : outbounds)
        if (candidate.tag == tag)
            return &candidate;
    return nullptr;
}
