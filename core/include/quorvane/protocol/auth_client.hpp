#pragma once
// The client side of authentication: the factor client halves (e-mail codes, authenticator apps) and the
// generic flows that register a method and start and complete an authentication request.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/protocol/api.hpp"
#include "quorvane/protocol/auth.hpp"
#include "quorvane/protocol/auth_prompt.hpp"
#include "quorvane/protocol/client.hpp"
#include "quorvane/protocol/device_info.hpp"

namespace qv {

/// The issuer named in the otpauth:// address of the account's own authenticator-app method.
inline constexpr std::string_view TOTP_ISSUER = "Quorvane";

/// The client's half of one kind of factor: turns what the server sent into the proof it expects.
class AuthClientHalf {
 public:
  virtual ~AuthClientHalf() = default;
  /// True when this half handles the factor type.
  [[nodiscard]] virtual bool supportsType(AuthType type) const = 0;
  /// The proof that completes a registration, from the server's `data`; nothing when the user cancels.
  [[nodiscard]] virtual Task<std::optional<Json>> prepareRegistration(Json data) = 0;
  /// The proof that completes an authentication request, from the server's `data`; nothing when the user
  /// cancels.
  [[nodiscard]] virtual Task<std::optional<Json>> prepareAuthentication(Json data) = 0;
};

/// The e-mail factor: asks for the six-digit code that the server mailed. Entries that are not exactly
/// six characters long are refused without contacting the server.
class EmailAuthClient final : public AuthClientHalf {
 public:
  /// A half that asks through the prompt.
  explicit EmailAuthClient(std::shared_ptr<AuthPrompt> prompt);
  [[nodiscard]] bool supportsType(AuthType type) const override { return type == AuthType::Email; }
  /// Reads `email`, `sentAt` and `subject`; returns {code}.
  [[nodiscard]] Task<std::optional<Json>> prepareRegistration(Json data) override;
  /// Reads `email`, `sentAt` and `subject`; returns {code}.
  [[nodiscard]] Task<std::optional<Json>> prepareAuthentication(Json data) override;

 private:
  Task<std::optional<Json>> askForCode(Json data);
  std::shared_ptr<AuthPrompt> prompt_;
};

/// The authenticator-app factor: registration shows the otpauth:// address of the server's secret;
/// both ask for the displayed code, which the server checks.
class TotpAuthCLient final : public AuthClientHalf {
 public:
  /// A half that asks through the prompt; `accountEmail` names the account in the otpauth:// address.
  TotpAuthCLient(std::shared_ptr<AuthPrompt> prompt, std::function<std::string()> accountEmail);
  [[nodiscard]] bool supportsType(AuthType type) const override { return type == AuthType::Totp; }
  /// Reads `secret` (base32); returns {code}. ENCODING_ERROR when the secret is missing.
  [[nodiscard]] Task<std::optional<Json>> prepareRegistration(Json data) override;
  /// Returns {code}.
  [[nodiscard]] Task<std::optional<Json>> prepareAuthentication(Json data) override;

 private:
  std::shared_ptr<AuthPrompt> prompt_;
  std::function<std::string()> accountEmail_;
};

/// Which authentication to start.
struct AuthRequestOptions {
  /// What the token will be used for.
  AuthPurpose purpose = AuthPurpose::Login;
  /// The factor type asked for; the server chooses when absent.
  std::optional<AuthType> type;
  /// The account's e-mail address; empty means the current account's.
  std::string email;
  /// The method asked for.
  std::optional<std::string> authenticatorId;
  /// Which of the account's methods to use (0 first; "another method" counts up).
  std::optional<std::int64_t> authenticatorIndex;
};

/// A verified authentication request: the token to present and what the server said about the account.
struct AuthRequestResult {
  /// The e-mail address the request was for.
  std::string email;
  /// The token, now valid for the request's purpose.
  std::string token;
  /// The sending device is trusted.
  bool deviceTrusted = false;
  /// Whether an account exists for the address (absent when the server did not say).
  std::optional<AccountStatus> accountStatus;
  /// An earlier-generation backup found for the address.
  std::optional<PBES2Container> legacyData;
};

/// The generic authentication flows over the client and the factor halves available on this platform.
class AuthFlows {
 public:
  /// Flows over a client (not owned) and the given halves; `accountEmail` gives the current account's
  /// address for requests that name none.
  AuthFlows(Client& client, std::vector<std::shared_ptr<AuthClientHalf>> halves,
            std::function<std::string()> accountEmail = {});

  /// The factor types this client can handle, in the order oauth, email, totp, webauthn_platform,
  /// webauthn_portable (only those a half supports); sent with every authentication request.
  [[nodiscard]] std::vector<AuthType> supportedAuthTypes() const;
  /// Whether biometric unlock through a platform authenticator is possible here.
  [[nodiscard]] bool supportsPlatformAuthenticator() const;

  /// Adds a method: starts the registration, lets the factor's half produce the proof and completes it;
  /// returns the new method's id. On any failure after the start the half-registered method is deleted
  /// again. AUTHENTICATION_FAILED "Authentication type not supported!" or "Setup Canceled".
  [[nodiscard]] Task<std::string> registerAuthenticator(std::vector<AuthPurpose> purposes, AuthType type,
                                                        Json data = Json::object(),
                                                        std::optional<DeviceInfo> device = std::nullopt);
  /// Starts an authentication request, sending the supported types along.
  [[nodiscard]] Task<StartAuthRequestResponse> startAuthRequest(AuthRequestOptions options);
  /// Completes a started request: at once when it is already verified, else with the given proof or the
  /// proof its factor's half obtains. AUTHENTICATION_FAILED "Authentication type not supported!" or
  /// "The request was canceled."; the server's verdict otherwise.
  [[nodiscard]] Task<AuthRequestResult> completeAuthRequest(StartAuthRequestResponse request,
                                                            std::optional<Json> proof = std::nullopt);
  /// `startAuthRequest` followed by `completeAuthRequest`.
  [[nodiscard]] Task<AuthRequestResult> authenticate(AuthRequestOptions options);

  /// The half that handles a factor type; null when none does.
  [[nodiscard]] AuthClientHalf* halfFor(AuthType type) const;

 private:
  Client& client_;
  std::vector<std::shared_ptr<AuthClientHalf>> halves_;
  std::function<std::string()> accountEmail_;
};

/// The halves available on this platform: e-mail and authenticator app.
[[nodiscard]] std::vector<std::shared_ptr<AuthClientHalf>> defaultAuthClientHalves(
    std::shared_ptr<AuthPrompt> prompt, std::function<std::string()> accountEmail);

}  // namespace qv
