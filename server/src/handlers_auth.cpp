// Authentication requests and their factors (e-mail codes, TOTP), and the account's authenticators.

#include <algorithm>

#include "auth_service.hpp"
#include "change_log.hpp"
#include "dispatcher.hpp"
#include "handlers.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/tools/otp.hpp"

namespace qv::server {
namespace {

/// Finished requests are kept this long (tokens of verified ones stay usable within the lifetime).
constexpr std::size_t kMaxKeptRequests = 20;

// Other types can occur in stored records and requests; methodsFor passes over them and
// startRegisterAuthenticator refuses them.
bool isServerSupported(AuthType type) { return type == AuthType::Email || type == AuthType::Totp; }

/// A code's digest, keyed with the server's secret: the stored digests of six-digit codes cannot be
/// reversed by trying every code without the key. (Digests stored unkeyed by earlier versions match no
/// code: those requests run out with their lifetime and the user asks for a new code.)
std::string codeDigest(const Call& call, const std::string& requestId, std::string_view code) {
  // The request id is part of the text, so the same six digits give a different digest in each
  // request, and a code mailed for one request does not complete another.
  const std::string text = requestId + ":" + std::string(code);
  return bytesToBase64(
      getCryptoProvider().sign(serverSecret(call.services.config), asBytes(text), HMACParams("SHA-256", 256)));
}

// Hashes the given code as codeDigest did when it was sent and compares the two digests in
// constant time. A state without a digest matches nothing. requestId must be the id used for
// sending: the request's own id, or the authenticator's id during registration.
bool codeMatches(const Call& call, const Json& state, const std::string& requestId, std::string_view code) {
  const Json* digest = state.find("codeDigest");
  if (digest == nullptr || !digest->isString()) return false;
  const std::string given = codeDigest(call, requestId, code);
  return constantTimeEqual(asBytes(given), asBytes(digest->asString()));
}

// A missing or non-text code becomes the empty string. The checks then treat it as a wrong code,
// so it also costs a try.
std::string codeFrom(const Json& data) {
  const Json* code = data.find("code");
  return code != nullptr && code->isString() ? code->asString() : std::string();
}

/// Sends a six-digit code to an address; returns what the client half shows ({email, sentAt, subject})
/// and stores the code's digest in `state`.
Json sendEmailCode(Call& call, const std::string& email, const std::string& requestId, Json& state) {
  const std::string code = randomString(6, charSets.num);
  // Only the digest goes into the state; the code itself is in the mail alone. The caller saves
  // the state after this function returns, so if the mailer throws, the caller never reaches its
  // save.
  state["codeDigest"] = codeDigest(call, requestId, code);
  // Whole minutes, rounded down: the default lifetime of 15 minutes gives 15, a lifetime of 90
  // seconds would be announced as 1.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(call.services.config.authRequestLifetime).count();
  Mail mail;
  mail.to = email;
  mail.subject = "Your Quorvane verification code";
  mail.body = "Your verification code is: " + code + "\n\nIt is valid for " + std::to_string(minutes) +
              " minutes. If you did not ask for it, you can ignore this mail.\n\n" + call.services.config.publicUrl + "\n";
  call.services.mailer.send(mail);
  Json data = Json::object();
  data["email"] = email;
  data["sentAt"] = call.now().toISOString();
  data["subject"] = mail.subject;
  return data;
}

/// Checks an authenticator app's code. A code is good once: the time step of the last accepted code is
/// kept in `state` ("lastStep"), and a code of that step or an earlier one is refused. On success the
/// step of the accepted code is stored.
bool totpMatches(Json& state, std::string_view code, const Timestamp& now) {
  // An authenticator without a secret, or an empty code, fails before any step is computed.
  const Json* secret = state.find("secret");
  if (secret == nullptr || !secret->isString() || code.empty()) return false;
  const SecretBytes key = decodeSecret(secret->asString());
  const std::int64_t current = getCounter(now.millis(), 30);
  const Json* last = state.find("lastStep");
  const std::optional<std::int64_t> lastStep =
      last != nullptr && last->isNumber() ? std::optional<std::int64_t>(std::int64_t(last->asNumber())) : std::nullopt;
  // The step before and the one after the current one are accepted too (clocks drift).
  for (std::int64_t step = current - 1; step <= current + 1; ++step) {
    // Steps up to the last accepted one are skipped, which makes a code good only once. With
    // current 100 and lastStep 100, steps 99 and 100 are passed over and only the code of step 101
    // can match. A refused code changes nothing in the state.
    if (step < 0 || (lastStep && step <= *lastStep)) continue;
    // The window is 0 because this loop does the drift handling itself: it has to know exactly
    // which step matched in order to store it.
    if (validateHotp(key, code, double(step), ValidateHotpOptions{.window = 0})) {
      // This changes only the record in memory. The single-use rule holds because the callers save
      // the record after a match.
      state["lastStep"] = double(step);
      return true;
    }
  }
  return false;
}

// Drops requests older than twice the lifetime, 30 minutes with the default of 15, so a request
// verified late in its lifetime is still there for a while afterwards. Of what remains only the
// last 20 stay: from 25 entries the first five go. This relies on new requests being appended at
// the end, as startAuthRequest does.
void pruneRequests(Auth& auth, const Timestamp& now, std::chrono::seconds lifetime) {
  auto& list = auth.authRequests;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const AuthRequest& r) { return r.created.millis() + 2 * millis(lifetime) < now.millis(); }),
             list.end());
  if (list.size() > kMaxKeptRequests) list.erase(list.begin(), list.end() - kMaxKeptRequests);
}

/// A candidate method for an authentication request: a configured one, or the built-in e-mail method.
struct Method {
  const Authenticator* authenticator = nullptr;  // null: e-mail to the record's address
  AuthType type = AuthType::Email;
};

// Lists the usable methods in order of preference, the first being the default. Configured
// authenticators come first, then the built-in e-mail method where the purpose allows it, and for
// logins e-mail is taken out again if another method is there. The result holds pointers into
// auth.authenticators, so that list must not be changed while the methods are in use.
std::vector<Method> methodsFor(const Auth& auth, AuthPurpose purpose) {
  std::vector<const Authenticator*> configured;
  for (const auto& a : auth.authenticators) {
    if (a.status != AuthenticatorStatus::Active || !isServerSupported(a.type)) continue;
    // An authenticator serves only the purposes it was registered for. A test may address any
    // active one, whatever its purposes.
    if (purpose != AuthPurpose::TestAuthenticator &&
        std::find(a.purposes.begin(), a.purposes.end(), purpose) == a.purposes.end())
      continue;
    configured.push_back(&a);
  }
  // The rank is the position in mfaOrder; an authenticator missing there gets the list's size and
  // so sorts behind all listed ones. With mfaOrder B, A and stored authenticators A, C, B the
  // result is B, A, C. The stable sort keeps unlisted ones in their stored order.
  const auto rank = [&](const Authenticator* a) {
    const auto it = std::find(auth.mfaOrder.begin(), auth.mfaOrder.end(), a->id);
    return it == auth.mfaOrder.end() ? auth.mfaOrder.size() : std::size_t(it - auth.mfaOrder.begin());
  };
  std::stable_sort(configured.begin(), configured.end(),
                   [&](const Authenticator* a, const Authenticator* b) { return rank(a) < rank(b); });
  std::vector<Method> methods;
  for (const auto* a : configured) methods.push_back({a, a->type});
  const bool hasEmail = std::any_of(configured.begin(), configured.end(), [](auto* a) { return a->type == AuthType::Email; });
  // AccessKeyStore and TestAuthenticator are left out: they work with a named authenticator, and
  // the built-in method has none.
  const bool emailPurpose = purpose == AuthPurpose::Login || purpose == AuthPurpose::Signup ||
                            purpose == AuthPurpose::Recover || purpose == AuthPurpose::AdminLogin ||
                            purpose == AuthPurpose::ChangeEmail || purpose == AuthPurpose::GetLegacyData;
  if (!hasEmail && emailPurpose) methods.push_back({nullptr, AuthType::Email});
  // A login with any other active method may not fall back to e-mail (configured or built in): the
  // other method replaces it. Recovery and the other purposes keep e-mail.
  if (purpose == AuthPurpose::Login || purpose == AuthPurpose::AdminLogin) {
    // Only authenticators that passed the purpose filter count here. An authenticator app
    // registered just for recovery does not take e-mail away from the login.
    const bool hasOther = std::any_of(configured.begin(), configured.end(), [](auto* a) { return a->type != AuthType::Email; });
    if (hasOther) std::erase_if(methods, [](const Method& m) { return m.type == AuthType::Email; });
  }
  return methods;
}

// Reads an optional enum member. Absent and null both give nullopt, so the caller can apply its
// default, while a value that cannot be decoded is refused under the member's name. The value is
// decoded from a copy because decode takes it by rvalue and the parameters are const.
template <class E>
std::optional<E> enumParam(const Params& p, std::string_view name) {
  const Json* raw = p.raw(name);
  if (raw == nullptr || raw->isNull()) return std::nullopt;
  E value{};
  try {
    Json copy = *raw;
    Codec<E>::decode(std::move(copy), value);
  } catch (const Err&) {
    Params::badMember(name);
  }
  return value;
}

// Picks a method for the address and purpose, adds a new request to the address's record and, for
// e-mail, mails a code. The checks, the mail and the save share one transaction, with the save
// last, so a refusal stores no request. completeAuthRequest continues from the stored request by
// its id.
Json startAuthRequest(Call& call, const Json& input) {
  const Params p(input);
  const std::string email = p.text("email");
  if (normalizeEmail(email).empty()) Params::badMember("email");
  const AuthPurpose purpose = enumParam<AuthPurpose>(p, "purpose").value_or(AuthPurpose::Login);
  const auto type = enumParam<AuthType>(p, "type");
  const std::string authenticatorId = p.optText("authenticatorId");
  const auto index = p.number("authenticatorIndex");
  std::vector<AuthType> supported;
  // Types this server cannot decode are skipped, not refused, so a client may list methods that
  // are unknown here. If nothing is left in the list, it sets no restriction.
  if (const Json* list = p.raw("supportedTypes"); list != nullptr && list->isArray()) {
    for (const Json& t : list->asArray()) {
      AuthType value{};
      try {
        Json copy = t;
        Codec<AuthType>::decode(std::move(copy), value);
        supported.push_back(value);
      } catch (const Err&) {
      }
    }
  }

  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    std::optional<Auth> stored = loadAuth(storage, email);
    // Codes go only to addresses: an active account keeps whatever address it has.
    if ((!stored || stored->accountStatus != AccountStatus::Active) && !isEmailAddress(email))
      fail(ErrorCode::BAD_REQUEST, "\"" + std::string(trim(email)) + "\" is not an email address.");
    std::optional<std::string> boundAccount;
    if (purpose == AuthPurpose::ChangeEmail) {
      // Proves a new address for the account of the session; the address must be free.
      const Account account = call.account();
      // This also refuses the account's own current address, as that belongs to an active account
      // too.
      if (stored && stored->accountStatus == AccountStatus::Active)
        fail(ErrorCode::ACCOUNT_EXISTS, "An account with this email address already exists.");
      // Goes into the request's state as accountId. changeEmail compares it with the account of
      // its own session, so the token cannot be used for a different account.
      boundAccount = account.id;
    } else if (purpose == AuthPurpose::AccessKeyStore || purpose == AuthPurpose::TestAuthenticator) {
      if (!stored || stored->accountStatus != AccountStatus::Active) fail(ErrorCode::NOT_FOUND, "Account not found.");
    } else if (purpose == AuthPurpose::AdminLogin) {
      // Addresses that are no administrator's get the same answer whether or not they have an account.
      if (!isAdminAddress(call.services.config, email) || !stored || stored->accountStatus != AccountStatus::Active)
        fail(ErrorCode::NOT_FOUND, "Account not found.");
    }
    // A recovery starts for any address, as a login does: the code goes to the address, and only its
    // holder learns (from recoverAccount) whether there is an account to recover.
    Auth auth = stored ? std::move(*stored) : Auth(std::string(trim(email)));
    // Runs before the new request is added, so a saved record can hold one request more than
    // kMaxKeptRequests.
    pruneRequests(auth, call.now(), call.services.config.authRequestLifetime);

    // A change of address must prove the new address itself, so it always uses the built-in e-mail
    // method, which mails to the address of this record and not to one stored in an authenticator.
    std::vector<Method> methods =
        purpose == AuthPurpose::ChangeEmail ? std::vector<Method>{{nullptr, AuthType::Email}} : methodsFor(auth, purpose);
    // Each wish of the client narrows the list, and one that was not sent does not. Naming an
    // authenticator id rules out the built-in e-mail method, since it has no authenticator.
    const auto keep = [&](const Method& m) {
      if (type && m.type != *type) return false;
      if (!authenticatorId.empty() && (m.authenticator == nullptr || m.authenticator->id != authenticatorId)) return false;
      if (!supported.empty() && std::find(supported.begin(), supported.end(), m.type) == supported.end()) return false;
      return true;
    };
    std::vector<Method> usable;
    std::copy_if(methods.begin(), methods.end(), std::back_inserter(usable), keep);
    if ((purpose == AuthPurpose::AccessKeyStore || purpose == AuthPurpose::TestAuthenticator) && authenticatorId.empty())
      fail(ErrorCode::BAD_REQUEST, "This purpose needs an authenticator id.");
    // methods without usable means that the client's wishes removed everything. A login that
    // insists on e-mail gets its own explanation, because methodsFor may have replaced e-mail with
    // another method.
    if (usable.empty() && !methods.empty() && type == AuthType::Email &&
        (purpose == AuthPurpose::Login || purpose == AuthPurpose::AdminLogin))
      fail(ErrorCode::NOT_SUPPORTED,
           "This account logs in with its authenticator, not with e-mail. E-mail serves only to recover the account.");
    if (usable.empty()) fail(ErrorCode::NOT_SUPPORTED, "No authentication method is available for this request.");
    // An index past the end starts over at the first method.
    const std::size_t pick = index && *index >= 0 ? std::size_t(*index) % usable.size() : 0;
    const Method method = usable[pick];

    AuthRequest request;
    // Comes first because the digest of a mailed code covers the request's id, and the answer
    // returns both the id and the token.
    request.init();
    request.type = method.type;
    request.device = call.request.device;
    request.purpose = purpose;
    request.created = call.now();
    if (method.authenticator) request.authenticatorId = method.authenticator->id;
    if (boundAccount) request.state["accountId"] = *boundAccount;

    // A trusted device shortens only logins to an active account. Recovery, a change of address
    // and the other purposes ask for proof on every device.
    const bool trusted = (purpose == AuthPurpose::Login || purpose == AuthPurpose::AdminLogin) &&
                         auth.accountStatus == AccountStatus::Active && isTrustedDevice(auth, call.request.device);
    Json data = Json::object();
    if (trusted) {
      // The request is verified from the start: no code is mailed and completeAuthRequest is not
      // needed to reach this status.
      request.status = AuthRequestStatus::Verified;
      request.verified = call.now();
    } else if (method.type == AuthType::Email) {
      // Codes mailed to this address lately (their requests keep the code's digest): a caller may not
      // flood an inbox, or the server's standing with mail providers.
      const std::int64_t since = call.now().millis() - millis(call.services.config.authRequestLifetime);
      // Counts the requests of this record that are younger than the lifetime and carry a code
      // digest, whether or not they were completed. With the defaults, five codes within 15
      // minutes are sent and the sixth request is refused. Requests for an authenticator app or
      // from a trusted device carry no digest and do not count.
      const auto recent = std::count_if(auth.authRequests.begin(), auth.authRequests.end(), [&](const AuthRequest& r) {
        return r.created.millis() > since && r.state.find("codeDigest") != nullptr;
      });
      if (recent >= call.services.config.maxCodesPerAddress)
        fail(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED,
             "Too many verification codes were sent to this address. Please try again later.");
      // A configured e-mail authenticator may hold its own address in its state, and that one is
      // preferred. The built-in method, or an authenticator without a stored address, uses the
      // record's address.
      const std::string to = method.authenticator && method.authenticator->state.find("email") &&
                                     method.authenticator->state.find("email")->isString()
                                 ? method.authenticator->state.find("email")->asString()
                                 : auth.email;
      data = sendEmailCode(call, to, request.id, request.state);
    }

    answer = Json::object();
    answer["id"] = request.id;
    answer["email"] = auth.email;
    // The token is handed out before the code has been checked; requestStatus tells the client
    // whether the request still has to be completed.
    answer["token"] = request.token;
    answer["data"] = data;
    answer["type"] = *Codec<AuthType>::encode(request.type, {});
    answer["purpose"] = *Codec<AuthPurpose>::encode(purpose, {});
    answer["authenticatorId"] = request.authenticatorId;
    answer["requestStatus"] = *Codec<AuthRequestStatus>::encode(request.status, {});
    answer["accountStatus"] = *Codec<AccountStatus>::encode(auth.accountStatus, {});
    // True only if trust was applied here. A trusted device that asks for a recovery sees false,
    // whereas completeAuthRequest reports the device's trust whatever the purpose.
    answer["deviceTrusted"] = trusted;
    answer["kind"] = "startauthrequestresponse";
    answer["version"] = "4.0.0";
    // The request is moved into the record, so everything the answer needs from it has to be read
    // before this line.
    auth.authRequests.push_back(std::move(request));
    saveAuth(storage, auth);
  });
  return answer;
}

// Checks the code for a request begun by startAuthRequest and marks it verified. An unknown
// address and an unknown request id get the same answer. Refusals that change nothing are thrown
// inside the transaction, while a wrong code leaves it normally through refusal.
Json completeAuthRequest(Call& call, const Json& input) {
  const Params p(input);
  const std::string email = p.text("email");
  const std::string id = p.text("id");
  const Json* dataRaw = p.raw("data");
  const Json data = dataRaw != nullptr && dataRaw->isObject() ? *dataRaw : Json::object();
  Storage& storage = call.services.storage;
  const auto& config = call.services.config;

  std::optional<Err> refusal;
  Json answer;
  storage.transaction([&] {
    std::optional<Auth> auth = loadAuth(storage, email);
    if (!auth) fail(ErrorCode::NOT_FOUND, "Authentication request not found.");
    auto it = std::find_if(auth->authRequests.begin(), auth->authRequests.end(),
                           [&](const AuthRequest& r) { return r.id == id; });
    if (it == auth->authRequests.end()) fail(ErrorCode::NOT_FOUND, "Authentication request not found.");
    AuthRequest& request = *it;
    if (request.status == AuthRequestStatus::Canceled) fail(ErrorCode::AUTHENTICATION_FAILED, "The request is no longer valid.");
    // A request that is already verified, for example one from a trusted device, skips the code
    // check and simply gets the answer.
    if (request.status == AuthRequestStatus::Started) {
      if (request.created.millis() + millis(config.authRequestLifetime) < call.now().millis())
        fail(ErrorCode::AUTHENTICATION_FAILED, "The request has expired. Please start over.");
      // Tested before the code is looked at, so once the tries are used up even the right code is
      // refused.
      if (request.tries >= config.maxAuthTries)
        fail(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED, "Too many failed attempts. Please start over.");
      bool ok = false;
      if (request.type == AuthType::Email) {
        ok = codeMatches(call, request.state, request.id, codeFrom(data));
      } else if (request.type == AuthType::Totp) {
        // The authenticator is looked up afresh, as it may have been deleted since the request
        // started. A missing or inactive one counts as a wrong code.
        const auto a = std::find_if(auth->authenticators.begin(), auth->authenticators.end(),
                                    [&](const Authenticator& x) { return x.id == request.authenticatorId; });
        ok = a != auth->authenticators.end() && a->status == AuthenticatorStatus::Active &&
             totpMatches(a->state, codeFrom(data), call.now());
        // A refused code leaves the stored step alone (the record is saved for the try count).
      }
      if (!ok) {
        // With the default of five tries, wrong codes one to four answer AUTHENTICATION_FAILED and
        // the fifth already answers AUTHENTICATION_TRIES_EXCEEDED.
        ++request.tries;
        // The failed try is counted even though the call fails: stored here, refused after the commit.
        refusal = request.tries >= config.maxAuthTries
                      ? Err(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED, "Too many failed attempts. Please start over.")
                      : Err(ErrorCode::AUTHENTICATION_FAILED, "The code is not correct.");
        saveAuth(storage, *auth);
        return;
      }
      request.status = AuthRequestStatus::Verified;
      request.verified = call.now();
      for (auto& a : auth->authenticators)
        if (a.id == request.authenticatorId) a.lastUsed = call.now();
    }
    answer = Json::object();
    answer["accountStatus"] = *Codec<AccountStatus>::encode(auth->accountStatus, {});
    answer["deviceTrusted"] = isTrustedDevice(*auth, call.request.device);
    answer["kind"] = "completeauthrequestresponse";
    answer["version"] = "4.0.0";
    // Saves the verified status together with the time step that totpMatches stored in the
    // authenticator. Without this save the same app code could be used again.
    saveAuth(storage, *auth);
  });
  if (refusal) throw *refusal;
  return answer;
}

// The pointer leads into auth.authenticators and is valid only until that list is changed. It is
// null if no entry has the id.
Authenticator* findAuthenticator(Auth& auth, std::string_view id) {
  for (auto& a : auth.authenticators)
    if (a.id == id) return &a;
  return nullptr;
}

// Adds an authenticator in the state Registering to the account's record and returns what the user
// needs to prove it: the secret for an authenticator app, or details of the mailed code.
// completeRegisterAuthenticator then activates it.
Json startRegisterAuthenticator(Call& call, const Json& input) {
  const Params p(input);
  const AuthType type = enumParam<AuthType>(p, "type").value_or(AuthType::Email);
  if (!isServerSupported(type)) fail(ErrorCode::NOT_SUPPORTED, "Authentication type not supported!");
  std::vector<AuthPurpose> purposes = {AuthPurpose::Signup, AuthPurpose::Login, AuthPurpose::Recover};
  if (const Json* list = p.raw("purposes"); list != nullptr && list->isArray()) {
    // A list that was sent replaces the default purposes completely. An empty one leaves the
    // authenticator with no purpose, and methodsFor then offers it only for a test. Unlike
    // supportedTypes in startAuthRequest, an unknown entry refuses the call, because the list is
    // stored.
    purposes.clear();
    for (const Json& item : list->asArray()) {
      AuthPurpose value{};
      Json copy = item;
      try {
        Codec<AuthPurpose>::decode(std::move(copy), value);
      } catch (const Err&) {
        Params::badMember("purposes");
      }
      purposes.push_back(value);
    }
  }
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    const Account account = call.account();
    Auth auth = authForAccount(storage, account);
    Authenticator a;
    a.init();
    a.type = type;
    a.purposes = purposes;
    a.created = call.now();
    // methodsFor takes only active authenticators, so this one cannot be used for a login, nor
    // replace e-mail there, before its code has been confirmed.
    a.status = AuthenticatorStatus::Registering;
    if (const Json* device = p.raw("device"); device != nullptr && device->isObject())
      a.device = Params::readRecord<DeviceInfo>(*device, "device");
    Json data = Json::object();
    if (type == AuthType::Totp) {
      const std::string secret = generateSecret();
      // The secret is kept in the state for checking later codes and also goes into the answer, so
      // that the user can enter it in the app.
      a.state["secret"] = secret;
      a.description = "Authenticator App";
      data["secret"] = secret;
    } else {
      // startAuthRequest later mails its codes to this stored address.
      a.state["email"] = auth.email;
      a.description = "Email (" + auth.email + ")";
      // No authentication request exists during registration, so the authenticator's own id takes
      // the place of the request id in the digest. completeRegisterAuthenticator has to check with
      // the same id.
      data = sendEmailCode(call, auth.email, a.id, a.state);
    }
    answer = Json::object();
    answer["id"] = a.id;
    answer["type"] = *Codec<AuthType>::encode(type, {});
    answer["data"] = data;
    answer["kind"] = "startregisterauthenticatorresponse";
    answer["version"] = "4.0.0";
    auth.authenticators.push_back(std::move(a));
    saveAuth(storage, auth);
  });
  return answer;
}

// Activates an authenticator once its first code is right. The pointer a leads into auth, so
// changes made through it are stored by the one save at the end, for a right and a wrong code
// alike.
Json completeRegisterAuthenticator(Call& call, const Json& input) {
  const Params p(input);
  const std::string id = p.text("id");
  const Json* dataRaw = p.raw("data");
  const Json data = dataRaw != nullptr && dataRaw->isObject() ? *dataRaw : Json::object();
  Storage& storage = call.services.storage;
  // Thrown only after the transaction: an exception inside it would skip the save, and the failed
  // try would not be counted.
  std::optional<Err> refusal;
  storage.transaction([&] {
    const Account account = call.account();
    Auth auth = authForAccount(storage, account);
    Authenticator* a = findAuthenticator(auth, id);
    if (a == nullptr) fail(ErrorCode::NOT_FOUND, "Authenticator not found.");
    if (a->status != AuthenticatorStatus::Registering) fail(ErrorCode::BAD_REQUEST, "The method is already registered.");
    // The tries are kept in the authenticator's state, as there is no request to hold them. A
    // missing count means zero.
    const Json* tries = a->state.find("tries");
    const int count = tries != nullptr && tries->isNumber() ? int(tries->asNumber()) : 0;
    if (count >= call.services.config.maxAuthTries)
      fail(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED, "Too many failed attempts. Please start over.");
    const std::string code = codeFrom(data);
    // For an app, a match also stores the time step, so the code that completed the registration
    // cannot be used for a login afterwards.
    const bool ok = a->type == AuthType::Totp ? totpMatches(a->state, code, call.now()) : codeMatches(call, a->state, a->id, code);
    if (!ok) {
      // The limit is tested at the start of the next call. With five tries allowed, the fifth
      // wrong code still answers AUTHENTICATION_FAILED and the sixth call answers
      // AUTHENTICATION_TRIES_EXCEEDED.
      a->state["tries"] = count + 1;
      refusal = Err(ErrorCode::AUTHENTICATION_FAILED, "The code is not correct.");
    } else {
      a->status = AuthenticatorStatus::Active;
      // The digest and the try count served only the registration. Later e-mail codes keep their
      // digest in their own request. The secret, the address and the last time step stay.
      a->state.asObject().erase("codeDigest");
      a->state.asObject().erase("tries");
      // A new authenticator goes to the end of the order, so methods listed earlier remain
      // preferred.
      if (std::find(auth.mfaOrder.begin(), auth.mfaOrder.end(), a->id) == auth.mfaOrder.end()) auth.mfaOrder.push_back(a->id);
    }
    saveAuth(storage, auth);
  });
  if (refusal) throw *refusal;
  Json answer = Json::object();
  answer["id"] = id;
  answer["data"] = Json::object();
  answer["kind"] = "completeregistermfauthenticatorresponse";
  answer["version"] = "4.0.0";
  return answer;
}

// Comparing the list's size before and after the removal shows whether the id existed. Once the
// last active non-e-mail method for logins is gone, methodsFor offers e-mail for them again.
Json deleteAuthenticator(Call& call, const Json& input) {
  const std::string id = idParam(input);
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    Auth auth = authForAccount(storage, account);
    const auto before = auth.authenticators.size();
    std::erase_if(auth.authenticators, [&](const Authenticator& a) { return a.id == id; });
    if (auth.authenticators.size() == before) fail(ErrorCode::NOT_FOUND, "Authenticator not found.");
    // The id leaves the order list too, so that no entry without an authenticator remains there.
    std::erase(auth.mfaOrder, id);
    saveAuth(storage, auth);
  });
  return nullptr;
}

}  // namespace

// The first two run without a session because they come before a login. The other three change the
// authenticators of the session's account and therefore require one.
void registerAuthHandlers(Dispatcher& dispatcher) {
  dispatcher.add("startAuthRequest", false, startAuthRequest);
  dispatcher.add("completeAuthRequest", false, completeAuthRequest);
  dispatcher.add("startRegisterAuthenticator", true, startRegisterAuthenticator);
  dispatcher.add("completeRegisterAuthenticator", true, completeRegisterAuthenticator);
  dispatcher.add("deleteAuthenticator", true, deleteAuthenticator);
}

}  // namespace qv::server
