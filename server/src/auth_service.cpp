/*
 * Manages authentication records, which are stored under an id derived from the e-mail address,
 * and the secret that belongs to a data directory. Spending a token and granting a first login
 * change only the Auth object in memory, so the caller has to pass it to saveAuth for either to
 * last. The secret is created on first use and kept in a map for the life of the process.
 */
#include "auth_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/tools/otp.hpp"

namespace qv::server {
namespace {

constexpr std::string_view kAuthKind = "auth";
constexpr std::size_t kSecretSize = 32;

// A file that cannot be opened gives an empty result, which the length check in loadOrCreateSecret
// turns into an error.
Bytes readSecretFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) data.clear();
  return data;
}

Bytes loadOrCreateSecret(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / "server-secret";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // O_EXCL lets exactly one caller create the file, even when two processes start together. The
  // others get EEXIST and read what is there.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) {
    Bytes secret = getCryptoProvider().randomBytes(kSecretSize);
    std::size_t written = 0;
    // write may take fewer bytes than it was given, so the rest is offered again until all are
    // stored or a call fails.
    while (written < secret.size()) {
      const ssize_t n = ::write(fd, secret.data() + written, secret.size() - written);
      if (n <= 0) break;
      written += std::size_t(n);
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // The secret is handed out only when it was written in full and flushed to disk. A partial
    // file is removed, since a later start would find it and fail on its length.
    if (written == secret.size() && synced) return secret;
    std::filesystem::remove(file, ec);
    fail(ErrorCode::SERVER_ERROR, "The server secret could not be stored.");
  }
  // errno still belongs to open here, so no other call may be placed before this check.
  if (errno != EEXIST) fail(ErrorCode::SERVER_ERROR, "The server secret could not be created.");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  Bytes secret = readSecretFile(file);
  if (secret.size() < kSecretSize) fail(ErrorCode::SERVER_ERROR, "The server secret is unreadable or too short.");
  return secret;
}

}  // namespace

const Bytes& serverSecret(const ServerConfig& config) {
  // One secret per data directory (tests run several servers in one process); entries are never removed,
  // so references stay valid.
  static std::mutex mutex;
  static std::map<std::string, Bytes> secrets;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(config.dataDir, ec);
  if (ec) dir = config.dataDir;
  const std::lock_guard lock(mutex);
  auto it = secrets.find(dir.string());
  // The lock is held while the secret is loaded, so two threads cannot both try to create it. If
  // loading throws, nothing enters the map and the next call tries again.
  if (it == secrets.end()) it = secrets.emplace(dir.string(), loadOrCreateSecret(dir)).first;
  return it->second;
}

bool isAdminAddress(const ServerConfig& config, std::string_view email) {
  const std::string e = normalizeEmail(email);
  // An address that normalizes to nothing is refused first, so an empty entry in the admin list
  // matches nobody.
  return !e.empty() && std::any_of(config.admins.begin(), config.admins.end(),
                                   [&](const std::string& a) { return normalizeEmail(a) == e; });
}

std::optional<Auth> loadAuth(Storage& storage, std::string_view email) {
  return loadRecord<Auth>(storage, kAuthKind, getIdFromEmail(email));
}

void saveAuth(Storage& storage, Auth& auth) {
  // The id is derived anew on each save, so a record with a changed address lands under a new id
  // and the one under the old id is not touched.
  auth.id = getIdFromEmail(auth.email);
  saveRecord(storage, kAuthKind, auth.id, auth);
}

Auth authForAccount(Storage& storage, const Account& account) {
  auto auth = loadAuth(storage, account.email);
  // A record found under the address must also name this account, because the address alone does
  // not prove whose record it is.
  if (!auth || auth->account.value_or("") != account.id)
    fail(ErrorCode::SERVER_ERROR, "The account's authentication record is missing.");
  return std::move(*auth);
}

AuthRequest consumeToken(Call& call, Auth& auth, std::string_view token, std::initializer_list<AuthPurpose> purposes,
                         std::optional<std::string_view> authenticatorId) {
  const auto lifetime = millis(call.services.config.authRequestLifetime);
  if (!token.empty()) {
    for (auto& request : auth.authRequests) {
      // The comparison takes constant time so that its duration does not tell how much of a
      // guessed token was right.
      if (!constantTimeEqual(asBytes(request.token), asBytes(token))) continue;
      const bool purposeOk = std::find(purposes.begin(), purposes.end(), request.purpose) != purposes.end();
      // The last moment still counts: with a lifetime of 300000 ms, a request verified at 1000000
      // is accepted up to and including 1300000.
      const bool fresh = request.verified && request.verified->millis() + lifetime >= call.now().millis();
      const bool used = request.state.find("used") != nullptr;
      const bool methodOk = !authenticatorId || request.authenticatorId == *authenticatorId;
      // Once the token matches, a failed condition ends the search and leads to the same error as
      // an unknown token, so the caller does not learn which one failed.
      if (request.status != AuthRequestStatus::Verified || !purposeOk || !fresh || used || !methodOk) break;
      // The mark goes on the entry inside auth, which makes the token single-use once auth is
      // saved; the caller gets a copy.
      request.state["used"] = true;
      return request;
    }
  }
  fail(ErrorCode::AUTHENTICATION_REQUIRED, "A verified authentication token is required.");
}

bool isTrustedDevice(const Auth& auth, const DeviceInfo& device) {
  // Without this check, a device that sends no id would match a stored device whose id is empty.
  if (device.id.empty()) return false;
  return std::any_of(auth.trustedDevices.begin(), auth.trustedDevices.end(),
                     [&](const DeviceInfo& d) { return d.id == device.id; });
}

void grantFirstLogin(Call& call, Auth& auth) {
  Json grant = Json::object();
  grant["deviceId"] = call.request.device.id;
  grant["expires"] = double(call.now().millis() + millis(call.services.config.authRequestLifetime));
  // Works on a copy of the existing metadata, so other entries survive while an earlier
  // first-login grant is replaced.
  Json meta = auth.metaData.value_or(Json::object());
  meta["firstLogin"] = std::move(grant);
  auth.metaData = std::move(meta);
}

}  // namespace qv::server
