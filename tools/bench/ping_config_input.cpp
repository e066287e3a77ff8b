/*
 * Derives every endpoint from its index alone, with no randomness or clock, so equal counts give
 * equal input in any process; make() pairs each generated configuration with a port under the same
 * key.
 */
#include "ping_config_input.h"

namespace {

// The shapes a subscription carries: REALITY over raw TCP, TLS over WebSocket, gRPC.
VlessConfig endpoint(int i) {
    VlessConfig config;
    // Starting at 0x10000000 keeps the first group at eight hex digits without padding, as a UUID
    // needs: i = 26 gives 1000001a.
    config.id = QString::number(0x10000000 + i, 16) + QStringLiteral("-1a2b-4c3d-8e9f-0a1b2c3d4e5f");
    config.port = 443 + i % 7;
    switch (i % 3) {
    case 0:
        config.address = QStringLiteral("de%1.example.net").arg(i);
        config.security = QStringLiteral("reality");
        config.network = QStringLiteral("tcp");
        config.flow = QStringLiteral("xtls-rprx-vision");
        config.sni = QStringLiteral("www.microsoft.com");
        config.fingerprint = QStringLiteral("chrome");
        config.publicKey = QStringLiteral("Zx8Qk3mVb2Lr7Yp1Nc4Ws6Td9Fg0Hj5Ka2Ue8Io3Pq4");
        config.shortId = QStringLiteral("6ba85179e30d4fc2");
        config.spiderX = QStringLiteral("/");
        break;
    case 1:
        config.address = QStringLiteral("104.16.%1.%2").arg(i % 250).arg(i % 200);
        config.security = QStringLiteral("tls");
        config.network = QStringLiteral("ws");
        config.sni = QStringLiteral("cdn%1.example.org").arg(i);
        config.fingerprint = QStringLiteral("randomized");
        config.alpn = {QStringLiteral("h2"), QStringLiteral("http/1.1")};
        // Copies the SNI, so it must come after that assignment.
        config.host = config.sni;
        config.path = QStringLiteral("/api/v1?ed=2048");
        break;
    default:
        config.address = QStringLiteral("jp%1.example.com").arg(i);
        config.security = QStringLiteral("reality");
        config.network = QStringLiteral("grpc");
        config.sni = QStringLiteral("www.apple.com");
        config.fingerprint = QStringLiteral("safari");
        config.publicKey = QStringLiteral("Aq1Ws2Ed3Rf4Tg5Yh6Uj7Ik8Ol9P0Zx1Cv2Bn3Mm4Ll5");
        config.shortId = QStringLiteral("ab");
        config.serviceName = QStringLiteral("grpc-svc");
        break;
    }
    return config;
}

} // namespace

namespace ping_config_input {

Input make(int count) {
    Input made;
    made.endpoints.reserve(count);
    made.ports.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("server-%1").arg(i);
        made.endpoints.append({key, endpoint(i)});
        // Separate from the endpoint's own port, which cycles through 443 to 449; these stay
        // unique and within 65535 up to a count of 45536.
        made.ports.insert(key, 20000 + i);
    }
    return made;
}

} // namespace ping_config_input
