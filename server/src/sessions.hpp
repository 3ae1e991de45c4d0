#pragma once
// The server's sessions: created by a completed login, found by id for every signed request, revoked
// by logout, and dropped with their account.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/bytes.hpp"
#include "quorvane/device_info.hpp"
#include "quorvane/session.hpp"
#include "storage.hpp"

namespace qv::server {

/// Stores and finds sessions (with their keys, which only the server and the client hold).
class Sessions {
 public:
  Sessions(Storage& storage, std::function<Timestamp()> clock);

  /// The stored session with that id, key included, or nothing.
  [[nodiscard]] std::optional<Session> find(std::string_view id);
  /// A new session for an account with the SRP key, expiring after `lifetime`.
  [[nodiscard]] Session create(const std::string& accountId, bool asAdmin, const DeviceInfo& device,
                               SecretBytes key, std::chrono::seconds lifetime);
  /// Records that the session was used now (written at most once a minute per session).
  void touch(const Session& session);
  /// Deletes a session; true when there was one.
  bool revoke(std::string_view id);

 private:
  Storage& storage_;
  std::function<Timestamp()> clock_;
};

/// The session as the client receives it: everything but the key.
[[nodiscard]] Json publicSessionRaw(const Session& session);

}  // namespace qv::server
