/*
 * Signs requests and responses with a session's key and checks such signatures. Both directions
 * build the same text from session id, signing time and value, then run it through HMAC with one
 * set of parameters. Signing takes its time from a process-wide table guarded by a mutex; checking
 * uses the time that came with the signature.
 */
#include "quorvane/protocol/session.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/model/plain_record.hpp"

namespace qv {
namespace {

// Shared by sign and check, which must agree on hash and key size or no signature would match.
// Built once, on first use.
const HMACParams& signingParams() {
  static const HMACParams params("SHA-256", 256);
  return params;
}

// Signing without a key is an error and throws, whereas check treats the same case as a failed
// verification. The reference points into the session and lasts no longer than it.
const SecretBytes& sessionKey(const Session& session) {
  if (!session.key || session.key->empty()) throw Failure("The session has no key.");
  return *session.key;
}

// Signing times strictly increase per session, so that two calls with the same parameters signed in
// the same millisecond still differ: the server refuses a signature it has already seen.
Timestamp nextSigningTime(const std::string& sessionId) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::int64_t> last;
  const std::int64_t now = Timestamp::now().millis();
  std::lock_guard lock(mutex);
  std::int64_t& previous = last[sessionId];
  // With 1000 as the last time, a call at 1000 gets 1001, one at 1005 gets 1005, and one after the
  // clock was set back to 900 still gets 1001.
  previous = std::max(now, previous + 1);
  return Timestamp(previous);
}

// Signs a value: its canonical JSON (a Json value), or that text already written (a string_view).
template <class Value>
RequestAuthentication sign(const Session& session, const Value& value) {
  RequestAuthentication auth;
  auth.session = session.id;
  auth.time = nextSigningTime(session.id);
  // The time in the text must be the very one stored in auth, since the other side rebuilds the
  // text from it.
  const std::string text = signedText(session.id, auth.time, value);
  auth.signature = getCryptoProvider().sign(sessionKey(session), asBytes(text), signingParams());
  return auth;
}

bool check(const Session& session, const std::optional<RequestAuthentication>& auth, const Json& value) {
  // Anything that rules out a comparison gives false instead of throwing: no signature, no key, or
  // an unreadable time.
  if (!auth || !session.key || session.key->empty() || !auth->time.valid()) return false;
  // Uses this session's own id, so a signature made under another id does not match.
  const std::string text = signedText(session.id, auth->time, value);
  return getCryptoProvider().verify(*session.key, auth->signature, asBytes(text), signingParams());
}

}  // namespace

std::optional<Json> Codec<SessionLocation>::encode(const SessionLocation& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "city", v.city);
  detail::writeMember(out, "country", v.country);
  return Json(std::move(out));
}

void Codec<SessionLocation>::decode(Json&& raw, SessionLocation& out) {
  JsonObject& object = detail::plainObject(raw);
  out = SessionLocation{};
  detail::readMember(object, "city", out.city);
  detail::readMember(object, "country", out.country);
}

FieldTable SessionInfo::makeFields() {
  return Fields<SessionInfo>()
      .add("id", &SessionInfo::id)
      .add("account", &SessionInfo::account)
      .add("created", &SessionInfo::created)
      .add("updated", &SessionInfo::updated)
      .add("lastUsed", &SessionInfo::lastUsed)
      .add("lastLocation", &SessionInfo::lastLocation)
      .add("asAdmin", &SessionInfo::asAdmin)
      .add("expires", &SessionInfo::expires)
      .add("device", &SessionInfo::device)
      .build();
}

// Unlike SessionInfo, this table includes the key, so a written Session carries it.
FieldTable Session::makeFields() {
  return Fields<Session>()
      .add("id", &Session::id)
      .add("account", &Session::account)
      .add("created", &Session::created)
      .add("updated", &Session::updated)
      .add("lastUsed", &Session::lastUsed)
      .add("asAdmin", &Session::asAdmin)
      .add("lastLocation", &Session::lastLocation)
      .add("expires", &Session::expires)
      .add("key", &Session::key)
      .add("device", &Session::device)
      .build();
}

// The signature covers params as they are now; changing them afterwards makes it fail.
void Session::authenticate(Request& request) const { request.auth = sign(*this, request.params); }

void Session::authenticate(Response& response) const { response.auth = sign(*this, response.result); }

// Takes the result as text already written. It must be the canonical form, because verify rebuilds
// the text from the parsed result.
RequestAuthentication Session::signResult(std::string_view canonicalResult) const {
  return sign(*this, canonicalResult);
}

bool Session::verify(const Response& response) const { return check(*this, response.auth, response.result); }

bool Session::verify(const Request& request) const { return check(*this, request.auth, request.params); }

// Leaves out the key, so the copy can describe the session but cannot sign for it.
SessionInfo Session::info() const {
  SessionInfo out;
  out.id = id;
  out.account = account;
  out.created = created;
  out.updated = updated;
  out.lastUsed = lastUsed;
  out.lastLocation = lastLocation;
  out.asAdmin = asAdmin;
  out.expires = expires;
  out.device = device;
  return out;
}

}  // namespace qv
