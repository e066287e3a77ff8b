// Goal: a Base64 subscription of 10,000 links decodes and parses in under 20 ms.
#include "core/vpn/subscription_service.h"
#include "core/vpn/xray_config_builder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

namespace {

constexpr int kLinks = 10000;

// A mix of the link shapes subscriptions carry: REALITY over raw TCP, TLS over WebSocket with
// encoded path and ALPN, gRPC, each with an encoded remark.
QByteArray link(int i) {
    const QByteArray n = QByteArray::number(i);
    // Adding i to 0x10000000 keeps the first group at eight hex digits, as a UUID needs: i = 9999
    // gives 1000270f.
    const QByteArray uuid = QByteArray::number(0x10000000 + i, 16) + "-1a2b-4c3d-8e9f-0a1b2c3d4e5f";
    switch (i % 3) {
    case 0:
        return "vless://" + uuid + "@de" + n +
               ".example.net:443?encryption=none&security=reality&sni=www.microsoft.com&fp=chrome"
               "&pbk=Zx8Qk3mVb2Lr7Yp1Nc4Ws6Td9Fg0Hj5Ka2Ue8Io3Pq4&sid=6ba85179e30d4fc2&spx=%2F"
               "&type=tcp&flow=xtls-rprx-vision#Germany%20" +
               n;
    case 1:
        // Both remainders stay below 256, so they are valid octets. Addresses repeat over the
        // list, while the UUID and the cdn names still differ by i.
        return "vless://" + uuid + "@104.16." + QByteArray::number(i % 250) + "." +
               QByteArray::number(i % 200) + ":8443?encryption=none&security=tls&sni=cdn" + n +
               ".example.org&alpn=h2%2Chttp%2F1.1&fp=randomized&type=ws&host=cdn" + n +
               ".example.org&path=%2Fapi%2Fv1%3Fed%3D2048#%F0%9F%87%BA%F0%9F%87%B8%20US%20East%20" + n;
    default:
        return "vless://" + uuid + "@jp" + n +
               ".example.com:2053?encryption=none&security=reality&sni=www.apple.com&fp=safari"
               "&pbk=Aq1Ws2Ed3Rf4Tg5Yh6Uj7Ik8Ol9P0Zx1Cv2Bn3Mm4Ll5&sid=ab&type=grpc&serviceName=grpc-"
               "svc&mode=gun#Tokyo%20" +
               n;
    }
}

// The line breaks put into the Base64 text make the parser cope with wrapped input, not just one
// long run.
QString base64Subscription(int count) {
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += link(i) + "\n";
    const QByteArray encoded = list.toBase64();
    QByteArray wrapped;
    // Room for one newline per started line of 76: 100 characters need 100 / 76 + 1 = 2.
    wrapped.reserve(encoded.size() + encoded.size() / 76 + 1);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        wrapped += encoded.mid(i, 76) + "\n";
    return QString::fromLatin1(wrapped);
}

// The body is built before the loop, so just the decoding and parsing are timed.
void BM_ParseBase64Subscription(benchmark::State &state) {
    const QString body = base64Subscription(kLinks);
    qsizetype parsed = 0;
    for (auto _ : state) {
        const QList<VlessConfig> configs = SubscriptionService::_parseBody(body);
        parsed = configs.size();
        benchmark::DoNotOptimize(configs.constData());
    }
    // Dropped links would make the parser look faster, so a short count fails the run.
    if (parsed != kLinks)
        state.SkipWithError("not every link parsed");
    state.counters["links"] = static_cast<double>(parsed);
    // The rate flag scales the links by the iterations and kInvert turns links per second into
    // seconds per link: 20 ms for 10,000 links shows as 2 us.
    state.counters["per_link"] =
        benchmark::Counter(static_cast<double>(kLinks),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
BENCHMARK(BM_ParseBase64Subscription)->Unit(benchmark::kMillisecond);

void BM_BuildProxyCore(benchmark::State &state) {
    const std::optional<VlessConfig> config =
        SubscriptionService::parseVlessUri(QString::fromLatin1(link(1)));
    // Returning here keeps the loop from dereferencing an empty optional.
    if (!config) {
        state.SkipWithError("sample link does not parse");
        return;
    }
    for (auto _ : state) {
        const QString text = XrayConfigBuilder::buildProxyCore(*config, QStringLiteral("104.16.1.1"), 10085);
        benchmark::DoNotOptimize(text.constData());
    }
}
BENCHMARK(BM_BuildProxyCore)->Unit(benchmark::kMicrosecond);

} // namespace
