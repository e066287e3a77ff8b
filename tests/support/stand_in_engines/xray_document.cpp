/*
 * Reads the JSON text of an Xray configuration into an XrayDocument, or throws a DocumentError
 * that names the place at fault. parse() goes through log, inbounds and outbounds first, gathers
 * their tags, and then checks api, policy and routing, since those refer to the tags. Afterwards
 * routeOf() leads from an inbound tag to an outbound tag, and outbound() from that tag to its
 * entry.
 */
#include "xray_document.h"

#include "document_reader.h"

#include <QCryptographicHash>
#include <QSet>

using namespace document_reader;

namespace {

const QSet<QString> kInboundProtocols = {QStringLiteral("socks"), QStringLiteral("mixed"),
                                         QStringLiteral("http"), QStringLiteral("dokodemo-door")};
const QSet<QString> kOutboundProtocols = {QStringLiteral("vless"), QStringLiteral("freedom"),
                                          QStringLiteral("blackhole")};
// Several names are accepted for the same transport, such as "ws" and "websocket". The name is
// stored as written apart from its case, so code that compares it has to know the aliases.
const QSet<QString> kNetworks = {
    QStringLiteral("raw"),       QStringLiteral("tcp"),       QStringLiteral("ws"),
    QStringLiteral("websocket"), QStringLiteral("grpc"),      QStringLiteral("httpupgrade"),
    QStringLiteral("xhttp"),     QStringLiteral("splithttp"), QStringLiteral("kcp"),
    QStringLiteral("mkcp"),      QStringLiteral("h2"),        QStringLiteral("http")};
const QSet<QString> kSecurities = {QStringLiteral("none"), QStringLiteral("tls"), QStringLiteral("reality")};
const QSet<QString> kFlows = {QString(), QStringLiteral("xtls-rprx-vision"),
                              QStringLiteral("xtls-rprx-vision-udp443")};

// Reads one entry on its own; checks that involve other entries, such as duplicate tags, are left
// to parse(). The index counts from 0 and serves only to name the entry in messages.
XrayDocument::Inbound readInbound(const Json &value, int index) {
    QString where = QStringLiteral("inbound %1").arg(index);
    if (!value.is_object())
        throw DocumentError(where + QStringLiteral(": must be an object"));
    XrayDocument::Inbound inbound;
    inbound.tag = optionalString(value, "tag", where).value_or(QString());
    // From here on errors name the tag, which is easier to find in a document than an index.
    if (!inbound.tag.isEmpty())
        where = QStringLiteral("inbound \"%1\"").arg(inbound.tag);
    inbound.protocol = requireString(value, "protocol", where);
    if (!kInboundProtocols.contains(inbound.protocol))
        throw DocumentError(QStringLiteral("%1: unknown protocol \"%2\"").arg(where, inbound.protocol));
    inbound.port = requirePort(value, "port", where);
    inbound.listen = requireLoopbackListen(value, "listen", where);
    // Lets the code below read defaults from an empty object when "settings" is absent. It is
    // static, so the reference bound to it stays valid.
    static const Json empty = Json::object();
    const Json *settings = member(value, "settings");
    if (settings && !settings->is_object())
        throw DocumentError(where + QStringLiteral(": \"settings\" must be an object"));
    const Json &s = settings ? *settings : empty;
    // For "http" and "dokodemo-door" the settings only have to be an object; their contents aren't
    // looked at, and udp keeps its default.
    if (inbound.protocol == QLatin1String("socks") || inbound.protocol == QLatin1String("mixed")) {
        const QString auth = optionalString(s, "auth", where).value_or(QStringLiteral("noauth"));
        if (auth != QLatin1String("noauth"))
            throw DocumentError(
                QStringLiteral("%1: auth \"%2\" is not supported by the stand-in engine").arg(where, auth));
        inbound.udp = optionalBool(s, "udp", where).value_or(false);
    }
    return inbound;
}

// Reads one entry in the manner of readInbound(). Fields that belong to VLESS are filled for that
// protocol alone.
XrayDocument::Outbound readOutbound(const Json &value, int index) {
    QString where = QStringLiteral("outbound %1").arg(index);
    if (!value.is_object())
        throw DocumentError(where + QStringLiteral(": must be an object"));
    XrayDocument::Outbound outbound;
    outbound.tag = optionalString(value, "tag", where).value_or(QString());
    if (!outbound.tag.isEmpty())
        where = QStringLiteral("outbound \"%1\"").arg(outbound.tag);
    outbound.protocol = requireString(value, "protocol", where);
    if (!kOutboundProtocols.contains(outbound.protocol))
        throw DocumentError(QStringLiteral("%1: unknown protocol \"%2\"").arg(where, outbound.protocol));
    // "freedom" and "blackhole" need no server, so their "settings" and "streamSettings" are
    // neither read nor checked, and network and security stay as constructed.
    if (outbound.protocol != QLatin1String("vless"))
        return outbound;

    const Json &settings = requireObject(value, "settings", where);
    const Json &vnext = requireArray(settings, "vnext", where);
    if (vnext.empty() || !vnext[0].is_object())
        throw DocumentError(where + QStringLiteral(": \"vnext\" needs one server object"));
    // The first server and its first user are used; further entries in either array are ignored
    // without an error.
    const Json &server = vnext[0];
    outbound.server.host = requireString(server, "address", where);
    outbound.server.port = requirePort(server, "port", where);
    const Json &users = requireArray(server, "users", where);
    if (users.empty() || !users[0].is_object())
        throw DocumentError(where + QStringLiteral(": \"users\" needs one user object"));
    const QString id = requireString(users[0], "id", where);
    // An empty result is how userIdBytes() reports an id it can't accept.
    outbound.userId = XrayDocument::userIdBytes(id);
    if (outbound.userId.isEmpty())
        throw DocumentError(QStringLiteral("%1: invalid user id \"%2\"").arg(where, id));
    // An absent "encryption" becomes an empty string and is rejected too, so the field has to be
    // written out.
    if (optionalString(users[0], "encryption", where).value_or(QString()) != QLatin1String("none"))
        throw DocumentError(where + QStringLiteral(": VLESS users need \"encryption\": \"none\""));
    // The flow is checked but not stored, and an absent one passes.
    const QString flow = optionalString(users[0], "flow", where).value_or(QString());
    if (!kFlows.contains(flow))
        throw DocumentError(QStringLiteral("%1: flow \"%2\" is not supported").arg(where, flow));

    // Set before "streamSettings" is read, so the defaults hold both when the whole block is
    // missing and when just one field is.
    outbound.network = QStringLiteral("raw");
    outbound.security = QStringLiteral("none");
    if (const Json *stream = member(value, "streamSettings")) {
        if (!stream->is_object())
            throw DocumentError(where + QStringLiteral(": \"streamSettings\" must be an object"));
        // Lower-casing comes before the lookup in kNetworks, so "WS" is accepted and stored as
        // "ws".
        outbound.network = optionalString(*stream, "network", where).value_or(outbound.network).toLower();
        outbound.security = optionalString(*stream, "security", where).value_or(outbound.security).toLower();
        // "security": "" counts as "none". An empty "network" gets no such treatment and fails the
        // check below.
        if (outbound.security.isEmpty())
            outbound.security = QStringLiteral("none");
    }
    if (!kNetworks.contains(outbound.network))
        throw DocumentError(QStringLiteral("%1: unknown transport \"%2\"").arg(where, outbound.network));
    if (!kSecurities.contains(outbound.security))
        throw DocumentError(QStringLiteral("%1: unknown security \"%2\"").arg(where, outbound.security));
    return outbound;
}

} // namespace

// Turns a user id into its 16 bytes, or returns an empty array if it is invalid. Text of 32 to 36
// bytes must be a UUID, 1 to 30 bytes is a free-form name that gets hashed, and other lengths (0,
// 31, 37 and more) are refused. Lengths are counted in UTF-8 bytes, so a name with non-ASCII
// letters reaches the limit sooner.
QByteArray XrayDocument::userIdBytes(const QString &id) {
    const QByteArray text = id.toUtf8();
    // 32 is a UUID without dashes and 36 one with its four. Dashes are removed wherever they
    // stand, so their positions aren't checked.
    if (text.size() >= 32 && text.size() <= 36) {
        QByteArray hex = text;
        hex.replace('-', QByteArray());
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex() skips characters that aren't hex digits instead of failing. Comparing the
        // bytes, turned back into hex, with the input catches such text.
        if (hex.size() == 32 && bytes.size() == 16 && bytes.toHex() == hex.toLower())
            return bytes;
        return {};
    }
    if (text.isEmpty() || text.size() > 30)
        return {};
    // Derives a name-based UUID: SHA-1 over a 16-byte namespace followed by the name, cut from 20
    // bytes to 16. The same name therefore yields the same id each time, and changing the order of
    // the two addData() calls would change every derived id.
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(QByteArray(16, '\0'));
    sha1.addData(text);
    QByteArray bytes = sha1.result().left(16);
    // Puts version 5 in the high four bits and keeps the low four: 0xa7 becomes 0x57.
    bytes[6] = char((quint8(bytes[6]) & 0x0f) | 0x50);
    // Sets the top two bits to binary 10, the UUID variant, and keeps the other six: 0xff becomes
    // 0xbf.
    bytes[8] = char((quint8(bytes[8]) & 0x3f) | 0x80);
    return bytes;
}

XrayDocument XrayDocument::parse(const QByteArray &text) {
    // The namespace has to be spelled out, because inside this class a plain parse() would name
    // this very function.
    const Json root = document_reader::parse(text);
    if (!root.is_object())
        throw DocumentError(QStringLiteral("the document must be a JSON object"));
    XrayDocument document;

    if (const Json *log = member(root, "log")) {
        if (!log->is_object())
            throw DocumentError(QStringLiteral("log: must be an object"));
        document.errorLog = optionalString(*log, "error", QStringLiteral("log")).value_or(QString());
        document.accessLog = optionalString(*log, "access", QStringLiteral("log")).value_or(QString());
        // An absent level counts as "warning". The comparison is case-sensitive, so "Warning" is
        // rejected.
        const QString level =
            optionalString(*log, "loglevel", QStringLiteral("log")).value_or(QStringLiteral("warning"));
        static const QSet<QString> levels = {QStringLiteral("debug"), QStringLiteral("info"),
                                             QStringLiteral("warning"), QStringLiteral("error"),
                                             QStringLiteral("none")};
        if (!levels.contains(level))
            throw DocumentError(QStringLiteral("log: unknown log level \"%1\"").arg(level));
        // Of the level, just this much is kept; the other four names are checked and then make no
        // difference to the document.
        document.logOff = level == QLatin1String("none");
    }

    const Json &inbounds = requireArray(root, "inbounds", QStringLiteral("the document"));
    for (size_t i = 0; i < inbounds.size(); ++i)
        document.inbounds.append(readInbound(inbounds[i], int(i)));
    const Json &outbounds = requireArray(root, "outbounds", QStringLiteral("the document"));
    // routeOf() falls back to the first outbound, so there must be one. An empty "inbounds" array
    // is accepted.
    if (outbounds.empty())
        throw DocumentError(QStringLiteral("the document: \"outbounds\" is empty"));
    for (size_t i = 0; i < outbounds.size(); ++i)
        document.outbounds.append(readOutbound(outbounds[i], int(i)));

    // Entries without a tag are skipped, so any number of them may coexist. The set is used again
    // below to check the inbound tags in routing rules.
    QSet<QString> inboundTags;
    for (const Inbound &inbound : document.inbounds) {
        if (inbound.tag.isEmpty())
            continue;
        if (inboundTags.contains(inbound.tag))
            throw DocumentError(QStringLiteral("duplicate inbound tag \"%1\"").arg(inbound.tag));
        inboundTags.insert(inbound.tag);
    }
    QSet<QString> outboundTags;
    for (const Outbound &outbound : document.outbounds) {
        if (outbound.tag.isEmpty())
            continue;
        if (outboundTags.contains(outbound.tag))
            throw DocumentError(QStringLiteral("duplicate outbound tag \"%1\"").arg(outbound.tag));
        outboundTags.insert(outbound.tag);
    }

    // Comes after the outbound tags are known and before routing, whose rules may name the api tag
    // as their target.
    if (const Json *api = member(root, "api")) {
        if (!api->is_object())
            throw DocumentError(QStringLiteral("api: must be an object"));
        document.apiTag = requireString(*api, "tag", QStringLiteral("api"));
        // A rule that names this tag could otherwise mean either the API or a real outbound.
        if (outboundTags.contains(document.apiTag))
            throw DocumentError(
                QStringLiteral("api: tag \"%1\" is also an outbound tag").arg(document.apiTag));
        for (const QString &service : stringList(*api, "services", QStringLiteral("api")))
            if (service != QLatin1String("StatsService"))
                throw DocumentError(
                    QStringLiteral("api: service \"%1\" is not offered by the stand-in engine").arg(service));
    }
    if (const Json *stats = member(root, "stats"); stats && !stats->is_object())
        throw DocumentError(QStringLiteral("stats: must be an object"));
    // The mere presence of the section switches statistics on, so "stats": {} is enough.
    const bool statsOn = member(root, "stats") != nullptr;
    if (const Json *policy = member(root, "policy")) {
        if (!policy->is_object())
            throw DocumentError(QStringLiteral("policy: must be an object"));
        if (const Json *system = member(*policy, "system")) {
            if (!system->is_object())
                throw DocumentError(QStringLiteral("policy: \"system\" must be an object"));
            // Counting in a direction needs both the "stats" section and the policy flag. Without
            // "stats" the && stops early, so the flag isn't even read.
            document.statsUplink =
                statsOn &&
                optionalBool(*system, "statsOutboundUplink", QStringLiteral("policy")).value_or(false);
            document.statsDownlink =
                statsOn &&
                optionalBool(*system, "statsOutboundDownlink", QStringLiteral("policy")).value_or(false);
        }
    }

    if (const Json *routing = member(root, "routing")) {
        if (!routing->is_object())
            throw DocumentError(QStringLiteral("routing: must be an object"));
        // The strategy is checked for a known name and then dropped; routeOf() goes by inbound
        // tags alone.
        const QString strategy = optionalString(*routing, "domainStrategy", QStringLiteral("routing"))
                                     .value_or(QStringLiteral("AsIs"));
        static const QSet<QString> strategies = {QStringLiteral("AsIs"), QStringLiteral("IPIfNonMatch"),
                                                 QStringLiteral("IPOnDemand")};
        if (!strategies.contains(strategy))
            throw DocumentError(QStringLiteral("routing: unknown domain strategy \"%1\"").arg(strategy));
        if (const Json *rules = member(*routing, "rules")) {
            if (!rules->is_array())
                throw DocumentError(QStringLiteral("routing: \"rules\" must be an array"));
            for (size_t i = 0; i < rules->size(); ++i) {
                const Json &value = (*rules)[i];
                const QString where = QStringLiteral("routing rule %1").arg(i);
                if (!value.is_object())
                    throw DocumentError(where + QStringLiteral(": must be an object"));
                Rule rule;
                rule.outboundTag = requireString(value, "outboundTag", where);
                // The api tag is a valid target although no outbound carries it.
                if (!outboundTags.contains(rule.outboundTag) && rule.outboundTag != document.apiTag)
                    throw DocumentError(
                        QStringLiteral("%1: unknown outbound \"%2\"").arg(where, rule.outboundTag));
                // Naming an inbound that doesn't exist is an error rather than a rule that never
                // matches, so a misspelt tag shows up at load time.
                rule.inboundTags = stringList(value, "inboundTag", where);
                for (const QString &tag : rule.inboundTags)
                    if (!inboundTags.contains(tag))
                        throw DocumentError(QStringLiteral("%1: unknown inbound \"%2\"").arg(where, tag));
                document.rules.append(rule);
            }
        }
    }

    // Has to run after the rules are stored, because routeOf() reads them. The inbound needs a tag
    // of its own as well, since rules refer to inbounds by tag.
    for (const Inbound &inbound : document.inbounds) {
        if (inbound.protocol != QLatin1String("dokodemo-door"))
            continue;
        if (document.apiTag.isEmpty() || inbound.tag.isEmpty() ||
            document.routeOf(inbound.tag) != document.apiTag)
            throw DocumentError(
                QStringLiteral("inbound \"%1\": the stand-in engine serves dokodemo-door only as the API "
                               "inbound (routed to the api tag)")
                    .arg(inbound.tag));
    }
    return document;
}

// The first rule that lists the inbound wins, so the order in the document counts. A rule with no
// inbound tags matches nothing here. With no match the first outbound is the default: given
// outbounds "proxy" and "direct" and no rules, every inbound goes to "proxy". The result may also
// be the api tag, for which outbound() finds no entry, so callers should compare it with apiTag
// first.
QString XrayDocument::routeOf(const QString &inboundTag) const {
    for (const Rule &rule : rules)
        if (rule.inboundTags.contains(inboundTag))
            return rule.outboundTag;
    return outbounds.isEmpty() ? QString() : outbounds.first().tag;
}

// Returns a pointer into the outbounds list, valid while the document exists and the list isn't
// changed, or null for an unknown tag. An empty tag finds the first outbound without one, which
// suits the default route when the first outbound is untagged.
const XrayDocument::Outbound *XrayDocument::outbound(const QString &tag) const {
    for (const Outbound &candidate : outbounds)
        if (candidate.tag == tag)
            return &candidate;
    return nullptr;
}
