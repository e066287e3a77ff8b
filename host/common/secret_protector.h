#pragma once

#include "bridge/channel_value.h"

#include <optional>
#include <string>
#include <string_view>

// The current user's protection of small secrets, as the "zelmo/windows" channel offers it: the
// system's data protection on Windows, a per-user key on Linux. None means the system refused.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;

    virtual std::optional<bridge::ByteList> protect(std::string_view plain) = 0;
    virtual std::optional<std::string> unprotect(const bridge::ByteList &protectedData) = 0;

protected:
    SecretProtector() = default;
    SecretProtector(const SecretProtector &) = delete;
    SecretProtector &operator=(const SecretProtector &) = delete;
};
