#include "auth_service.hpp"

#include <algorithm>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/tools/otp.hpp"

namespace qv::server {
namespace {

constexpr std::string_view kAuthKind = "auth";

}  // namespace

std::optional<Auth> loadAuth(Storage& storage, std::string_view email) {
  return loadRecord<Auth>(storage, kAuthKind, getIdFromEmail(email));
}

void saveAuth(Storage& storage, Auth& auth) {
  auth.id = getIdFromEmail(auth.email);
  saveRecord(storage, kAuthKind, auth.id, auth);
}

Auth authForAccount(Storage& storage, const Account& account) {
  auto auth = loadAuth(storage, account.email);
  if (!auth || auth->account.value_or("") != account.id)
    fail(ErrorCode::SERVER_ERROR, "The account's authentication record is missing.");
  return std::move(*auth);
}

AuthRequest consumeToken(Call& call, Auth& auth, std::string_view token, std::initializer_list<AuthPurpose> purposes,
                         std::optional<std::string_view> authenticatorId) {
  const auto lifetime = millis(call.services.config.authRequestLifetime);
  if (!token.empty()) {
    for (auto& request : auth.authRequests) {
      if (!constantTimeEqual(asBytes(request.token), asBytes(token))) continue;
      const bool purposeOk = std::find(purposes.begin(), purposes.end(), request.purpose) != purposes.end();
      const bool fresh = request.verified && request.verified->millis() + lifetime >= call.now().millis();
      const bool used = request.state.find("used") != nullptr;
      const bool methodOk = !authenticatorId || request.authenticatorId == *authenticatorId;
      if (request.status != AuthRequestStatus::Verified || !purposeOk || !fresh || used || !methodOk) break;
      request.state["used"] = true;
      return request;
    }
  }
  fail(ErrorCode::AUTHENTICATION_REQUIRED, "A verified authentication token is required.");
}

bool isTrustedDevice(const Auth& auth, const DeviceInfo& device) {
  if (device.id.empty()) return false;
  return std::any_of(auth.trustedDevices.begin(), auth.trustedDevices.end(),
                     [&](const DeviceInfo& d) { return d.id == device.id; });
}

void grantFirstLogin(Call& call, Auth& auth) {
  Json grant = Json::object();
  grant["deviceId"] = call.request.device.id;
  grant["expires"] = double(call.now().millis() + millis(call.services.config.authRequestLifetime));
  Json meta = auth.metaData.value_or(Json::object());
  meta["firstLogin"] = std::move(grant);
  auth.metaData = std::move(meta);
}

}  // namespace qv::server
