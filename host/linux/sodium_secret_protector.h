#pragma once

#include "host/common/secret_protector.h"

#include <QString>

// The Linux stand-in for the system's data protection: libsodium's secretbox under a random key
// that only this user can read ("secret.key", mode 0600, in a folder of mode 0700). Data
// protected under one key opens only with that key, as DPAPI data opens only for its user.
//
// Protected form: one version byte, the 24-byte nonce, then the sealed text (16-byte tag and the
// text's bytes).
class SodiumSecretProtector final : public SecretProtector {
public:
    // keyFolder holds the key file; it is created (0700) with the key on the first protect.
    explicit SodiumSecretProtector(QString keyFolder);

    // "<the user's data folder>/ZelmoVPN/host-keys" (XDG_DATA_HOME, else ~/.local/share).
    static QString defaultKeyFolder();

    std::optional<bridge::ByteList> protect(std::string_view plain) override;
    std::optional<std::string> unprotect(const bridge::ByteList &protectedData) override;

private:
    // The key, made when it does not exist yet and create is true; none when it cannot be had or
    // the file is not this user's private regular file of the right size.
    std::optional<std::string> key(bool create);

    QString _keyFolder;
};
