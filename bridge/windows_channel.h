#pragma once

namespace bridge {

// The host's own channel: protection of small secrets for the current user.
//
// "dpapiProtect"
//   argument: text, the secret (UTF-8)
//   success:  byte list, the protected data (never empty, also for the empty text)
//   errors:   "invalid_argument" "Expected a UTF-8 string"  the argument is not a text
//             "dpapi_failed"     "CryptProtectData failed"  the system refused
//
// "dpapiUnprotect"
//   argument: byte list, protected data, not empty
//   success:  text, the secret that was protected
//   errors:   "invalid_argument" "Expected protected bytes"   not a byte list, or empty
//             "dpapi_failed"     "CryptUnprotectData failed"  the system refused (another
//                                                             user's data, damaged data)
//             "dpapi_failed"     "Unprotected data is not UTF-8 text"  what was protected was
//                                                             not a text (never sent as one)
//
// The details of every error are none. Any other method name, including one that differs only
// in case, gets the not-implemented answer. The host answers every call before its handler
// returns. A host without this channel gives "no handler registered"; the app then protects
// through its own fallback, as it does after an error.
inline constexpr char kWindowsChannel[] = "zelmo/windows";

inline constexpr char kDpapiProtectMethod[] = "dpapiProtect";
inline constexpr char kDpapiUnprotectMethod[] = "dpapiUnprotect";

inline constexpr char kInvalidArgumentErrorCode[] = "invalid_argument";
inline constexpr char kDpapiFailedErrorCode[] = "dpapi_failed";

inline constexpr char kExpectedUtf8StringMessage[] = "Expected a UTF-8 string";
inline constexpr char kExpectedProtectedBytesMessage[] = "Expected protected bytes";
inline constexpr char kCryptProtectDataFailedMessage[] = "CryptProtectData failed";
inline constexpr char kCryptUnprotectDataFailedMessage[] = "CryptUnprotectData failed";
inline constexpr char kUnprotectedNotUtf8Message[] = "Unprotected data is not UTF-8 text";

} // namespace bridge
