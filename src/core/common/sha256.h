#pragma once

#include <QByteArray>

#include <optional>

class QIODevice;

// SHA-256 through OpenSSL's libcrypto, read in large pieces: engine files are tens of megabytes and
// are verified on every connect, where Qt's own hash is several times slower.
namespace sha256 {

// The lower-case hexadecimal SHA-256 of everything the open device yields from its position to
// its end; none when a read fails.
std::optional<QByteArray> hexOf(QIODevice &device);

} // namespace sha256
