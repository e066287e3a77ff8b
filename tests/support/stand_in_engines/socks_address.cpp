/*
 * Converts between a Destination and its SOCKS5 wire bytes. encode() picks the address type from
 * the host text, and decode() first works out the full length from the type byte, then reads the
 * address and port only once all of it has arrived.
 */
#include "socks_address.h"

#include <QHostAddress>

#include <cstring>

namespace socks_address {

QByteArray encode(const Destination &destination) {
    QByteArray bytes;
    QHostAddress address;
    if (address.setAddress(destination.host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        bytes.append(char(1));
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((v4 >> shift) & 0xff));
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        bytes.append(char(4));
        bytes.append(reinterpret_cast<const char *>(v6.c), 16);
    } else {
        // The length travels in a single byte, so the name is cut to 255 bytes of UTF-8.
        const QByteArray name = destination.host.toUtf8().left(255);
        bytes.append(char(3));
        bytes.append(char(name.size()));
        bytes.append(name);
    }
    bytes.append(char(destination.port >> 8));
    bytes.append(char(destination.port & 0xff));
    return bytes;
}

// The destination is left untouched unless the result is positive, so a caller can retry with the
// same offset after more data arrives.
int decode(const QByteArray &buffer, int offset, Destination *destination) {
    if (buffer.size() <= offset)
        return 0;
    // The cast to unsigned keeps bytes from 0x80 up from turning negative in the length and port
    // arithmetic.
    const auto byteAt = [&](int i) { return quint8(buffer.at(offset + i)); };
    int addressLength = 0;
    int start = 1;
    switch (byteAt(0)) {
    case 1:
        addressLength = 4;
        break;
    case 4:
        addressLength = 16;
        break;
    case 3:
        if (buffer.size() <= offset + 1)
            return 0;
        addressLength = byteAt(1);
        start = 2;
        break;
    default:
        return -1;
    }
    // Type byte, optional length byte, address and two port bytes: 1 + 4 + 2 = 7 for IPv4, 19 for
    // IPv6, and 2 + 11 + 2 = 15 for "example.com".
    const int total = start + addressLength + 2;
    if (buffer.size() < offset + total)
        return 0;
    const QByteArray raw = buffer.mid(offset + start, addressLength);
    switch (byteAt(0)) {
    case 1:
        destination->host = QHostAddress(quint32(quint8(raw[0])) << 24 | quint32(quint8(raw[1])) << 16 |
                                         quint32(quint8(raw[2])) << 8 | quint32(quint8(raw[3])))
                                .toString();
        break;
    case 4: {
        Q_IPV6ADDR v6;
        memcpy(v6.c, raw.constData(), 16);
        destination->host = QHostAddress(v6).toString();
        break;
    }
    default:
        destination->host = QString::fromUtf8(raw);
        break;
    }
    destination->port = quint16(byteAt(start + addressLength) << 8 | byteAt(start + addressLength + 1));
    return total;
}

} // namespace socks_address
