#include "core/vpn/subscription_service.h"

#include "core/common/app_error.h"
#include "core/common/http_client.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <array>

using namespace std::chrono_literals;

namespace {

constexpr QStringView kScheme = u"vless://";

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Strict percent decoding: a "%" must be followed by two hexadecimal digits and the escapes must
// form UTF-8; characters that are not escapes stay as they are. The common case, a value without
// any escape, costs one scan and one copy.
std::optional<QString> percentDecode(QStringView text, bool plusIsSpace) {
    qsizetype first = 0;
    const qsizetype size = text.size();
    while (first < size) {
        const char16_t c = text[first].unicode();
        if (c == u'%' || (plusIsSpace && c == u'+'))
            break;
        ++first;
    }
    if (first == size)
        return text.toString();

    QByteArray bytes;
    bytes.reserve(size);
    bytes.append(text.first(first).toUtf8());
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            if (i + 2 >= size)
                return std::nullopt;
            const int high = hexValue(text[i + 1].unicode());
            const int low = hexValue(text[i + 2].unicode());
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (plusIsSpace && c == u'+') {
            bytes.append(' ');
        } else if (c < 0x80) {
            bytes.append(static_cast<char>(c));
        } else {
            qsizetype end = i + 1;
            while (end < size && text[end].unicode() >= 0x80)
                ++end;
            bytes.append(text.sliced(i, end - i).toUtf8());
            i = end - 1;
        }
    }
    if (!QByteArrayView(bytes).isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

// The query keys a link may set; everything else is read (and must decode) but not kept.
enum QueryKey {
    keyFlow,
    keySni,
    keyPbk,
    keySid,
    keyFp,
    keySpx,
    keyType,
    keySecurity,
    keyPath,
    keyHost,
    keyServiceName,
    keyServiceNameAlt,
    keyAlpn,
    keyCount
};

int queryKeyOf(QStringView key) {
    switch (key.size()) {
    case 2:
        return key == u"fp" ? keyFp : -1;
    case 3:
        if (key == u"sni")
            return keySni;
        if (key == u"pbk")
            return keyPbk;
        if (key == u"sid")
            return keySid;
        return key == u"spx" ? keySpx : -1;
    case 4:
        if (key == u"flow")
            return keyFlow;
        if (key == u"type")
            return keyType;
        if (key == u"path")
            return keyPath;
        if (key == u"host")
            return keyHost;
        return key == u"alpn" ? keyAlpn : -1;
    case 8:
        return key == u"security" ? keySecurity : -1;
    case 11:
        return key == u"serviceName" ? keyServiceName : -1;
    case 12:
        return key == u"service_name" ? keyServiceNameAlt : -1;
    default:
        return -1;
    }
}

using QueryValues = std::array<std::optional<QString>, keyCount>;

// application/x-www-form-urlencoded: "&" between pairs, the first "=" between key and value, "+"
// for a space; a pair without "=" has an empty value, one with an empty key is ignored, the last
// of repeated keys counts.
bool splitQuery(QStringView query, QueryValues &values) {
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype end = query.indexOf(u'&', start);
        if (end < 0)
            end = query.size();
        const QStringView pair = query.sliced(start, end - start);
        start = end + 1;
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf(u'=');
        if (equals == 0)
            continue;
        const QStringView rawKey = equals < 0 ? pair : pair.first(equals);
        const QStringView rawValue = equals < 0 ? QStringView() : pair.sliced(equals + 1);
        const std::optional<QString> key = percentDecode(rawKey, true);
        const std::optional<QString> value = percentDecode(rawValue, true);
        if (!key || !value)
            return false;
        const int index = queryKeyOf(*key);
        if (index >= 0)
            values[index] = *value;
    }
    return true;
}

// A decimal port number; anything else (empty, signs, spaces, out of range) is not one.
std::optional<int> portNumber(QStringView text) {
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 65535)
        return std::nullopt;
    return value;
}

bool isWhitespace(char16_t c) {
    if (c <= 0x20)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return c >= 0x80 && QChar::isSpace(c);
}

// Text that is valid UTF-8 or none. QString::fromUtf8 alone would replace malformed bytes.
std::optional<QString> strictUtf8(const QByteArray &bytes) {
    if (!QByteArrayView(bytes).isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

QString cacheBustedQuery(const QUrl &url) {
    const QString stamp = QStringLiteral("_=") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QStringList pairs;
    bool placed = false;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 0, 0).toUtf8());
        if (key != QStringLiteral("_")) {
            pairs.append(pair);
        } else if (!placed) {
            pairs.append(stamp);
            placed = true;
        }
    }
    if (!placed)
        pairs.append(stamp);
    return pairs.join(QLatin1Char('&'));
}

} // namespace

std::optional<VlessConfig> SubscriptionService::parseVlessUri(QStringView link) {
    if (!link.startsWith(kScheme))
        return std::nullopt;
    QStringView rest = link.sliced(kScheme.size());

    VlessConfig config;
    const qsizetype hash = rest.lastIndexOf(u'#');
    if (hash >= 0) {
        std::optional<QString> remark = percentDecode(rest.sliced(hash + 1), false);
        if (!remark)
            return std::nullopt;
        config.remark = std::move(*remark);
        rest = rest.first(hash);
    }

    const qsizetype question = rest.indexOf(u'?');
    const QStringView authority = question < 0 ? rest : rest.first(question);
    const QStringView query = question < 0 ? QStringView() : rest.sliced(question + 1);

    const qsizetype at = authority.indexOf(u'@');
    if (at < 0)
        return std::nullopt;
    const QStringView hostPort = authority.sliced(at + 1);
    const qsizetype colon = hostPort.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    // Both are needed to reach the server at all; a link without them is as broken as one
    // without "@".
    if (at == 0 || colon == 0)
        return std::nullopt;
    config.id = authority.first(at).toString();
    config.address = hostPort.first(colon).toString();
    config.port = portNumber(hostPort.sliced(colon + 1)).value_or(443);

    QueryValues q;
    if (!splitQuery(query, q))
        return std::nullopt;
    const auto decodedAgain = [](const std::optional<QString> &value) -> std::optional<QString> {
        return value ? percentDecode(*value, false) : QString();
    };

    config.flow = q[keyFlow].value_or(QString());
    config.sni = q[keySni].value_or(config.address);
    config.publicKey = q[keyPbk].value_or(QString());
    config.shortId = q[keySid].value_or(QString());
    config.fingerprint = q[keyFp].value_or(QStringLiteral("chrome"));
    config.network = q[keyType] ? q[keyType]->toLower() : QStringLiteral("tcp");
    if (q[keySecurity])
        config.security = q[keySecurity]->toLower();
    else
        config.security = config.publicKey.isEmpty() ? QStringLiteral("none") : QStringLiteral("reality");

    const std::optional<QString> spiderX = decodedAgain(q[keySpx]);
    const std::optional<QString> pathValue = decodedAgain(q[keyPath]);
    const std::optional<QString> hostValue = decodedAgain(q[keyHost]);
    const std::optional<QString> service =
        decodedAgain(q[keyServiceName] ? q[keyServiceName] : q[keyServiceNameAlt]);
    if (!spiderX || !pathValue || !hostValue || !service)
        return std::nullopt;
    config.spiderX = *spiderX;
    config.path = *pathValue;
    config.host = *hostValue;
    config.serviceName = *service;

    if (q[keyAlpn]) {
        for (const QStringView item : QStringView(*q[keyAlpn]).split(u',', Qt::SkipEmptyParts)) {
            std::optional<QString> decoded = percentDecode(item, false);
            if (!decoded)
                return std::nullopt;
            config.alpn.append(std::move(*decoded));
        }
    }
    return config;
}

QString SubscriptionService::_fixBase64(const QString &text) {
    QString fixed(text.size() + 3, Qt::Uninitialized);
    QChar *out = fixed.data();
    for (const QChar c : text) {
        if (!isWhitespace(c.unicode()))
            *out++ = c;
    }
    qsizetype length = out - fixed.constData();
    while (length % 4 != 0) {
        *out++ = QLatin1Char('=');
        ++length;
    }
    fixed.truncate(length);
    return fixed;
}

std::optional<QString> SubscriptionService::_decodeBase64Text(const QString &body) {
    const QByteArray encoded = _fixBase64(body).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding |
                                                               QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding |
                                                              QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return strictUtf8(*decoded);
}

QList<VlessConfig> SubscriptionService::_parseBody(const QString &body) {
    if (body.isEmpty())
        throw AppError(QStringLiteral("Subscription is empty"));
    const std::optional<QString> decoded = _decodeBase64Text(body);
    QStringView text = decoded ? QStringView(*decoded) : QStringView(body);
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);

    QList<VlessConfig> configs;
    qsizetype links = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start).trimmed();
        start = end + 1;
        if (!line.startsWith(kScheme))
            continue;
        ++links;
        if (std::optional<VlessConfig> config = parseVlessUri(line))
            configs.append(std::move(*config));
    }
    if (links == 0)
        throw AppError(QStringLiteral("No VLESS configs found"));
    return configs;
}

QCoro::Task<QString> SubscriptionService::_fetchRaw(QString url, bool bustCache) {
    HttpRequest request;
    request.url = QUrl(url);
    if (bustCache)
        request.url.setQuery(cacheBustedQuery(request.url), QUrl::StrictMode);
    request.headers = {{"user-agent", "ZelmoVPN/1.0"}};
    if (bustCache) {
        request.headers.emplaceBack("cache-control", "no-cache");
        request.headers.emplaceBack("pragma", "no-cache");
    }
    request.connectTimeout = 15s;
    const HttpResponse response = co_await HttpClient::send(std::move(request));
    std::optional<QString> text = strictUtf8(response.body);
    if (!text)
        throw AppError(QStringLiteral("The subscription is not valid UTF-8 text"));
    co_return std::move(*text);
}

QCoro::Task<QList<VlessConfig>> SubscriptionService::fetchAndParse(QString url, bool bustCache) {
    const QString body = co_await _fetchRaw(std::move(url), bustCache);
    co_return _parseBody(body);
}

std::optional<QString> SubscriptionService::_hostHintFor(const QString &country, const QString &name,
                                                         const QString &code) {
    static const QRegularExpression america(QStringLiteral("\\b(us|usa|united.?states|america)\\b"));
    static const QRegularExpression germany(QStringLiteral("\\b(de|germany|deutsch)\\b"));
    const QString text = country.trimmed().toLower() + QLatin1Char(' ') + name.trimmed().toLower() +
                         QLatin1Char(' ') + code.trimmed().toLower();
    if (america.match(text).hasMatch())
        return QStringLiteral("amrica");
    if (germany.match(text).hasMatch())
        return QStringLiteral("alman");
    return std::nullopt;
}

std::optional<VlessConfig> SubscriptionService::findForServer(const QList<VlessConfig> &configs,
                                                              const QString &countryText,
                                                              const QString &nameText,
                                                              const QString &codeText,
                                                              std::optional<int> port) {
    if (configs.isEmpty())
        return std::nullopt;
    if (port && *port > 0) {
        for (const VlessConfig &config : configs) {
            if (config.port == *port)
                return config;
        }
    }

    const QString country = countryText.trimmed().toLower();
    const QString name = nameText.trimmed().toLower();
    const QString code = codeText.trimmed().toLower();

    if (const std::optional<QString> hint = _hostHintFor(country, name, code)) {
        for (const VlessConfig &config : configs) {
            if (config.address.toLower().contains(*hint))
                return config;
        }
    }

    for (const VlessConfig &config : configs) {
        const QString remark = config.remark.toLower();
        if (!country.isEmpty() && remark.contains(country))
            return config;
        if (!name.isEmpty() && remark.contains(name))
            return config;
    }

    if (code.size() >= 2) {
        QStringList candidates{code};
        if (code == QStringLiteral("us"))
            candidates.append(QStringLiteral("usa"));
        else if (code == QStringLiteral("de"))
            candidates << QStringLiteral("germany") << QStringLiteral("deutsch");
        for (const QString &candidate : candidates) {
            for (const VlessConfig &config : configs) {
                if (config.remark.toLower().contains(candidate))
                    return config;
            }
        }
    }
    return std::nullopt;
}
