/*
 * Describes how the authentication records are written and read as JSON, and fills in what a new
 * record needs: a fresh id, a creation time and, for a request, a random token. An Auth read from
 * older data has its account member renamed before the shared reader sees it. Auth also derives
 * the key that belongs to a password, and on first use this changes its stored key parameters.
 */
#include "quorvane/protocol/auth.hpp"

#include <utility>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/crypto_async.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"

namespace qv {

FieldTable AuthenticatorInfo::makeFields() {
  return Fields<AuthenticatorInfo>()
      .add("created", &AuthenticatorInfo::created)
      .add("id", &AuthenticatorInfo::id)
      .add("description", &AuthenticatorInfo::description)
      .add("type", &AuthenticatorInfo::type)
      .add("purposes", &AuthenticatorInfo::purposes)
      .add("status", &AuthenticatorInfo::status)
      .add("lastUsed", &AuthenticatorInfo::lastUsed)
      .add("device", &AuthenticatorInfo::device)
      .build();
}

// Builds on the AuthenticatorInfo table, so a field added there is written here too. Only state is
// added.
FieldTable Authenticator::makeFields() {
  return Fields<Authenticator>().extend(AuthenticatorInfo::makeFields()).add("state", &Authenticator::state).build();
}

void Authenticator::init() {
  id = uuid();
  created = Timestamp::now();
}

// Copies field by field and leaves state out, so whoever receives the result does not see it. A
// new AuthenticatorInfo field has to be copied here as well, or it keeps its default value.
AuthenticatorInfo Authenticator::info() const {
  AuthenticatorInfo out;
  out.created = created;
  out.id = id;
  out.description = description;
  out.type = type;
  out.purposes = purposes;
  out.status = status;
  out.lastUsed = lastUsed;
  out.device = device;
  return out;
}

FieldTable AuthRequest::makeFields() {
  return Fields<AuthRequest>()
      .add("id", &AuthRequest::id)
      .add("type", &AuthRequest::type)
      .add("device", &AuthRequest::device)
      .add("authenticatorId", &AuthRequest::authenticatorId)
      .add("purpose", &AuthRequest::purpose)
      .add("token", &AuthRequest::token)
      .add("state", &AuthRequest::state)
      .add("tries", &AuthRequest::tries)
      .add("status", &AuthRequest::status)
      .add("created", &AuthRequest::created)
      .add("verified", &AuthRequest::verified)
      .build();
}

void AuthRequest::init() {
  id = uuid();
  token = bytesToBase64(getCryptoProvider().randomBytes(16), true);
  created = Timestamp::now();
}

FieldTable Auth::makeFields() {
  return Fields<Auth>()
      .add("email", &Auth::email)
      .add("id", &Auth::id)
      .add("created", &Auth::created)
      .add("account", &Auth::account)
      .add("accountStatus", &Auth::accountStatus)
      .add("keyParams", &Auth::keyParams)
      .add("trustedDevices", &Auth::trustedDevices)
      .add("authenticators", &Auth::authenticators)
      .add("authRequests", &Auth::authRequests)
      .add("keyStoreEntries", &Auth::keyStoreEntries)
      .add("sessions", &Auth::sessions)
      .add("srpSessions", &Auth::srpSessions)
      .add("mfaOrder", &Auth::mfaOrder)
      .add("invites", &Auth::invites)
      .add("disableMFA", &Auth::disableMFA)
      .add("metaData", &Auth::metaData)
      .add("verifier", &Auth::verifier)
      .add("legacyData", &Auth::legacyData)
      .build();
}

void Auth::_fromRaw(Json&& raw) {
  // The account id was once written as `accountId`.
  if (raw.isObject() && raw.find("account") == nullptr) {
    // With {"accountId": "a1"} the reader below gets {"account": "a1"}. When account is already
    // there, this step is skipped and accountId stays as it is.
    if (Json* older = raw.find("accountId")) {
      // The value is moved out before the erase, because erasing the member leaves the pointer
      // dangling.
      Json value = std::move(*older);
      raw.asObject().erase("accountId");
      raw.asObject().set("account", std::move(value));
    }
  }
  Serializable::_fromRaw(std::move(raw));
}

namespace {

// Takes the password by value so that the coroutine frame owns the bytes for as long as the view
// into them is in use.
Task<SecretBytes> deriveAuthKey(SecretBytes password, PBKDF2Params params) {
  co_return co_await deriveKeyAsync(getCryptoProvider(), password.view(), std::move(params));
}

}  // namespace

Task<SecretBytes> Auth::getAuthKey(std::string_view password) {
  // The salt is drawn and the password copied now, not when the task first runs.
  if (keyParams.salt.empty()) keyParams.salt = getCryptoProvider().randomBytes(16);
  // A salt drawn above stays in keyParams. It has to be kept with the record, since the same
  // password with another salt gives a different key.
  return deriveAuthKey(SecretBytes(asBytes(password)), keyParams);
}

}  // namespace qv
