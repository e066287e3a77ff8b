#pragma once

#include "destination.h"

#include <QByteArray>

// The SOCKS5 address form: type (1 IPv4, 3 domain, 4 IPv6), address, big-endian port.
namespace socks_address {

QByteArray encode(const Destination &destination);

// Decodes the address that starts at offset. Returns the bytes it used, 0 when more bytes are
// needed, -1 for an unknown address type.
int decode(const QByteArray &buffer, int offset, Destination *destination);

} // namespace socks_address
