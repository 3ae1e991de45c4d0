// The operations of the page: login methods, sessions and trusted devices of the account, and the QR code
// a new authenticator app scans.

#include <algorithm>

#include "bridge_args.hpp"
#include "qr_svg.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/encoding/enum_codec.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/protocol/auth.hpp"
#include "quorvane/protocol/auth_client.hpp"

namespace qv::desktop {
namespace {

// Builds the table of page operations that show and change how the account is logged in to, and
// the JSON view that most of them answer with. A handler that makes a change awaits it and then
// goes through overviewAfter, which fetches the authentication info into the App's state and has
// securityOverview turn that state into JSON. The test of a login method and the QR code answer
// with small objects of their own. In the view a missing time or place is null, while a missing
// device description is an empty text.
Json timeText(const std::optional<Timestamp>& time) { return time ? Json(time->toISOString()) : Json(); }

// What the lists show of a device: its name (empty: the page says "Unknown Device") and whether it is a
// phone or tablet (its symbol).
void describeDevice(Json& out, const std::optional<DeviceInfo>& device) {
  // Both keys are set even without a device, so a row has the same shape either way: an empty
  // description and mobile false.
  out["description"] = device ? device->description : std::string();
  // The comparison is exact, so a platform text in another spelling counts as not mobile.
  out["mobile"] = device && (device->platform == "iOS" || device->platform == "Android");
}

Json locationOf(const std::optional<SessionLocation>& location) {
  // Null means that no location is known at all; a location known in part gives an object whose
  // missing city or country is null.
  if (!location) return Json();
  Json out = Json::object();
  out["city"] = location->city ? Json(*location->city) : Json();
  out["country"] = location->country ? Json(*location->country) : Json();
  return out;
}

// The login methods in the order login offers them: the preferred order first, then the others as added.
std::vector<const AuthenticatorInfo*> loginMethods(const AuthInfo& info) {
  // The pointers lead into info.authenticators, so the result holds only while that AuthInfo stays
  // unchanged. An authenticator without the Login purpose is left out.
  std::vector<const AuthenticatorInfo*> methods;
  for (const AuthenticatorInfo& a : info.authenticators)
    if (std::find(a.purposes.begin(), a.purposes.end(), AuthPurpose::Login) != a.purposes.end()) methods.push_back(&a);
  const auto rank = [&](const AuthenticatorInfo* a) {
    // An id that mfaOrder does not list ranks as mfaOrder.size(), behind the listed ones. With the
    // order {b, a}, b ranks 0, a ranks 1 and the others 2.
    return std::size_t(std::find(info.mfaOrder.begin(), info.mfaOrder.end(), a->id) - info.mfaOrder.begin());
  };
  // The unlisted methods share one rank, and only a stable sort keeps them as added: c, a, b, d
  // with the order {b, a} becomes b, a, c, d.
  std::stable_sort(methods.begin(), methods.end(), [&](auto* a, auto* b) { return rank(a) < rank(b); });
  return methods;
}

// Gives a pointer into info, or null when no authenticator has the id; the key store list below
// has to handle that null.
const AuthenticatorInfo* findAuthenticator(const AuthInfo& info, std::string_view id) {
  for (const AuthenticatorInfo& a : info.authenticators)
    if (a.id == id) return &a;
  return nullptr;
}

// The security page's view of the account's authentication overview (fetched before).
Json securityOverview(const App& app) {
  const AppState& state = app.state();
  // Nothing is fetched here, so overviewAfter has to await fetchAuthInfo before it calls this.
  if (!state.authInfo) throw Err(ErrorCode::NOT_FOUND, "The account's login methods are not loaded.");
  const AuthInfo& info = *state.authInfo;
  const std::string ownSession = state.session ? state.session->id : std::string();
  Json out = Json::object();

  Json device = Json::object();
  device["id"] = state.device.id;
  describeDevice(device, state.device);
  // This window has no platform authenticator, so biometric unlock cannot be offered here.
  device["biometricSupported"] = false;
  device["biometricEnabled"] = app.remembersMasterKey();
  out["device"] = std::move(device);

  Json methods = Json::array();
  for (const AuthenticatorInfo* a : loginMethods(info)) {
    Json m = Json::object();
    m["id"] = a->id;
    m["type"] = std::string(toWire(a->type));
    m["description"] = a->description;
    m["status"] = std::string(toWire(a->status));
    m["lastUsed"] = timeText(a->lastUsed);
    methods.asArray().push_back(std::move(m));
  }
  out["authenticators"] = std::move(methods);

  // Sorting pointers leaves the sessions in the state in their own order. The trusted devices
  // below search this same sorted list.
  std::vector<const SessionInfo*> sessions;
  for (const SessionInfo& s : info.sessions) sessions.push_back(&s);
  // The operands are swapped, so the session used last comes first.
  std::stable_sort(sessions.begin(), sessions.end(), [](auto* a, auto* b) { return b->lastUsed < a->lastUsed; });
  Json sessionRows = Json::array();
  for (const SessionInfo* s : sessions) {
    Json row = Json::object();
    row["id"] = s->id;
    row["current"] = s->id == ownSession;
    describeDevice(row, s->device);
    // An invalid time or one of zero goes out as null, so that the page does not show a date in
    // 1970.
    row["lastUsed"] = s->lastUsed.valid() && s->lastUsed.millis() > 0 ? Json(s->lastUsed.toISOString()) : Json();
    row["created"] = s->created.toISOString();
    row["location"] = locationOf(s->lastLocation);
    sessionRows.asArray().push_back(std::move(row));
  }
  out["sessions"] = std::move(sessionRows);

  // A trusted device shows when its most recently used session was opened, and where.
  Json trusted = Json::array();
  for (const DeviceInfo& d : info.trustedDevices) {
    Json row = Json::object();
    row["id"] = d.id;
    row["current"] = d.id == state.device.id;
    describeDevice(row, d);
    // The sessions are sorted by last use, so the first match is the device's latest one and the
    // search can stop. A device without a session keeps null here, and its created and location
    // are null too.
    const SessionInfo* latest = nullptr;
    for (const SessionInfo* s : sessions)
      if (s->device && s->device->id == d.id) {
        latest = s;
        break;
      }
    row["created"] = latest ? Json(latest->created.toISOString()) : Json();
    row["location"] = latest ? locationOf(latest->lastLocation) : Json();
    trusted.asArray().push_back(std::move(row));
  }
  out["trustedDevices"] = std::move(trusted);

  // Other devices that can unlock with a remembered key, each by its authenticator.
  Json keyDevices = Json::array();
  for (const KeyStoreEntryInfo& entry : info.keyStoreEntries) {
    const AuthenticatorInfo* authenticator = findAuthenticator(info, entry.authenticatorId);
    // Skipped only when the authenticator is found and belongs to this device. An entry whose
    // authenticator or device is unknown cannot be matched, so it is listed, with an empty
    // description.
    if (authenticator != nullptr && authenticator->device && authenticator->device->id == state.device.id) continue;
    Json row = Json::object();
    row["id"] = entry.id;
    row["authenticatorId"] = entry.authenticatorId;
    describeDevice(row, authenticator ? authenticator->device : std::nullopt);
    row["lastUsed"] = authenticator ? timeText(authenticator->lastUsed) : Json();
    keyDevices.asArray().push_back(std::move(row));
  }
  out["keyStoreDevices"] = std::move(keyDevices);
  return out;
}

Task<Json> overviewAfter(App& app) {
  // The info in the state may date from before the change just made; without this fetch the page
  // would get the old lists back.
  co_await app.fetchAuthInfo();
  co_return securityOverview(app);
}

}  // namespace

std::vector<BridgeOperation> accountBridgeOperations() {
  using T = ArgType;
  return {
      {"securityOverview", {}, [](Bridge& b, const Json&) -> Task<Json> { co_return co_await overviewAfter(b.app()); }},
      {"addAuthenticator", {{"type", T::String, false, {"totp"}}}, [](Bridge& b, const Json&) -> Task<Json> {
         // The app's code is asked for (with the QR code to scan) through the page's code prompt.
         std::vector<AuthPurpose> purposes = {AuthPurpose::Signup, AuthPurpose::Login, AuthPurpose::Recover};
         (void)co_await b.app().auth().registerAuthenticator(std::move(purposes), AuthType::Totp);
         co_return co_await overviewAfter(b.app());
       }},
      {"testAuthenticator", {{"id", T::String, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         AuthRequestOptions options;
         options.purpose = AuthPurpose::TestAuthenticator;
         options.authenticatorId = str(args, "id");
         const AuthRequestResult result = co_await b.app().auth().authenticate(std::move(options));
         Json out = Json::object();
         // Only an empty token gives passed = false. An error thrown by authenticate is not caught
         // and ends the operation as an error.
         out["passed"] = !result.token.empty();
         co_return out;
       }},
      {"deleteAuthenticator", {{"id", T::String, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().api().deleteAuthenticator(str(args, "id"));
         co_return co_await overviewAfter(b.app());
       }},
      {"setMfaOrder", {{"ids", T::TextList, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         UpdateAuthParams params;
         // The optional must hold a list before push_back reaches through it. An empty `ids` thus
         // sends an empty order, not an unset one.
         params.mfaOrder = std::vector<std::string>{};
         for (const Json& id : args.find("ids")->asArray()) params.mfaOrder->push_back(id.asString());
         co_await b.app().api().updateAuth(params);
         co_return co_await overviewAfter(b.app());
       }},
      {"revokeSession", {{"id", T::String, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         const auto& own = b.app().state().session;
         // Compared before the request goes out; without a session in the state there is nothing
         // to compare and the call goes ahead.
         if (own && own->id == str(args, "id"))
           throw Err(ErrorCode::BAD_REQUEST, "This window's own session ends by logging out.");
         co_await b.app().revokeSession(str(args, "id"));
         co_return co_await overviewAfter(b.app());
       }},
      {"removeTrustedDevice", {{"id", T::String, false, {}, 256}}, [](Bridge& b, const Json& args) -> Task<Json> {
         co_await b.app().api().removeTrustedDevice(str(args, "id"));
         co_return co_await overviewAfter(b.app());
       }},
      {"revokeKeyStoreEntry", {{"id", T::String, false, {}, 256}, {"authenticatorId", T::String, false, {}, 256}},
       [](Bridge& b, const Json& args) -> Task<Json> {
         // The entry goes first: if that fails, the error ends the operation and the authenticator
         // it refers to is still there.
         co_await b.app().api().deleteKeyStoreEntry(str(args, "id"));
         co_await b.app().api().deleteAuthenticator(str(args, "authenticatorId"));
         co_return co_await overviewAfter(b.app());
       }},
      {"forgetMasterKey", {}, [](Bridge& b, const Json&) -> Task<Json> {
         co_await b.app().forgetMasterKey();
         co_return co_await overviewAfter(b.app());
       }},
      {"qrCode", {{"text", T::String, false, {}, 2048}}, [](Bridge&, const Json& args) -> Task<Json> {
         const QrPath qr = qrPath(str(args, "text"));
         // The length limit of the argument does not ensure that the text fits, so a size of 0
         // from qrPath is turned into an error here.
         if (qr.size == 0) throw Err(ErrorCode::BAD_REQUEST, "qrCode: the text does not fit a QR code.");
         Json out = Json::object();
         out["size"] = qr.size;
         out["path"] = qr.path;
         co_return out;
       }},
  };
}

}  // namespace qv::desktop
