#include "core/vpn/subscription_service.h"

#include "core/common/app_error.h"
#include "core/common/http_client.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QVarLengthArray>
#include <QtEndian>

#include <array>
#include <cstring>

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

bool isWhitespace(char16_t c) {
    if (c <= 0x20)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return c >= 0x80 && QChar::isSpace(c);
}

// Text that is valid UTF-8 or none (QString::fromUtf8 alone would replace malformed bytes). One
// pass: the decoder notes the error while it converts. A leading byte-order mark is dropped.
std::optional<QString> strictUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

constexpr signed char kNotBase64 = -1;
constexpr signed char kPadding = -2;
constexpr signed char kSpace = -3;

// Both alphabets: "+" and "-" are 62, "/" and "_" are 63.
constexpr std::array<signed char, 128> kBase64Values = [] {
    std::array<signed char, 128> values{};
    values.fill(kNotBase64);
    for (int i = 0; i < 26; ++i) {
        values['A' + i] = static_cast<signed char>(i);
        values['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<signed char>(52 + i);
    values['+'] = values['-'] = 62;
    values['/'] = values['_'] = 63;
    values['='] = kPadding;
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        values[static_cast<unsigned char>(c)] = kSpace;
    return values;
}();

// The same values placed at their bit position within a group of four symbols, with the top bit
// set for anything that is not a symbol, so that one test checks a whole group.
constexpr quint32 kNotSymbol = 0x80000000u;
template <int Shift>
constexpr std::array<quint32, 128> kShiftedValues = [] {
    std::array<quint32, 128> shifted{};
    for (std::size_t c = 0; c < 128; ++c)
        shifted[c] = kBase64Values[c] >= 0 ? quint32(kBase64Values[c]) << Shift : kNotSymbol;
    return shifted;
}();

// What _fixBase64 followed by a strict decode gives, in one pass over the text: whitespace
// anywhere is skipped, "=" may only end the text, and the padding that is there plus the padding
// that _fixBase64 would add may not exceed two characters.
std::optional<QByteArray> decodeBase64(QStringView text) {
    QByteArray bytes(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char *out = bytes.data();
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    quint32 group = 0;
    int inGroup = 0;
    qsizetype symbols = 0;
    qsizetype padding = 0;
    qsizetype i = 0;
    while (i < size) {
        // Whole groups of four plain symbols, which is nearly all of a document.
        if (inGroup == 0 && padding == 0) {
            const qsizetype from = i;
            while (i + 4 <= size) {
                const char16_t a = in[i], b = in[i + 1], c = in[i + 2], d = in[i + 3];
                if ((a | b | c | d) >= 128)
                    break;
                const quint32 four = kShiftedValues<18>[a] | kShiftedValues<12>[b] | kShiftedValues<6>[c] |
                                     kShiftedValues<0>[d];
                if (four & kNotSymbol)
                    break;
                // Four bytes written, three kept: the buffer has room for the spare one.
                const quint32 word = qToBigEndian(four << 8);
                std::memcpy(out, &word, sizeof word);
                out += 3;
                i += 4;
            }
            symbols += i - from;
            if (i >= size)
                break;
        }
        const char16_t u = in[i++];
        const int value = u < 128 ? kBase64Values[u] : (QChar::isSpace(u) ? kSpace : kNotBase64);
        if (value >= 0) {
            if (padding > 0)
                return std::nullopt;
            group = (group << 6) | static_cast<quint32>(value);
            ++symbols;
            if (++inGroup == 4) {
                *out++ = static_cast<char>(group >> 16);
                *out++ = static_cast<char>(group >> 8);
                *out++ = static_cast<char>(group);
                group = 0;
                inGroup = 0;
            }
        } else if (value == kPadding) {
            ++padding;
        } else if (value == kNotBase64) {
            return std::nullopt;
        }
    }
    const qsizetype added = (4 - (symbols + padding) % 4) % 4;
    if (padding + added > 2)
        return std::nullopt;
    if (inGroup == 2) {
        *out++ = static_cast<char>(group >> 4);
    } else if (inGroup == 3) {
        *out++ = static_cast<char>(group >> 10);
        *out++ = static_cast<char>(group >> 2);
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

constexpr int kMaxRedirects = 5;
const QList<int> kRedirectStatuses{301, 302, 303, 307, 308};

bool isWebScheme(const QUrl &url) {
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

bool isDowngrade(const QUrl &from, const QUrl &to) {
    return from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https");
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
    const std::optional<QByteArray> bytes = decodeBase64(body);
    if (!bytes)
        return std::nullopt;
    return strictUtf8(*bytes);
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
    // A panel behind a redirect is common. Up to five are followed, never from https to plain
    // http (a subscription address holds the user's key); any other answer, a sixth redirect or
    // a refused one included, is the body.
    HttpResponse response;
    for (int redirects = 0;; ++redirects) {
        const QUrl from = request.url;
        response = co_await HttpClient::send(request);
        if (redirects == kMaxRedirects || !kRedirectStatuses.contains(response.status))
            break;
        const QByteArray location = response.header("location").trimmed();
        const QUrl to = from.resolved(QUrl::fromEncoded(location));
        if (location.isEmpty() || !to.isValid() || !isWebScheme(to) || isDowngrade(from, to))
            break;
        request.url = to;
    }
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
