#include "core/vpn/vless_link_scanner.h"

#include <QByteArrayView>
#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace {

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool needsDecoding(QStringView text, bool plusIsSpace) {
    for (const QChar c : text) {
        if (c == u'%' || (plusIsSpace && c == u'+'))
            return true;
    }
    return false;
}

// Strict percent decoding of text known to hold an escape (or a "+" read as a space): a "%" must
// be followed by two hexadecimal digits and the escapes must form UTF-8; characters that are not
// escapes stay as they are.
std::optional<QString> decodeEscapes(QStringView text, bool plusIsSpace) {
    const qsizetype size = text.size();
    QVarLengthArray<char, 512> bytes;
    bytes.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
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
            const QByteArray utf8 = text.sliced(i, end - i).toUtf8();
            bytes.append(utf8.constData(), utf8.size());
            i = end - 1;
        }
    }
    const QByteArrayView view(bytes.constData(), bytes.size());
    if (!view.isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(view);
}

std::optional<QString> percentDecode(QStringView text, bool plusIsSpace) {
    if (!needsDecoding(text, plusIsSpace))
        return text.toString();
    return decodeEscapes(text, plusIsSpace);
}

// The second decoding of a value that is already text: without an escape it is the same text,
// shared rather than copied.
std::optional<QString> decodeAgain(const QString &text) {
    if (!needsDecoding(text, false))
        return text;
    return decodeEscapes(text, false);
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

// Plain loops: the texts here are a few dozen characters, too short for the library's vectorised
// search to pay for its call overhead.
qsizetype firstOf(QStringView text, char16_t c) {
    const char16_t *chars = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (chars[i] == c)
            return i;
    }
    return -1;
}

qsizetype lastOf(QStringView text, char16_t c) {
    const char16_t *chars = text.utf16();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (chars[i] == c)
            return i;
    }
    return -1;
}

// Link values are nearly always lower-case ASCII already; those need no new text.
QString lowerCased(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z'))
            return text.toLower();
    }
    return text;
}

// Short literal comparisons, inlined: the lengths have already been matched by a switch.
template <std::size_t N> bool is(QStringView text, const char16_t (&literal)[N]) {
    return text.size() == qsizetype(N - 1) &&
           std::memcmp(text.utf16(), literal, (N - 1) * sizeof(char16_t)) == 0;
}

int queryKeyOf(QStringView key) {
    switch (key.size()) {
    case 2:
        return is(key, u"fp") ? keyFp : -1;
    case 3:
        if (is(key, u"sni"))
            return keySni;
        if (is(key, u"pbk"))
            return keyPbk;
        if (is(key, u"sid"))
            return keySid;
        return is(key, u"spx") ? keySpx : -1;
    case 4:
        if (is(key, u"flow"))
            return keyFlow;
        if (is(key, u"type"))
            return keyType;
        if (is(key, u"path"))
            return keyPath;
        if (is(key, u"host"))
            return keyHost;
        return is(key, u"alpn") ? keyAlpn : -1;
    case 8:
        return is(key, u"security") ? keySecurity : -1;
    case 11:
        return is(key, u"serviceName") ? keyServiceName : -1;
    case 12:
        return is(key, u"service_name") ? keyServiceNameAlt : -1;
    default:
        return -1;
    }
}

using QueryValues = std::array<std::optional<QString>, keyCount>;

// The values that nearly every link repeats come from static text instead of a new allocation
// each; a subscription of thousands of links is mostly these.
QString sharedText(QStringView value) {
    switch (value.size()) {
    case 2:
        if (is(value, u"ws"))
            return QStringLiteral("ws");
        if (is(value, u"h2"))
            return QStringLiteral("h2");
        break;
    case 3:
        if (is(value, u"tcp"))
            return QStringLiteral("tcp");
        if (is(value, u"tls"))
            return QStringLiteral("tls");
        break;
    case 4:
        if (is(value, u"none"))
            return QStringLiteral("none");
        if (is(value, u"grpc"))
            return QStringLiteral("grpc");
        break;
    case 6:
        if (is(value, u"chrome"))
            return QStringLiteral("chrome");
        if (is(value, u"safari"))
            return QStringLiteral("safari");
        break;
    case 7:
        if (is(value, u"reality"))
            return QStringLiteral("reality");
        if (is(value, u"firefox"))
            return QStringLiteral("firefox");
        break;
    case 10:
        if (is(value, u"randomized"))
            return QStringLiteral("randomized");
        break;
    case 16:
        if (is(value, u"xtls-rprx-vision"))
            return QStringLiteral("xtls-rprx-vision");
        break;
    default:
        break;
    }
    return value.toString();
}

// application/x-www-form-urlencoded: "&" between pairs, the first "=" between key and value, "+"
// for a space; a pair without "=" has an empty value, one with an empty key is ignored, the last
// of repeated keys counts.
constexpr std::array<bool, 128> kQuerySpecial = [] {
    std::array<bool, 128> special{};
    for (const char c : {'&', '=', '%', '+'})
        special[static_cast<unsigned char>(c)] = true;
    return special;
}();

bool splitQuery(QStringView query, QueryValues &values) {
    // One pass per pair finds its end, its first "=" and whether key or value hold an escape.
    const char16_t *chars = query.utf16();
    const qsizetype size = query.size();
    qsizetype i = 0;
    while (i <= size) {
        const qsizetype start = i;
        qsizetype equals = -1;
        bool keyEscaped = false;
        bool valueEscaped = false;
        for (; i < size; ++i) {
            const char16_t c = chars[i];
            if (c >= 128 || !kQuerySpecial[c])
                continue;
            if (c == u'&')
                break;
            if (c == u'=' && equals < 0)
                equals = i;
            else if (c == u'%' || c == u'+')
                (equals < 0 ? keyEscaped : valueEscaped) = true;
        }
        const qsizetype end = i++;
        if (end == start || equals == start)
            continue;
        const QStringView rawKey = query.sliced(start, (equals < 0 ? end : equals) - start);
        const QStringView rawValue = equals < 0 ? QStringView() : query.sliced(equals + 1, end - equals - 1);
        int index = -1;
        if (keyEscaped) {
            const std::optional<QString> key = decodeEscapes(rawKey, true);
            if (!key)
                return false;
            index = queryKeyOf(*key);
        } else {
            index = queryKeyOf(rawKey);
        }
        if (!valueEscaped) {
            if (index >= 0)
                values[index] = sharedText(rawValue);
            continue;
        }
        std::optional<QString> value = decodeEscapes(rawValue, true);
        if (!value)
            return false;
        if (index >= 0)
            values[index] = std::move(value);
    }
    return true;
}

// A decimal port number, leading zeros allowed; anything else (empty, signs, spaces, out of
// range) is not one.
std::optional<int> portNumber(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Stops before the value could overflow, however many digits follow.
        if (value > 65535)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<VlessConfig> scanVlessLink(QStringView link) {
    if (!link.startsWith(kVlessScheme))
        return std::nullopt;
    QStringView rest = link.sliced(kVlessScheme.size());

    VlessConfig config;
    const qsizetype hash = lastOf(rest, u'#');
    if (hash >= 0) {
        std::optional<QString> remark = percentDecode(rest.sliced(hash + 1), false);
        if (!remark)
            return std::nullopt;
        config.remark = std::move(*remark);
        rest = rest.first(hash);
    }

    const qsizetype question = firstOf(rest, u'?');
    const QStringView authority = question < 0 ? rest : rest.first(question);
    const QStringView query = question < 0 ? QStringView() : rest.sliced(question + 1);

    const qsizetype at = firstOf(authority, u'@');
    if (at < 0)
        return std::nullopt;
    const QStringView hostPort = authority.sliced(at + 1);
    const qsizetype colon = lastOf(hostPort, u':');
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
        return value ? decodeAgain(*value) : QString();
    };

    config.flow = q[keyFlow].value_or(QString());
    config.sni = q[keySni].value_or(config.address);
    config.publicKey = q[keyPbk].value_or(QString());
    config.shortId = q[keySid].value_or(QString());
    config.fingerprint = q[keyFp].value_or(QStringLiteral("chrome"));
    config.network = q[keyType] ? lowerCased(*q[keyType]) : QStringLiteral("tcp");
    if (q[keySecurity])
        config.security = lowerCased(*q[keySecurity]);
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
