/*
 * Runs the client side of registering an authenticator and of proving an authentication request.
 * AuthFlows asks the server to start, picks the half that supports the type the server answered
 * with, lets it get a proof from the user through the shared AuthPrompt, and sends that proof
 * back. The halves for e-mail codes and authenticator apps differ in what they show, but both
 * produce the same kind of proof. An empty optional from a half means the user canceled, which
 * AuthFlows turns into an error. The tasks use members of the object that made them, so that
 * object must outlive them.
 */
#include "quorvane/protocol/auth_client.hpp"

#include <array>
#include <utility>

#include "quorvane/encoding/codec.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/tools/otp.hpp"

namespace qv {
namespace {

// A text member of the server's factor data; empty when missing or not a text.
std::string textMember(const Json& data, std::string_view name) {
  const Json* value = data.find(name);
  return value != nullptr && value->isString() ? value->asString() : std::string();
}

// A time member (ISO text or milliseconds); nothing when missing or unreadable.
std::optional<Timestamp> timeMember(const Json& data, std::string_view name) {
  const Json* value = data.find(name);
  if (value == nullptr || value->isNull()) return std::nullopt;
  try {
    Timestamp time;
    // Decoding consumes its input, so it gets a copy and the server's data stays whole. Only Err
    // counts as unreadable; other exceptions pass through.
    Codec<Timestamp>::decode(Json(*value), time);
    if (time.valid()) return time;
  } catch (const Err&) {
  }
  return std::nullopt;
}

// Wraps the entry as the server expects it: "123456" becomes {"code": "123456"}. The code stays a
// text, so leading zeros survive.
Json codeProof(std::string code) {
  JsonObject proof;
  proof.append("code", Json(std::move(code)));
  return Json(std::move(proof));
}

std::optional<std::string> checkSixCharacters(std::string_view entry) {
  // Counts code points rather than bytes, so an accented letter counts once. A returned text is
  // the refusal to show; nothing means the entry is accepted.
  if (splitCodePoints(entry).size() != 6) return translate("Please enter the 6-digit verification code!");
  return std::nullopt;
}

// Asks until the entry passes the request's check (the prompt may not have checked it itself) or the
// user cancels.
Task<std::optional<std::string>> askChecked(AuthPrompt& prompt, AuthPromptRequest request) {
  for (;;) {
    auto asking = prompt.askForCode(request);
    std::optional<std::string> entry = co_await std::move(asking);
    // Nothing means canceled and ends the loop. An empty text is still an entry and goes through
    // the check like any other.
    if (!entry) co_return std::nullopt;
    std::optional<std::string> refusal = request.validate ? request.validate(*entry) : std::nullopt;
    if (!refusal) co_return entry;
    // The refusal travels with the same request into the next round, so the prompt can show why it
    // is asking again.
    request.error = std::move(refusal);
  }
}

}  // namespace

// E-mail codes.

EmailAuthClient::EmailAuthClient(std::shared_ptr<AuthPrompt> prompt) : prompt_(std::move(prompt)) {}

// Serves both registration and authentication, since either way the user types a code from an
// e-mail. Time and subject are shown only when the server sent them, and they help the user find
// the right message.
Task<std::optional<Json>> EmailAuthClient::askForCode(Json data) {
  AuthPromptRequest request;
  request.title = translate("Email Authentication");
  request.text = translate("Please enter the six digit verification code sent to {0}!", {textMember(data, "email")});
  request.sentAt = timeMember(data, "sentAt");
  if (request.sentAt) request.details.push_back({translate("Sent:"), timeSince(*request.sentAt)});
  const std::string subject = textMember(data, "subject");
  if (!subject.empty()) request.details.push_back({translate("Subject:"), subject});
  request.placeholder = translate("Enter Verification Code");
  request.confirmLabel = translate("Submit");
  request.digitsOnly = true;
  request.validate = &checkSixCharacters;
  auto asking = askChecked(*prompt_, std::move(request));
  std::optional<std::string> code = co_await std::move(asking);
  if (!code) co_return std::nullopt;
  // The entry has passed checkSixCharacters by now, so the proof holds exactly six characters.
  co_return codeProof(std::move(*code));
}

Task<std::optional<Json>> EmailAuthClient::prepareRegistration(Json data) { return askForCode(std::move(data)); }

Task<std::optional<Json>> EmailAuthClient::prepareAuthentication(Json data) { return askForCode(std::move(data)); }

// Authenticator apps.

TotpAuthCLient::TotpAuthCLient(std::shared_ptr<AuthPrompt> prompt, std::function<std::string()> accountEmail)
    : prompt_(std::move(prompt)), accountEmail_(std::move(accountEmail)) {}

Task<std::optional<Json>> TotpAuthCLient::prepareRegistration(Json data) {
  const std::string secret = textMember(data, "secret");
  // Without a secret there is nothing to put in the QR code, so this fails before the user is
  // asked anything.
  if (secret.empty()) throw Err(ErrorCode::ENCODING_ERROR, "The server sent no secret.");
  OtpUrlParams url;
  url.secret = secret;
  // The e-mail only labels the entry in the app. Calling an empty std::function would throw, hence
  // the test first.
  url.account = accountEmail_ ? accountEmail_() : std::string();
  url.issuer = std::string(TOTP_ISSUER);
  AuthPromptRequest request;
  request.title = translate("Add MFA-Method");
  request.text = translate(
      "Please scan the following qr-code in your authenticator app, then enter the displayed code to confirm!");
  request.qrCode = generateURL(url);
  // The same secret as in the QR code, as text, for a user who cannot scan it and has to type it
  // in.
  request.details.push_back({translate("Secret:"), secret});
  request.placeholder = translate("Enter Code");
  request.confirmLabel = translate("Submit");
  request.digitsOnly = true;
  // The request has no validate function, so askChecked returns the first entry unchanged and the
  // server decides whether it is right.
  auto asking = askChecked(*prompt_, std::move(request));
  std::optional<std::string> code = co_await std::move(asking);
  if (!code) co_return std::nullopt;
  co_return codeProof(std::move(*code));
}

// The server's data is not needed: the app took in the secret at registration and computes the
// code by itself.
Task<std::optional<Json>> TotpAuthCLient::prepareAuthentication(Json /*data*/) {
  AuthPromptRequest request;
  request.title = translate("TOTP Authentication");
  request.text = translate("Please enter the code displayed in your authenticator app to proceed!");
  request.placeholder = translate("Enter Code");
  request.confirmLabel = translate("Submit");
  request.digitsOnly = true;
  auto asking = askChecked(*prompt_, std::move(request));
  std::optional<std::string> code = co_await std::move(asking);
  if (!code) co_return std::nullopt;
  co_return codeProof(std::move(*code));
}

std::vector<std::shared_ptr<AuthClientHalf>> defaultAuthClientHalves(std::shared_ptr<AuthPrompt> prompt,
                                                                     std::function<std::string()> accountEmail) {
  // Both halves share one prompt. The e-mail getter is needed only for the authenticator app's
  // URL, so it is moved into that half.
  return {std::make_shared<EmailAuthClient>(prompt),
          std::make_shared<TotpAuthCLient>(prompt, std::move(accountEmail))};
}

// The generic flows.

AuthFlows::AuthFlows(Client& client, std::vector<std::shared_ptr<AuthClientHalf>> halves,
                     std::function<std::string()> accountEmail)
    : client_(client), halves_(std::move(halves)), accountEmail_(std::move(accountEmail)) {}

// The first half in list order that supports the type wins, and null entries are skipped. The
// pointer is not owned by the caller; it stays valid while halves_ holds the half.
AuthClientHalf* AuthFlows::halfFor(AuthType type) const {
  for (const auto& half : halves_)
    if (half && half->supportsType(type)) return half.get();
  return nullptr;
}

std::vector<AuthType> AuthFlows::supportedAuthTypes() const {
  // This array sets the order of the result, whatever the order of halves_. Halves for Totp and
  // Email, given in that order, still come out as Email, Totp.
  static constexpr std::array<AuthType, 5> order = {AuthType::Oauth, AuthType::Email, AuthType::Totp,
                                                    AuthType::WebAuthnPlatform, AuthType::WebAuthnPortable};
  std::vector<AuthType> out;
  for (AuthType type : order)
    if (halfFor(type) != nullptr) out.push_back(type);
  return out;
}

bool AuthFlows::supportsPlatformAuthenticator() const { return halfFor(AuthType::WebAuthnPlatform) != nullptr; }

Task<std::string> AuthFlows::registerAuthenticator(std::vector<AuthPurpose> purposes, AuthType type, Json data,
                                                   std::optional<DeviceInfo> device) {
  StartRegisterAuthenticatorParams params;
  params.type = type;
  params.purposes = std::move(purposes);
  params.data = std::move(data);
  params.device = std::move(device);
  auto starting = client_.startRegisterAuthenticator(params);
  // If starting fails, the exception leaves from here: no id has been received, so there is
  // nothing to undo.
  StartRegisterAuthenticatorResponse started = co_await std::move(starting);

  // A coroutine may not co_await inside a catch handler, so the exception is kept here and the
  // cleanup call is made after the handler has ended.
  std::exception_ptr failure;
  try {
    // Chosen by the type in the server's answer, not by the one asked for.
    AuthClientHalf* half = halfFor(started.type);
    if (half == nullptr) throw Err(ErrorCode::AUTHENTICATION_FAILED, translate("Authentication type not supported!"));
    auto preparing = half->prepareRegistration(started.data);
    std::optional<Json> proof = co_await std::move(preparing);
    // Cancelling is thrown like any other failure, so that the authenticator already started on
    // the server is deleted below.
    if (!proof) throw Err(ErrorCode::AUTHENTICATION_FAILED, translate("Setup Canceled"));
    CompleteRegisterMFAuthenticatorParams complete;
    complete.id = started.id;
    complete.data = std::move(*proof);
    auto completing = client_.completeRegisterAuthenticator(complete);
    (void)co_await std::move(completing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Undo the half-done registration; the caller hears about the step that failed, not about this.
    try {
      auto deleting = client_.deleteAuthenticator(started.id);
      co_await std::move(deleting);
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  co_return started.id;
}

Task<StartAuthRequestResponse> AuthFlows::startAuthRequest(AuthRequestOptions options) {
  StartAuthRequestParams params;
  // An e-mail given in the options wins; the account's own is used only when that one is empty and
  // a getter was set.
  params.email = options.email.empty() && accountEmail_ ? accountEmail_() : std::move(options.email);
  params.type = options.type;
  params.authenticatorId = std::move(options.authenticatorId);
  params.authenticatorIndex = options.authenticatorIndex;
  // Tells the server which types this client has a half for.
  params.supportedTypes = supportedAuthTypes();
  params.purpose = options.purpose;
  auto starting = client_.startAuthRequest(params);
  co_return co_await std::move(starting);
}

// Finishes a started request. One the server already reports as Verified returns at once, with no
// prompt and no second call, and its legacyData keeps its default. Otherwise a proof passed in by
// the caller is used as it is, and the user is asked only when there is none.
Task<AuthRequestResult> AuthFlows::completeAuthRequest(StartAuthRequestResponse request, std::optional<Json> proof) {
  AuthRequestResult result;
  result.email = request.email;
  result.token = request.token;
  if (request.requestStatus == AuthRequestStatus::Verified) {
    result.deviceTrusted = request.deviceTrusted;
    result.accountStatus = request.accountStatus;
    co_return result;
  }
  if (!proof) {
    AuthClientHalf* half = halfFor(request.type);
    if (half == nullptr) throw Err(ErrorCode::AUTHENTICATION_FAILED, translate("Authentication type not supported!"));
    auto preparing = half->prepareAuthentication(request.data);
    proof = co_await std::move(preparing);
    // A canceled prompt ends here with nothing sent to the server, so past this block proof is
    // certain to hold a value.
    if (!proof) throw Err(ErrorCode::AUTHENTICATION_FAILED, translate("The request was canceled."));
  }
  CompleteAuthRequestParams params;
  params.email = request.email;
  params.id = request.id;
  params.data = std::move(*proof);
  auto completing = client_.completeAuthRequest(params);
  CompleteAuthRequestResponse response = co_await std::move(completing);
  result.deviceTrusted = response.deviceTrusted;
  result.accountStatus = response.accountStatus;
  result.legacyData = std::move(response.legacyData);
  co_return result;
}

// Start and completion in one go. No proof is passed on, so the user is asked unless the request
// comes back already Verified.
Task<AuthRequestResult> AuthFlows::authenticate(AuthRequestOptions options) {
  auto starting = startAuthRequest(std::move(options));
  StartAuthRequestResponse request = co_await std::move(starting);
  auto completing = completeAuthRequest(std::move(request));
  co_return co_await std::move(completing);
}

}  // namespace qv
