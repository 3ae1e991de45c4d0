// The SRP login, sessions, the authentication overview, trusted devices and key store entries.

#include <algorithm>

#include "auth_service.hpp"
#include "change_log.hpp"
#include "dispatcher.hpp"
#include "handlers.hpp"
#include "quorvane/containers/key_store.hpp"
#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"

namespace qv::server {
namespace {

// Full key store entries are stored under this kind, while the account's Auth record lists only
// what info() returns. Create and delete have to change both places together. A different value
// would leave stored entries unreachable.
constexpr std::string_view kKeyStoreKind = "keystore";
/// How long a login flow (its srpId and B) can be completed.
constexpr std::int64_t kSrpFlowMillis = 60LL * 60 * 1000;
// Bounds the open flows in one Auth record. When ten are open, starting another drops the one at
// the front, which is the oldest because new flows are appended.
constexpr std::size_t kMaxSrpFlows = 10;

bool isAdminEmail(const Call& call, std::string_view email) { return isAdminAddress(call.services.config, email); }

/// Failed password proofs of the account within the window (stored in the record's server data).
std::vector<double> recentFailures(const Call& call, const Auth& auth) {
  // Missing or malformed server data counts as no failures, and entries that are not numbers are
  // skipped. With a window of 60000 ms and a current time of 100000, a failure at 40000 still
  // counts and one at 39999 does not.
  std::vector<double> out;
  if (!auth.metaData) return out;
  const Json* list = auth.metaData->find("loginFailures");
  if (list == nullptr || !list->isArray()) return out;
  const double since = double(call.now().millis() - millis(call.services.config.loginFailureWindow));
  for (const Json& t : list->asArray())
    if (t.isNumber() && t.asNumber() >= since) out.push_back(t.asNumber());
  return out;
}

// Replaces only the list of failures and keeps the other server data, such as the firstLogin
// permission. As the caller passes what recentFailures returned plus the new failure, times
// outside the window disappear with each write and the list does not grow without end.
void setFailures(Auth& auth, const std::vector<double>& failures) {
  Json meta = auth.metaData.value_or(Json::object());
  Json list = Json::array();
  for (double t : failures) list.push_back(t);
  meta["loginFailures"] = std::move(list);
  auth.metaData = std::move(meta);
}

/// Takes the one-time permission of the device that just signed up; true when it applied.
bool useFirstLogin(const Call& call, Auth& auth) {
  if (!auth.metaData) return false;
  Json* grant = auth.metaData->find("firstLogin");
  if (grant == nullptr || !grant->isObject()) return false;
  const Json* device = grant->find("deviceId");
  const Json* expires = grant->find("expires");
  const bool ok = device && device->isString() && device->asString() == call.request.device.id && expires &&
                  expires->isNumber() && expires->asNumber() >= double(call.now().millis());
  // The permission is removed from the record in memory only. It is used up for good once the
  // caller saves the record, which startCreateSession does both when it answers and when it
  // refuses for too many failures.
  if (ok) auth.metaData->asObject().erase("firstLogin");
  return ok;
}

// First half of the login: decides whether the caller may try a password at all, then opens an SRP
// flow and returns B and the key parameters the client needs to compute its proof. The flow is
// kept in the Auth record, where completeCreateSession finds it by srpId.
Json startCreateSession(Call& call, const Json& input) {
  const Params p(input);
  const std::string email = p.text("email");
  const std::string token = p.optText("authToken");
  const bool asAdmin = p.boolean("asAdmin");
  Storage& storage = call.services.storage;
  Json answer;
  // Holds an error that must not undo what was saved. It is thrown after the transaction has
  // ended, whereas fail() inside the transaction leaves it before the record is saved.
  std::optional<Err> refusal;
  storage.transaction([&] {
    // Whoever has not proven the address gets the same answers for addresses with and without an
    // account: the administrator check goes by the address alone, and a login without a token is refused
    // as it would be for an account on an untrusted device.
    if (asAdmin && !isAdminEmail(call, email))
      fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "This account is not an administrator.");
    std::optional<Auth> auth = loadAuth(storage, email);
    // A login needs an active record with both a verifier and an account. If one of them is
    // missing, there is nothing to start a flow with.
    if (!auth || auth->accountStatus != AccountStatus::Active || !auth->verifier || !auth->account) {
      if (!auth || token.empty() || asAdmin)
        fail(ErrorCode::AUTHENTICATION_REQUIRED, "A verified authentication token is required.");
      // A token proves the address: its holder may learn that it has no account.
      consumeToken(call, *auth, token, {AuthPurpose::Login});
      fail(ErrorCode::NOT_FOUND, "There is no account with this email address.");
    }
    // An administrator login goes by a token issued for that purpose; a trusted device or the
    // first login permission does not replace it. For other logins a token that was sent is
    // checked even on a trusted device. The first login permission comes last, so a trusted device
    // does not use it up.
    if (asAdmin) {
      consumeToken(call, *auth, token, {AuthPurpose::AdminLogin});
    } else if (!token.empty()) {
      consumeToken(call, *auth, token, {AuthPurpose::Login});
    } else if (!isTrustedDevice(*auth, call.request.device) && !useFirstLogin(call, *auth)) {
      fail(ErrorCode::AUTHENTICATION_REQUIRED, "A verified authentication token is required.");
    }
    // Counts failures of the whole account, not of one flow, so opening new flows gives no extra
    // tries. With a maximum of 5, the fifth failure within the window blocks further starts until
    // enough of them have aged out.
    if (int(recentFailures(call, *auth).size()) >= call.services.config.maxLoginFailuresPerAccount) {
      refusal = Err(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED, "Too many failed login attempts. Please try again later.");
      saveAuth(storage, *auth);  // the token stays used
      return;
    }
    SRPSession state;
    state.id = uuid();
    state.created = call.now();
    state.asAdmin = asAdmin;
    srp::Server server(state);
    server.initialize(*auth->verifier);
    // Expired flows go first, so that a live one is pushed out only when ten live ones remain. A
    // flow started at 0 is still kept at 3600000 ms and dropped one millisecond later.
    std::erase_if(auth->srpSessions,
                  [&](const SRPSession& s) { return s.created.millis() + kSrpFlowMillis < call.now().millis(); });
    if (auth->srpSessions.size() >= kMaxSrpFlows) auth->srpSessions.erase(auth->srpSessions.begin());
    // Stores the server's state after initialize, not the blank one made above, because
    // completeCreateSession rebuilds the srp::Server from it and must arrive at the same B the
    // client was given.
    auth->srpSessions.push_back(server.state());

    answer = Json::object();
    answer["accountId"] = *auth->account;
    answer["srpId"] = state.id;
    answer["keyParams"] = auth->keyParams.toRaw();
    answer["B"] = bytesToBase64(*server.B());
    answer["kind"] = "startcreatesessionresponse";
    answer["version"] = "4.0.0";
    saveAuth(storage, *auth);
  });
  if (refusal) throw *refusal;
  return answer;
}

// Second half of the login: checks the client's proof M against the stored flow and, if it
// matches, creates the session with the shared key K. A wrong proof is counted twice, on the flow
// and on the account, and either count can end the login.
Json completeCreateSession(Call& call, const Json& input) {
  const Params p(input);
  const std::string srpId = p.text("srpId");
  const std::string accountId = p.text("accountId");
  const bool addTrustedDevice = p.boolean("addTrustedDevice");
  const auto A = p.bytes("A");
  const auto M = p.bytes("M");
  if (!A || A->empty()) Params::badMember("A");
  if (!M || M->empty()) Params::badMember("M");
  Storage& storage = call.services.storage;
  const auto& config = call.services.config;

  Json answer;
  // As in startCreateSession, a wrong proof is reported only after the transaction, because the
  // raised counts have to stay stored. Throwing inside would lose them and allow unlimited
  // guesses.
  std::optional<Err> refusal;
  storage.transaction([&] {
    auto account = loadRecord<Account>(storage, "account", accountId);
    if (!account) fail(ErrorCode::INVALID_CREDENTIALS, "Invalid credentials.");
    Auth auth = authForAccount(storage, *account);
    // Flows that ended by age are dropped with their secrets whenever the record is written.
    const auto expired = [&](const SRPSession& s) { return s.created.millis() + kSrpFlowMillis < call.now().millis(); };
    auto flow = std::find_if(auth.srpSessions.begin(), auth.srpSessions.end(),
                             [&](const SRPSession& s) { return s.id == srpId; });
    if (flow == auth.srpSessions.end() || expired(*flow))
      fail(ErrorCode::AUTHENTICATION_REQUIRED, "The login has expired. Please start over.");
    std::vector<double> failures = recentFailures(call, auth);
    // Must come before the proof is checked: at the limit even a correct password is refused, and
    // a flow whose secret was reset below never reaches the srp::Server. With 3 tries per flow,
    // the third wrong proof sets the count to 3 and a fourth call stops here.
    if (flow->failedAttempts >= config.maxLoginTriesPerFlow || int(failures.size()) >= config.maxLoginFailuresPerAccount)
      fail(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED, "Too many failed login attempts. Please try again later.");

    srp::Server server(*flow);
    // M1 and K depend on the client's A, so it has to be set before either is read.
    server.setA(*A);
    // The comparison takes constant time, so the duration of the call does not tell how much of a
    // guessed proof was right.
    if (!constantTimeEqual(*server.M1(), *M)) {
      ++flow->failedAttempts;
      // A flow out of tries has ended: its secret goes, the count stays to refuse further proofs.
      if (flow->failedAttempts >= config.maxLoginTriesPerFlow) flow->b.reset();
      // Erasing from the vector may move its elements, so flow must not be used after this line.
      // The current flow is kept on purpose, since it carries the count of failed attempts.
      std::erase_if(auth.srpSessions, [&](const SRPSession& s) { return s.id != srpId && expired(s); });
      failures.push_back(double(call.now().millis()));
      setFailures(auth, failures);
      saveAuth(storage, auth);
      refusal = Err(ErrorCode::INVALID_CREDENTIALS, "Wrong master password.");
      return;
    }
    // Copied now because the erase that follows removes the flow it is read from. The session thus
    // gets the administrator right that was checked when the flow started, not one claimed in this
    // request.
    const bool asAdmin = flow->asAdmin;
    // The flow has ended: its secret is not kept (nor the flow, which cannot be completed twice).
    std::erase_if(auth.srpSessions, [&](const SRPSession& s) { return s.id == srpId || expired(s); });
    Session session = call.services.sessions.create(account->id, asAdmin, call.request.device, *server.K(),
                                                    config.sessionLifetime);
    // The account's list of sessions is tidied at each login. Sessions without an expiry stay.
    // Earlier password failures are not cleared by a success; they only age out of the window.
    std::erase_if(auth.sessions, [&](const SessionInfo& s) { return s.expires && s.expires->millis() <= call.now().millis(); });
    auth.sessions.push_back(session.info());
    // A device without an id could not be recognized later, and one that is already trusted would
    // be listed twice, so neither is added.
    if (addTrustedDevice && !call.request.device.id.empty() && !isTrustedDevice(auth, call.request.device))
      auth.trustedDevices.push_back(call.request.device);
    saveAuth(storage, auth);
    call.logAccount = LogAccount{account->email, account->id, account->name};
    answer = publicSessionRaw(session);
  });
  if (refusal) throw *refusal;
  return answer;
}

// Changes the order of authenticators, the password verifier, or both. A member that is missing or
// null leaves the stored value alone, whereas an empty mfaOrder array clears the order. Everything
// is checked before the one save at the end, so a bad member leaves the record unchanged.
Json updateAuth(Call& call, const Json& input) {
  const Params p(input);
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    Auth auth = authForAccount(storage, account);
    if (const Json* order = p.raw("mfaOrder"); order != nullptr && !order->isNull()) {
      if (!order->isArray()) Params::badMember("mfaOrder");
      std::vector<std::string> ids;
      for (const Json& id : order->asArray()) {
        if (!id.isString()) Params::badMember("mfaOrder");
        ids.push_back(id.asString());
      }
      auth.mfaOrder = std::move(ids);
    }
    const auto verifier = p.bytes("verifier");
    const Json* keyParams = p.raw("keyParams");
    // The client derives its password key with these parameters and the verifier belongs to that
    // key. Storing one without the other would make the next login fail even with the right
    // password, so exactly one of them present is an error.
    if (verifier.has_value() != (keyParams != nullptr && !keyParams->isNull()))
      fail(ErrorCode::BAD_REQUEST, "A new verifier needs its key parameters, and the other way round.");
    if (verifier) {
      if (verifier->empty()) Params::badMember("verifier");
      auth.keyParams = p.record<PBKDF2Params>("keyParams");
      auth.verifier = *verifier;
      auth.srpSessions.clear();  // flows of the old password end here
    }
    saveAuth(storage, auth);
  });
  return nullptr;
}

// A session is known in two places: the session service, which is asked for its owner, and the
// list in the Auth record that getAuthInfo shows. Both are updated here.
Json revokeSession(Call& call, const Json& input) {
  const std::string id = idParam(input);
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    auto target = call.services.sessions.find(id);
    // A session of another account gets the same answer as one that does not exist, so the caller
    // learns nothing about foreign ids.
    if (!target || target->account != account.id) fail(ErrorCode::NOT_FOUND, "Session not found.");
    call.services.sessions.revoke(id);
    Auth auth = authForAccount(storage, account);
    std::erase_if(auth.sessions, [&](const SessionInfo& s) { return s.id == id; });
    saveAuth(storage, auth);
  });
  return nullptr;
}

Json removeTrustedDevice(Call& call, const Json& input) {
  const std::string id = idParam(input);
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    Auth auth = authForAccount(storage, account);
    // The size before the erase is the only sign of whether a device matched; an unchanged size
    // means the id was unknown and nothing is saved.
    const auto before = auth.trustedDevices.size();
    std::erase_if(auth.trustedDevices, [&](const DeviceInfo& d) { return d.id == id; });
    if (auth.trustedDevices.size() == before) fail(ErrorCode::NOT_FOUND, "Trusted device not found.");
    saveAuth(storage, auth);
  });
  return nullptr;
}

// Builds the overview from the Auth record without changing it. The verifier, the login flows and
// the server data are not part of the answer.
Json getAuthInfo(Call& call, const Json&) {
  const Account account = call.account();
  Auth auth = authForAccount(call.services.storage, account);
  JsonObject out;
  Json devices = Json::array();
  for (const auto& d : auth.trustedDevices) devices.push_back(d.toRaw());
  out.append("trustedDevices", std::move(devices));
  Json authenticators = Json::array();
  // Only active authenticators are listed, while mfaOrder is returned as stored and may therefore
  // name ids that do not appear here.
  for (const auto& a : auth.authenticators)
    if (a.status == AuthenticatorStatus::Active) authenticators.push_back(a.info().toRaw());
  out.append("authenticators", std::move(authenticators));
  Json order = Json::array();
  for (const auto& id : auth.mfaOrder) order.push_back(id);
  out.append("mfaOrder", std::move(order));
  Json sessions = Json::array();
  // Expired sessions are merely hidden; completeCreateSession removes them from the record at the
  // next login. Both treat a session as over in the very millisecond it expires.
  for (const auto& s : auth.sessions)
    if (!s.expires || s.expires->millis() > call.now().millis()) sessions.push_back(s.toRaw());
  out.append("sessions", std::move(sessions));
  Json entries = Json::array();
  for (const auto& e : auth.keyStoreEntries) entries.push_back(e.toRaw());
  out.append("keyStoreEntries", std::move(entries));
  Json invites = Json::array();
  for (const auto& i : auth.invites) invites.push_back(i);
  out.append("invites", std::move(invites));
  out.append("kind", "authinfo");
  out.append("version", "4.0.0");
  return Json(std::move(out));
}

// Stores data that can later be read only with a token tied to the given authenticator. The full
// entry is saved as its own record, and its info is added to the Auth record in the same
// transaction.
Json createKeyStoreEntry(Call& call, const Json& input) {
  const Params p(input);
  const std::string authenticatorId = p.text("authenticatorId");
  const auto data = p.bytes("data");
  if (!data || data->empty()) Params::badMember("data");
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    const Account account = call.account();
    Auth auth = authForAccount(storage, account);
    // The authenticator must belong to the caller's account. Anything but a revoked one will do,
    // so it need not be active yet.
    const bool known = std::any_of(auth.authenticators.begin(), auth.authenticators.end(), [&](const Authenticator& a) {
      return a.id == authenticatorId && a.status != AuthenticatorStatus::Revoked;
    });
    if (!known) fail(ErrorCode::NOT_FOUND, "Authenticator not found.");
    KeyStoreEntry entry;
    entry.init();
    entry.created = call.now();
    entry.accountId = account.id;
    entry.authenticatorId = authenticatorId;
    entry.data = SecretBytes(*data);
    saveRecord(storage, kKeyStoreKind, entry.id, entry);
    auth.keyStoreEntries.push_back(entry.info());
    saveAuth(storage, auth);
    call.services.changeLog.record(call, "create", std::nullopt, entry.info().toRaw());
    // The data is dropped from the answer, as the client has just sent it. This must stay after
    // saveRecord, or the entry would be stored without its data.
    entry.data.reset();
    answer = entry.toRaw();
  });
  return answer;
}

// Being logged in is not enough to read an entry: the caller also needs a token for this purpose.
// The entry is loaded first because it names the authenticator the token has to come from.
Json getKeyStoreEntry(Call& call, const Json& input) {
  const Params p(input);
  const std::string id = p.text("id");
  const std::string token = p.text("authToken");
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    const Account account = call.account();
    auto entry = loadRecord<KeyStoreEntry>(storage, kKeyStoreKind, id);
    if (!entry || entry->accountId != account.id) fail(ErrorCode::NOT_FOUND, "Key store entry not found.");
    Auth auth = authForAccount(storage, account);
    consumeToken(call, auth, token, {AuthPurpose::AccessKeyStore}, std::string_view(entry->authenticatorId));
    // Saves the use of the token together with the read; without this the same token could be
    // presented again.
    saveAuth(storage, auth);
    answer = entry->toRaw();
  });
  return answer;
}

Json deleteKeyStoreEntry(Call& call, const Json& input) {
  const std::string id = idParam(input);
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    auto entry = loadRecord<KeyStoreEntry>(storage, kKeyStoreKind, id);
    if (!entry || entry->accountId != account.id) fail(ErrorCode::NOT_FOUND, "Key store entry not found.");
    // The loaded entry stays in memory after its record is removed, so its info can still go to
    // the change log below.
    storage.remove(kKeyStoreKind, id);
    Auth auth = authForAccount(storage, account);
    std::erase_if(auth.keyStoreEntries, [&](const KeyStoreEntryInfo& e) { return e.id == id; });
    saveAuth(storage, auth);
    call.services.changeLog.record(call, "delete", entry->info().toRaw(), std::nullopt);
  });
  return nullptr;
}

}  // namespace

// The two login calls are added with false because they run before a session exists and find the
// account by address or id. The others are added with true and use call.account(), so a new
// handler that needs the caller's account belongs with them.
void registerSessionHandlers(Dispatcher& dispatcher) {
  dispatcher.add("startCreateSession", false, startCreateSession);
  dispatcher.add("completeCreateSession", false, completeCreateSession);
  dispatcher.add("updateAuth", true, updateAuth);
  dispatcher.add("revokeSession", true, revokeSession);
  dispatcher.add("removeTrustedDevice", true, removeTrustedDevice);
  dispatcher.add("getAuthInfo", true, getAuthInfo);
  dispatcher.add("createKeyStoreEntry", true, createKeyStoreEntry);
  dispatcher.add("getKeyStoreEntry", true, getKeyStoreEntry);
  dispatcher.add("deleteKeyStoreEntry", true, deleteKeyStoreEntry);
}

}  // namespace qv::server
