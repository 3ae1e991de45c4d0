#pragma once
// The server's sessions: created by a completed login, found by id for every signed request, revoked
// by logout, and dropped with their account.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/protocol/device_info.hpp"
#include "quorvane/protocol/session.hpp"
#include "storage.hpp"

namespace qv::server {

/// Stores and finds sessions (with their keys, which only the server and the client hold). Every signed
/// request looks its session up, so sessions read from the store are kept in memory; the store stays the
/// record, and a revoked session leaves the memory before it leaves the store.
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
  std::mutex mutex_;
  std::unordered_map<std::string, Session> cache_;
  // Counts revocations: a session read from the store is only kept when none happened meanwhile.
  std::uint64_t generation_ = 0;
};

/// The session as the client receives it: everything but the key.
[[nodiscard]] Json publicSessionRaw(const Session& session);

}  // namespace qv::server
