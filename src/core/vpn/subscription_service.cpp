#include "core/vpn/subscription_service.h"

#include "core/common/app_error.h"
#include "core/common/http_client.h"
#include "core/vpn/vless_link_scanner.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QtEndian>

#include <array>
#include <cstring>

using namespace std::chrono_literals;

namespace {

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
    return scanVlessLink(link);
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
        if (!line.startsWith(kVlessScheme))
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
