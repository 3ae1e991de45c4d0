#pragma once
// The server halves of authentication: accounts' authentication records, authentication requests and
// their tokens, the e-mail and TOTP factors, and the SRP login.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "call.hpp"
#include "quorvane/protocol/auth.hpp"

namespace qv::server {

/// The server's secret key for digests of verification codes: read from the file "server-secret" in the
/// data directory, which is created (owner-only, 32 random bytes) when it is missing. Never logged.
[[nodiscard]] const Bytes& serverSecret(const ServerConfig& config);

/// Whether the address is one of the configured administrators'.
[[nodiscard]] bool isAdminAddress(const ServerConfig& config, std::string_view email);

/// The stored authentication record for an e-mail address, or nothing.
[[nodiscard]] std::optional<Auth> loadAuth(Storage& storage, std::string_view email);
/// Stores an authentication record under the id its e-mail address gives.
void saveAuth(Storage& storage, Auth& auth);
/// The authentication record of an account (SERVER_ERROR when it is missing).
[[nodiscard]] Auth authForAccount(Storage& storage, const Account& account);

/// Checks a token of a verified authentication request of this record for one of the purposes (and,
/// when given, made with that method) and uses it up. AUTHENTICATION_REQUIRED when there is no such
/// token, it is not verified, it expired or it was used.
AuthRequest consumeToken(Call& call, Auth& auth, std::string_view token, std::initializer_list<AuthPurpose> purposes,
                         std::optional<std::string_view> authenticatorId = std::nullopt);

/// Whether the request comes from one of the record's trusted devices.
[[nodiscard]] bool isTrustedDevice(const Auth& auth, const DeviceInfo& device);

/// Lets the device that just signed up open its first session without a second factor (once, within
/// the lifetime of an authentication request).
void grantFirstLogin(Call& call, Auth& auth);

}  // namespace qv::server
