#include "core/common/sha256.h"

#include "core/common/app_error.h"

#include <QIODevice>

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace {

// Large enough that the per-read cost vanishes next to the hashing, small enough to stay in cache.
constexpr qint64 kPieceBytes = 256 * 1024;

struct ContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

namespace sha256 {

std::optional<QByteArray> hexOf(QIODevice &device) {
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw AppError(QStringLiteral("SHA-256 is not available"));
    std::vector<char> piece(kPieceBytes);
    for (;;) {
        const qint64 read = device.read(piece.data(), kPieceBytes);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), piece.data(), size_t(read)) != 1)
            throw AppError(QStringLiteral("SHA-256 is not available"));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw AppError(QStringLiteral("SHA-256 is not available"));
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

} // namespace sha256
