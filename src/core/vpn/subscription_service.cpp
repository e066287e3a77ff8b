#include "core/vpn/subscription_service.h"

#include "core/common/app_error.h"
#include "core/common/http_client.h"
#include "core/vpn/first_containing.h"
#include "core/vpn/vless_link_scanner.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QtEndian>

#include <array>
#include <cstring>
#include <vector>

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
                                                              const QString &country, const QString &name,
                                                              const QString &code, std::optional<int> port) {
    Server server;
    server.country = country;
    server.name = name;
    server.countryCode = code;
    server.port = port;
    return findForServers(configs, {server}).constFirst();
}

namespace {

// What the rules compare of one server: its three texts trimmed and lower-cased.
struct ServerWords {
    QString country;
    QString name;
    QString code;
    std::optional<QString> hint;
};

// The code rule's words, in the order they are tried.
QStringList codeCandidates(const QString &code) {
    QStringList candidates{code};
    if (code == QStringLiteral("us"))
        candidates.append(QStringLiteral("usa"));
    else if (code == QStringLiteral("de"))
        candidates << QStringLiteral("germany") << QStringLiteral("deutsch");
    return candidates;
}

} // namespace

// The rules of findForServer for every server at once. Each rule's answer is looked up instead of
// searched for: the first endpoint of each port in a table, and the first remark containing each
// server's words found by one pass over the remarks for all the words together.
QList<std::optional<VlessConfig>> SubscriptionService::findForServers(const QList<VlessConfig> &configs,
                                                                      const QList<Server> &servers) {
    QList<std::optional<VlessConfig>> found(servers.size());
    if (configs.isEmpty())
        return found;

    QHash<int, qsizetype> firstOfPort;
    firstOfPort.reserve(configs.size());
    QStringList remarks;
    remarks.reserve(configs.size());
    for (qsizetype i = 0; i < configs.size(); ++i) {
        if (!firstOfPort.contains(configs[i].port))
            firstOfPort.insert(configs[i].port, i);
        remarks.append(configs[i].remark.toLower());
    }

    std::vector<ServerWords> words;
    words.reserve(size_t(servers.size()));
    QHash<QString, qsizetype> wordIndex;
    QStringList wordList;
    const auto addWord = [&](const QString &word) {
        if (!wordIndex.contains(word)) {
            wordIndex.insert(word, wordList.size());
            wordList.append(word);
        }
    };
    for (const Server &server : servers) {
        ServerWords w{server.country.trimmed().toLower(), server.name.trimmed().toLower(),
                      server.countryCode.trimmed().toLower(), std::nullopt};
        w.hint = _hostHintFor(w.country, w.name, w.code);
        if (!w.country.isEmpty())
            addWord(w.country);
        if (!w.name.isEmpty())
            addWord(w.name);
        if (w.code.size() >= 2)
            for (const QString &candidate : codeCandidates(w.code))
                addWord(candidate);
        words.push_back(std::move(w));
    }
    const QList<qsizetype> firstRemark = firstContaining::find(remarks, wordList);
    const auto firstRemarkOf = [&](const QString &word) { return firstRemark[wordIndex.value(word)]; };

    // Only two hints exist; each is looked for in the addresses once, when a server needs it.
    QHash<QString, qsizetype> firstOfHint;
    const auto firstAddressWith = [&](const QString &hint) {
        const auto known = firstOfHint.constFind(hint);
        if (known != firstOfHint.cend())
            return *known;
        qsizetype first = -1;
        for (qsizetype i = 0; i < configs.size() && first < 0; ++i)
            if (configs[i].address.toLower().contains(hint))
                first = i;
        firstOfHint.insert(hint, first);
        return first;
    };

    for (qsizetype s = 0; s < servers.size(); ++s) {
        const Server &server = servers[s];
        const ServerWords &w = words[size_t(s)];
        qsizetype chosen = -1;
        if (server.port && *server.port > 0)
            chosen = firstOfPort.value(*server.port, -1);
        if (chosen < 0 && w.hint)
            chosen = firstAddressWith(*w.hint);
        if (chosen < 0) {
            // Endpoint by endpoint, the country or the name: the earlier of the two.
            const qsizetype byCountry = w.country.isEmpty() ? -1 : firstRemarkOf(w.country);
            const qsizetype byName = w.name.isEmpty() ? -1 : firstRemarkOf(w.name);
            if (byCountry >= 0 && byName >= 0)
                chosen = std::min(byCountry, byName);
            else
                chosen = std::max(byCountry, byName);
        }
        if (chosen < 0 && w.code.size() >= 2) {
            for (const QString &candidate : codeCandidates(w.code)) {
                chosen = firstRemarkOf(candidate);
                if (chosen >= 0)
                    break;
            }
        }
        if (chosen >= 0)
            found[s] = configs[chosen];
    }
    return found;
}
