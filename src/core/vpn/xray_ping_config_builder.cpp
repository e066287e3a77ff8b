#include "core/vpn/xray_ping_config_builder.h"

#include "core/common/app_error.h"
#include "core/common/json.h"
#include "core/common/parallel_ranges.h"
#include "core/vpn/xray_config_builder.h"

#include <string>
#include <vector>

using json::toStd;

namespace {

// About what one endpoint's inbound, outbound and rule take in the text; reserved up front, so the
// text is not copied as it grows. Pages reserved but never written cost nothing.
constexpr size_t kBytesPerEndpoint = 1536;
constexpr size_t kFixedBytes = 256;

// Endpoints a thread writes at least: up to this many the document is written straight into its
// text on the calling thread; a large provider's thousands are written a range at a time on a few
// threads, at the cost of copying each range's piece once.
constexpr qsizetype kEndpointsPerThread = 1024;

// Elements of an array member in the pretty() form, `depth` levels deep, each ending in ",\n".
// Made one at a time: only one element exists as a value at any moment.
template <typename MakeElement>
void appendElements(std::string &text, qsizetype begin, qsizetype end, int depth,
                    const MakeElement &makeElement) {
    for (qsizetype i = begin; i < end; ++i) {
        text.append(size_t(2 * (depth + 1)), ' ');
        json::appendPretty(text, makeElement(i), depth + 1);
        text += ",\n";
    }
}

// An array member's value in the pretty() form, `depth` levels deep. makeElement is called from
// several threads at once, so it must only read.
template <typename MakeElement>
void appendArray(std::string &text, qsizetype count, int depth, const MakeElement &makeElement) {
    if (count == 0) {
        text += "[]";
        return;
    }
    text += "[\n";
    if (rangeCount(count, kEndpointsPerThread) == 1) {
        appendElements(text, 0, count, depth, makeElement);
    } else {
        std::vector<std::string> pieces(size_t(rangeCount(count, kEndpointsPerThread)));
        forEachRange(count, kEndpointsPerThread, [&](qsizetype index, qsizetype begin, qsizetype end) {
            std::string &piece = pieces[size_t(index)];
            piece.reserve(size_t(end - begin) * kBytesPerEndpoint / 2);
            appendElements(piece, begin, end, depth, makeElement);
        });
        for (const std::string &piece : pieces)
            text += piece;
    }
    // The last element's comma.
    text.resize(text.size() - 2);
    text += '\n';
    text.append(size_t(2 * depth), ' ');
    text += ']';
}

Json inbound(const std::string &tag, int port) {
    Json inbound = Json::object();
    inbound["tag"] = tag;
    inbound["listen"] = "127.0.0.1";
    inbound["port"] = port;
    inbound["protocol"] = "mixed";
    inbound["settings"] = Json{{"auth", "noauth"}, {"udp", true}};
    return inbound;
}

Json rule(const std::string &inboundTag, const QString &key) {
    Json rule = Json::object();
    rule["type"] = "field";
    rule["inboundTag"] = Json::array({inboundTag});
    rule["outboundTag"] = toStd(key);
    return rule;
}

std::string inboundTag(const QString &key) {
    return "ping-" + toStd(key);
}

} // namespace

// The document is written as text piece by piece rather than held whole as values: for a thousand
// endpoints the values and the copies of their text touched megabytes of fresh memory.
QString XrayPingConfigBuilder::build(const PingEndpoints &endpoints, const QHash<QString, int> &ports) {
    return QString::fromUtf8(buildUtf8(endpoints, ports));
}

QByteArray XrayPingConfigBuilder::buildUtf8(const PingEndpoints &endpoints,
                                            const QHash<QString, int> &ports) {
    QList<int> portOf;
    portOf.reserve(endpoints.size());
    for (const auto &[key, endpoint] : endpoints) {
        const auto port = ports.constFind(key);
        if (port == ports.cend())
            throw AppError(QStringLiteral("No port for the endpoint ") + key);
        portOf.append(*port);
    }

    const QList<int> &portAt = portOf;
    std::string text;
    text.reserve(kFixedBytes + size_t(endpoints.size()) * kBytesPerEndpoint);
    text += "{\n  \"log\": ";
    json::appendPretty(text, Json{{"loglevel", "warning"}}, 1);
    text += ",\n  \"inbounds\": ";
    appendArray(text, endpoints.size(), 1,
                [&](qsizetype i) { return inbound(inboundTag(endpoints[i].first), portAt[i]); });
    text += ",\n  \"outbounds\": ";
    appendArray(text, endpoints.size(), 1, [&](qsizetype i) {
        return XrayConfigBuilder::_vlessOutbound(endpoints[i].second, std::nullopt, endpoints[i].first);
    });
    text += ",\n  \"routing\": {\n    \"domainStrategy\": \"AsIs\",\n    \"rules\": ";
    appendArray(text, endpoints.size(), 2,
                [&](qsizetype i) { return rule(inboundTag(endpoints[i].first), endpoints[i].first); });
    text += "\n  }\n}";
    return QByteArray(text.data(), qsizetype(text.size()));
}
