/*
 * Seals and opens secrets with libsodium's secretbox under one key kept in a file. Both directions
 * read the key from disk when they need it and wipe their copy after use; only sealing may create
 * it. Creation makes the folder private, puts a complete key file under its final name and reads
 * it back through the same checks as an existing one. Failures come back as an empty optional,
 * with no reason attached.
 */
#include "host/linux/sodium_secret_protector.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned char kFormatVersion = 1;
constexpr char kKeyFileName[] = "secret.key";

// Reads exactly the key's size from an open descriptor; the file must be this user's private
// regular file.
std::optional<std::string> readKey(int fd) {
    // fstat asks about the open descriptor, so the file checked is the file read even if the path
    // changes in between. One group or other permission bit is enough to refuse it: 0600 passes,
    // 0640 does not.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_size != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    std::size_t done = 0;
    while (done < key.size()) {
        const ssize_t n = ::read(fd, key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the expected size, so it shrank after fstat; a partial
        // key is not returned.
        if (n <= 0)
            return std::nullopt;
        done += std::size_t(n);
    }
    return key;
}

std::optional<std::string> readKeyFile(const QByteArray &path) {
    // O_NOFOLLOW refuses a symbolic link in the file's own name; links in the folders above it are
    // still followed.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> key = readKey(fd);
    ::close(fd);
    return key;
}

bool writeAll(int fd, const unsigned char *data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// The folder, made private; an existing folder that is not this user's is refused.
bool preparePrivateFolder(const QString &folder) {
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link to a folder fails the S_ISDIR test.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // A folder of this user with looser bits, say 0755, is tightened rather than refused.
    return (info.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

// A new key appears whole or not at all: it is written to a private temporary file and linked
// to its name, which fails when another start made the key first (that key is then used).
std::optional<std::string> createKey(const QString &folder) {
    const QByteArray finalPath = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kKeyFileName)));
    QByteArray temporary = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".secret.key.XXXXXX")));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    // fsync comes before the link, so the final name does not appear for a key whose bytes are not
    // yet on disk.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, key, sizeof key) && ::fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    ::close(fd);
    if (written)
        (void)::link(temporary.constData(), finalPath.constData());
    ::unlink(temporary.constData());
    // The link's result is not needed: the final name yields this key or the one another start
    // linked first, and none when neither is there.
    return readKeyFile(finalPath);
}

} // namespace

SodiumSecretProtector::SodiumSecretProtector(QString keyFolder) : _keyFolder(std::move(keyFolder)) {}

QString SodiumSecretProtector::defaultKeyFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("ZelmoVPN/host-keys"));
}

std::optional<std::string> SodiumSecretProtector::key(bool create) {
    if (sodium_init() < 0 || _keyFolder.isEmpty())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(QDir(_keyFolder).filePath(QString::fromLatin1(kKeyFileName)));
    if (std::optional<std::string> existing = readKeyFile(path))
        return existing;
    // A file that exists but is not a usable key is never replaced: what it protected would be
    // lost for good.
    struct stat info {};
    // Only ENOENT counts as absent. A lookup that fails for another reason, such as permissions,
    // says nothing about the file and must not lead to a new key.
    if (!create || ::lstat(path.constData(), &info) == 0 || errno != ENOENT)
        return std::nullopt;
    if (!preparePrivateFolder(_keyFolder))
        return std::nullopt;
    return createKey(_keyFolder);
}

std::optional<bridge::ByteList> SodiumSecretProtector::protect(std::string_view plain) {
    std::optional<std::string> secretKey = key(true);
    if (!secretKey)
        return std::nullopt;
    // The parts add up to 1 + 24 + 16 + text, so a 5-byte text gives 46 bytes.
    bridge::ByteList sealed(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    sealed[0] = kFormatVersion;
    unsigned char *nonce = sealed.data() + 1;
    // A nonce must not repeat under one key; with 24 random bytes a repeat is negligible, so no
    // counter has to be stored.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    const int status = crypto_secretbox_easy(
        nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.data()),
        plain.size(), nonce, reinterpret_cast<const unsigned char *>(secretKey->data()));
    sodium_memzero(secretKey->data(), secretKey->size());
    if (status != 0)
        return std::nullopt;
    return sealed;
}

std::optional<std::string> SodiumSecretProtector::unprotect(const bridge::ByteList &protectedData) {
    constexpr std::size_t overhead = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // The shortest accepted form is 41 bytes, an empty text. The check also keeps the subtractions
    // below from wrapping around.
    if (protectedData.size() < overhead || protectedData[0] != kFormatVersion)
        return std::nullopt;
    // No key is made here: a fresh one could not open data sealed under another.
    std::optional<std::string> secretKey = key(false);
    if (!secretKey)
        return std::nullopt;
    const unsigned char *nonce = protectedData.data() + 1;
    const unsigned char *box = nonce + crypto_secretbox_NONCEBYTES;
    // Of 46 bytes the box takes 21, tag included, which leaves 5 for the text.
    const std::size_t boxSize = protectedData.size() - 1 - crypto_secretbox_NONCEBYTES;
    std::string plain(boxSize - crypto_secretbox_MACBYTES, '\0');
    const int status =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), box, boxSize, nonce,
                                   reinterpret_cast<const unsigned char *>(secretKey->data()));
    sodium_memzero(secretKey->data(), secretKey->size());
    if (status != 0)
        return std::nullopt;
    return plain;
}
