/*
 * Builds the VLESS request header and strips the server's response header. The request goes out as
 * the greeting, and payload may follow at once; consumeIncoming() deals with the response whenever
 * it arrives, so upload doesn't wait for it.
 */
#include "vless_upstream.h"

#include <QHostAddress>

namespace {
constexpr char kVersion = 0;
constexpr char kCommandTcp = 1;
constexpr char kAddressIpv4 = 1;
constexpr char kAddressDomain = 2;
constexpr char kAddressIpv6 = 3;
} // namespace

VlessUpstream::VlessUpstream(Destination server, QByteArray userId, QObject *parent)
    : UpstreamConnection(parent), _server(std::move(server)), _userId(std::move(userId)) {}

// With a 16-byte id, an IPv4 target gives 26 bytes: version 1, id 16, add-on length 1, command 1,
// port 2, type 1, address 4.
QByteArray VlessUpstream::requestHeader(const QByteArray &userId, const Destination &target) {
    QByteArray header;
    header.append(kVersion);
    header.append(userId);
    header.append(char(0)); // no add-ons: flow is only meaningful with XTLS, which plain TCP lacks
    header.append(kCommandTcp);
    // High byte first: port 443 is sent as 0x01 0xbb.
    header.append(char(target.port >> 8));
    header.append(char(target.port & 0xff));
    QHostAddress address;
    if (address.setAddress(target.host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        header.append(kAddressIpv4);
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((v4 >> shift) & 0xff));
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        header.append(kAddressIpv6);
        header.append(reinterpret_cast<const char *>(v6.c), 16);
    } else {
        // The length has to fit in one byte, so longer names are cut.
        const QByteArray name = target.host.toUtf8().left(255);
        header.append(kAddressDomain);
        header.append(char(name.size()));
        header.append(name);
    }
    return header;
}

UpstreamConnection::Handshake VlessUpstream::consumeIncoming(QByteArray &buffer, QString *error) {
    if (buffer.size() < 2)
        return Handshake::needMore;
    if (buffer.at(0) != kVersion) {
        *error = QStringLiteral("unexpected VLESS response version %1").arg(quint8(buffer.at(0)));
        return Handshake::failed;
    }
    // Read as unsigned, or a length above 127 would turn negative.
    const int addons = quint8(buffer.at(1));
    // Nothing is removed until the whole header is there, so the next call can start over from its
    // first byte.
    if (buffer.size() < 2 + addons)
        return Handshake::needMore;
    buffer.remove(0, 2 + addons);
    return Handshake::done;
}
