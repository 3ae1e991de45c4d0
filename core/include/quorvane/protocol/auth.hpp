#pragma once
// Authentication records: factor types and purposes, the states of methods, requests and accounts,
// configured methods, authentication requests and an account's authentication record.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/containers/key_store.hpp"
#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/enum_codec.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/protocol/device_info.hpp"
#include "quorvane/protocol/session.hpp"

namespace qv {

/// A kind of authentication factor.
enum class AuthType { Email, WebAuthnPlatform, WebAuthnPortable, Totp, PublicKey, Oauth };

/// What a verified request's token may be used for.
enum class AuthPurpose { Signup, Login, Recover, GetLegacyData, AccessKeyStore, TestAuthenticator, AdminLogin, ChangeEmail };

/// The state of a configured method.
enum class AuthenticatorStatus { Registering, Active, Revoked };

/// The state of an authentication request.
enum class AuthRequestStatus { Started, Verified, Canceled };

/// The state of an account as the login start sees it.
enum class AccountStatus { Unregistered, Active, Blocked, Deleted };

template <>
struct EnumWire<AuthType> {
  static constexpr std::array<std::pair<AuthType, std::string_view>, 6> table = {{
      {AuthType::Email, "email"},
      {AuthType::WebAuthnPlatform, "webauthn_platform"},
      {AuthType::WebAuthnPortable, "webauthn_portable"},
      {AuthType::Totp, "totp"},
      {AuthType::PublicKey, "public_key"},
      {AuthType::Oauth, "oauth"},
  }};
};

template <>
struct EnumWire<AuthPurpose> {
  static constexpr std::array<std::pair<AuthPurpose, std::string_view>, 8> table = {{
      {AuthPurpose::Signup, "signup"},
      {AuthPurpose::Login, "login"},
      {AuthPurpose::Recover, "recover"},
      {AuthPurpose::GetLegacyData, "get_legacy_data"},
      {AuthPurpose::AccessKeyStore, "access_key_store"},
      {AuthPurpose::TestAuthenticator, "test_authenticator"},
      {AuthPurpose::AdminLogin, "admin_login"},
      {AuthPurpose::ChangeEmail, "change_email"},
  }};
};

template <>
struct EnumWire<AuthenticatorStatus> {
  static constexpr std::array<std::pair<AuthenticatorStatus, std::string_view>, 3> table = {{
      {AuthenticatorStatus::Registering, "registering"},
      {AuthenticatorStatus::Active, "active"},
      {AuthenticatorStatus::Revoked, "revoked"},
  }};
};

template <>
struct EnumWire<AuthRequestStatus> {
  static constexpr std::array<std::pair<AuthRequestStatus, std::string_view>, 3> table = {{
      {AuthRequestStatus::Started, "started"},
      {AuthRequestStatus::Verified, "verified"},
      {AuthRequestStatus::Canceled, "canceled"},
  }};
};

template <>
struct EnumWire<AccountStatus> {
  static constexpr std::array<std::pair<AccountStatus, std::string_view>, 4> table = {{
      {AccountStatus::Unregistered, "unregistered"},
      {AccountStatus::Active, "active"},
      {AccountStatus::Blocked, "blocked"},
      {AccountStatus::Deleted, "deleted"},
  }};
};

/// How the server describes a configured method.
class AuthenticatorInfo : public Serializable {
  QV_RECORD("authenticatorinfo")
 public:
  /// When the method was added.
  Timestamp created = Timestamp::now();
  /// The method's id.
  std::string id;
  /// A readable description.
  std::string description;
  /// The factor type.
  AuthType type = AuthType::Email;
  /// What the method may be used for.
  std::vector<AuthPurpose> purposes;
  /// Registering until its registration completes, active afterwards.
  AuthenticatorStatus status = AuthenticatorStatus::Registering;
  /// When the method was last used.
  std::optional<Timestamp> lastUsed;
  /// The device of a platform authenticator.
  std::optional<DeviceInfo> device;

  static FieldTable makeFields();
};

/// The server's full record of a configured method: the description plus the factor's state.
class Authenticator : public AuthenticatorInfo {
  QV_RECORD("authenticator")
 public:
  /// Factor state kept by the server (a TOTP secret, a mail address, ...).
  Json state = Json::object();

  /// Gives a new method a fresh random id and the current time.
  void init();
  /// The description of this method, without its state.
  [[nodiscard]] AuthenticatorInfo info() const;

  static FieldTable makeFields();
};

/// The server's record of one authentication request.
class AuthRequest : public Serializable {
  QV_RECORD("authrequest")
 public:
  /// Request id.
  std::string id;
  /// The factor type.
  AuthType type = AuthType::Email;
  /// The requesting device.
  std::optional<DeviceInfo> device;
  /// The method used.
  std::string authenticatorId;
  /// What the token may be used for once verified.
  AuthPurpose purpose = AuthPurpose::Login;
  /// 16 random bytes as URL-safe base64: what the client presents once the request is verified.
  std::string token;
  /// Factor state of this request (an e-mailed code's digest, ...).
  Json state = Json::object();
  /// Wrong proofs so far.
  std::int64_t tries = 0;
  /// Started, verified or cancelled.
  AuthRequestStatus status = AuthRequestStatus::Started;
  /// When the request was started.
  Timestamp created = Timestamp::now();
  /// When it was verified.
  std::optional<Timestamp> verified;

  /// Gives a new request a fresh id, a fresh token and the current time.
  void init();

  static FieldTable makeFields();
};

/// An account's authentication record: the e-mail address, the parameters and verifier of the SRP
/// login, its methods, requests, sessions and trusted devices.
class Auth : public Serializable {
  QV_RECORD("auth")
 public:
  Auth() = default;
  /// A record for an e-mail address.
  explicit Auth(std::string email) : email(std::move(email)) {}

  /// The account's e-mail address.
  std::string email;
  /// Assigned by the server.
  std::string id;
  /// Creation time.
  Timestamp created = Timestamp::now();
  /// The account id (also read as `accountId`).
  std::optional<std::string> account;
  /// Registered or not.
  AccountStatus accountStatus = AccountStatus::Unregistered;
  /// Derivation of the authentication key from the master password.
  PBKDF2Params keyParams;
  /// Devices that may skip the second factor.
  std::vector<DeviceInfo> trustedDevices;
  /// The configured methods.
  std::vector<Authenticator> authenticators;
  /// Pending and recent authentication requests.
  std::vector<AuthRequest> authRequests;
  /// Descriptions of the account's key store entries.
  std::vector<KeyStoreEntryInfo> keyStoreEntries;
  /// The account's sessions.
  std::vector<SessionInfo> sessions;
  /// Running SRP exchanges.
  std::vector<SRPSession> srpSessions;
  /// Preferred order of login methods (authenticator ids).
  std::vector<std::string> mfaOrder;
  /// Pending organization invitations addressed to the account.
  std::vector<Json> invites;
  /// Always false in what the client sends.
  bool disableMFA = false;
  /// Server-side data.
  std::optional<Json> metaData;
  /// The SRP verifier.
  std::optional<Bytes> verifier;
  /// Earlier-generation backup held by the server.
  std::optional<PBES2Container> legacyData;

  /// The 256-bit authentication key for a master password (PBKDF2 with `keyParams`); draws the salt
  /// (16 random bytes) first when it is still empty. Runs off the event loop.
  [[nodiscard]] Task<SecretBytes> getAuthKey(std::string_view password);

  void _fromRaw(Json&& raw) override;
  static FieldTable makeFields();
};

}  // namespace qv
