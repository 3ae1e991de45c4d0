/*
 * Gives an operation handler its view of one request: who asks, at what time and with which
 * parameters. Call holds the session and fetches its account from storage on demand; that lookup
 * also fills logAccount, which logContext copies into log entries, so an entry names the account
 * only if the lookup ran first. Params checks member types as a handler reads them and turns a
 * mismatch into BAD_REQUEST. The free functions at the end normalize and check e-mail addresses,
 * and requireAdmin relies on that normal form.
 */
#include "call.hpp"

#include <algorithm>
#include <cctype>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/migrations.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::server {

// The clock is read once, so now() gives the same instant throughout the call. Services and
// request are held by reference and must outlive it.
Call::Call(Services& services, const Request& request, std::optional<Session> session, std::string id)
    : services(services), request(request), session(std::move(session)), id(std::move(id)), now_(services.clock()) {}

const Session& Call::requireSession() const {
  if (!session) fail(ErrorCode::INVALID_SESSION, "This operation needs a session.");
  return *session;
}

Account Call::account() {
  const Session& s = requireSession();
  auto stored = loadRecord<Account>(services.storage, "account", s.account);
  if (!stored) fail(ErrorCode::INVALID_SESSION, "The session's account no longer exists.");
  // These fields are copied before the return moves the record out.
  logAccount = LogAccount{stored->email, stored->id, stored->name};
  return std::move(*stored);
}

Json Call::accountRaw() {
  const Session& s = requireSession();
  auto text = services.storage.get("account", s.account);
  if (!text) fail(ErrorCode::INVALID_SESSION, "The session's account no longer exists.");
  Json raw = unmarshal(*text);
  // Only what this server wrote in the current form passes unread; anything else goes through the record.
  const std::string* version = raw.isObject() ? textMember(raw, "version") : nullptr;
  const std::string* email = version != nullptr ? textMember(raw, "email") : nullptr;
  const std::string* id = version != nullptr ? textMember(raw, "id") : nullptr;
  const std::string* name = version != nullptr ? textMember(raw, "name") : nullptr;
  // A record of another version, or one lacking these texts, is loaded again through account(),
  // which also sets logAccount.
  if (version == nullptr || *version != LATEST_VERSION || email == nullptr || id == nullptr || name == nullptr)
    return account().toRaw();
  logAccount = LogAccount{*email, *id, *name};
  return raw;
}

void Call::requireAdmin() {
  const Session& s = requireSession();
  if (!s.asAdmin) fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "This operation needs an administrator session.");
  const Account acc = account();
  const std::string email = normalizeEmail(acc.email);
  const auto& admins = services.config.admins;
  // The configured list is consulted on each call, so the session's asAdmin flag alone is not
  // enough. Both sides are normalized, so differences in case or outer spaces do not matter.
  if (std::none_of(admins.begin(), admins.end(), [&](const std::string& a) { return normalizeEmail(a) == email; }))
    fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "This operation needs an administrator session.");
}

LogContext Call::logContext() const {
  LogContext context;
  context.id = id;
  context.account = logAccount;
  context.device = request.device;
  if (session) context.sessionId = session->id;
  return context;
}

Params::Params(const Json& input)
    : object_([&]() -> const JsonObject& {
        // The check runs inside the initializer because object_ is a reference and must be bound
        // there. It points into input, which has to outlive the Params.
        if (!input.isObject()) fail(ErrorCode::BAD_REQUEST, "The operation expects a parameter record.");
        return input.asObject();
      }()) {}

void Params::badMember(std::string_view name) {
  fail(ErrorCode::BAD_REQUEST, "Missing or invalid parameter: " + std::string(name));
}

const Json* Params::raw(std::string_view name) const { return object_.find(name); }

std::string Params::text(std::string_view name) const {
  const Json* v = raw(name);
  if (v == nullptr || !v->isString()) badMember(name);
  return v->asString();
}

// Absent, null and "" all give an empty text; a handler that must tell them apart needs raw().
std::string Params::optText(std::string_view name) const {
  const Json* v = raw(name);
  if (v == nullptr || v->isNull()) return {};
  if (!v->isString()) badMember(name);
  return v->asString();
}

bool Params::boolean(std::string_view name, bool fallback) const {
  const Json* v = raw(name);
  if (v == nullptr || v->isNull()) return fallback;
  if (!v->isBool()) badMember(name);
  return v->asBool();
}

std::optional<Bytes> Params::bytes(std::string_view name) const {
  const Json* v = raw(name);
  if (v == nullptr || v->isNull()) return std::nullopt;
  if (!v->isString()) badMember(name);
  return base64ToBytes(v->asString());
}

std::optional<double> Params::number(std::string_view name) const {
  const Json* v = raw(name);
  if (v == nullptr || v->isNull()) return std::nullopt;
  if (!v->isNumber()) badMember(name);
  return v->asNumber();
}

// The pointer leads into raw and is valid only while that value lives unchanged.
const std::string* textMember(const Json& raw, std::string_view name) {
  const Json* v = raw.find(name);
  return v != nullptr && v->isString() ? &v->asString() : nullptr;
}

std::string idParam(const Json& input) {
  if (!input.isString() || input.asString().empty()) fail(ErrorCode::BAD_REQUEST, "The operation expects an id.");
  return input.asString();
}

std::string normalizeEmail(std::string_view email) { return toLowerCase(trim(email)); }

bool isEmailAddress(std::string_view email) {
  email = trim(email);
  const auto at = email.rfind('@');
  // The index of "@" is also the length of the local part, so 0 means empty and 65 is too long.
  // Lengths count bytes, not characters.
  if (email.size() > 254 || at == std::string_view::npos || at == 0 || at > 64) return false;
  for (const char c : email.substr(0, at)) {
    const auto byte = static_cast<unsigned char>(c);
    // Splitting at the last "@" leaves any earlier one in the local part, where it is refused
    // here.
    if (byte <= 0x20 || byte == 0x7f || c == '@') return false;
  }
  const std::string_view domain = email.substr(at + 1);
  std::size_t labels = 0;
  std::size_t start = 0;
  // With <=, a trailing dot still yields a last, empty label: "b." has size 2, start becomes 2,
  // and the empty label is refused.
  while (start <= domain.size()) {
    const auto dot = domain.find('.', start);
    const std::string_view label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80 && !std::isalnum(byte) && c != '-') return false;
    }
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2;
}

}  // namespace qv::server
