#pragma once
// One-time passwords: HOTP (RFC 4226), TOTP (RFC 6238), secrets and otpauth:// addresses.

#include <cstdint>
#include <string>
#include <string_view>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {

/// The issuer written into otpauth:// addresses when the caller names none.
inline constexpr std::string_view OTP_DEFAULT_ISSUER = "Zembra";

/// How a code is computed from a counter.
struct HotpOptions {
  /// HMAC hash: "SHA-1", "SHA-256" or "SHA-512".
  std::string hash = "SHA-1";
  /// Number of decimal digits of a code (1 to 10).
  int digits = 6;
};

/// How a code is computed from a point in time.
struct TotpOptions {
  /// Length of one time step in seconds (positive).
  std::int64_t interval = 30;
  /// Number of decimal digits of a code (1 to 10).
  int digits = 6;
  /// HMAC hash: "SHA-1", "SHA-256" or "SHA-512".
  std::string hash = "SHA-1";
};

/// How a code is checked against a range of counters.
struct ValidateHotpOptions {
  /// Counters before and after the given one that are also accepted.
  std::int64_t window = 1;
  /// HMAC hash: "SHA-1", "SHA-256" or "SHA-512".
  std::string hash = "SHA-1";
  /// Number of decimal digits of a code (1 to 10).
  int digits = 6;
};

/// What an otpauth:// address carries.
struct OtpUrlParams {
  /// The base32 secret.
  std::string secret;
  /// The account name shown by authenticator apps (usually an e-mail address).
  std::string account;
  /// The service name shown by authenticator apps.
  std::string issuer = std::string(OTP_DEFAULT_ISSUER);
  /// "totp" or "hotp".
  std::string type = "totp";
  /// Time step in seconds.
  std::int64_t interval = 30;
  /// Number of digits of a code.
  int digits = 6;
  /// HMAC hash, written without its first "-" ("SHA-1" becomes SHA1).
  std::string hash = "SHA-1";
};

/// The current time in milliseconds since the epoch (the default time of `totp` and `getCounter`).
[[nodiscard]] inline std::int64_t otpNow() {
  return Timestamp::now().millis();
}

/// The HOTP code of a secret for a counter. An empty secret fails ("Invalid secret"), a counter
/// outside 0 to 2^53 − 1 fails with ENCODING_ERROR, an unknown hash with NOT_SUPPORTED.
[[nodiscard]] std::string hotp(BytesView secret, std::int64_t counter, const HotpOptions& options = {});
/// The TOTP code of a secret at a time in milliseconds since the epoch.
[[nodiscard]] std::string totp(BytesView secret, std::int64_t timeMs = otpNow(),
                               const TotpOptions& options = {});
/// The time-step counter of a time in milliseconds: ⌊time / interval / 1000⌋ (rounded towards −∞).
[[nodiscard]] std::int64_t getCounter(std::int64_t timeMs = otpNow(), std::int64_t interval = 30);
/// True when the code is the HOTP code for a counter within the window around `counter` (rounded
/// down). Every candidate code is computed, then compared in constant time until one matches;
/// counters below 0 have no code and are left out.
[[nodiscard]] bool validateHotp(BytesView secret, std::string_view code, double counter,
                                const ValidateHotpOptions& options = {});
/// A new secret: 16 random bytes as 26 base32 characters without padding.
[[nodiscard]] std::string generateSecret();
/// Decodes a base32 secret for computing codes; ENCODING_ERROR for characters outside the alphabet.
[[nodiscard]] SecretBytes decodeSecret(std::string_view base32);
/// The `secret` parameter of an otpauth:// address, as written there (form-decoded). Fails with
/// "Invalid URL" for text that is not an address, "Invalid secret" when the secret is missing or
/// decodes to no bytes, and ENCODING_ERROR when it is not base32. Every other parameter is ignored.
[[nodiscard]] std::string parseURL(std::string_view text);
/// How the codes of an otpauth:// address are computed: its `period` (default 30 seconds), `digits`
/// (default 6) and `algorithm` (SHA1, SHA256 or SHA512, in any case; default SHA1). Fails with
/// NOT_SUPPORTED where a code would not be the one the address's issuer expects: a counter-based
/// (hotp) address, another algorithm, digits outside 6 to 10, a period that is not a positive number of
/// seconds. Does not check the secret (`parseURL` does).
[[nodiscard]] TotpOptions totpOptionsFromURL(std::string_view text);
/// An otpauth:// address: "otpauth://" type "/" issuer ":" account "?" secret, issuer, digits,
/// algorithm and period, form-encoded.
[[nodiscard]] std::string generateURL(const OtpUrlParams& params);

}  // namespace qv
