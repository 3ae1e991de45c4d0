#pragma once
// Checks a signed request: the session it names, that session's expiry, the age of the signing time,
// the signature over the canonical params, and that the same signature was not seen before.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "quorvane/protocol/session.hpp"
#include "quorvane/protocol/transport.hpp"

namespace qv::server {

class Sessions;

/// Remembers the signatures of accepted requests for as long as their signing time is acceptable, so
/// that a captured request cannot be sent again.
class ReplayGuard {
 public:
  /// Records a signature seen at `nowMillis`, kept until `expiresMillis`; false when it was seen before.
  [[nodiscard]] bool firstSeen(const std::string& signature, std::int64_t nowMillis, std::int64_t expiresMillis);

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> seen_;
  std::deque<std::pair<std::int64_t, std::string>> expiry_;
};

/// Verifies signed requests against the stored sessions.
class RequestVerifier {
 public:
  /// `clock` gives the current time (injectable for tests); its reading here is the start time before
  /// which no signing time is accepted.
  RequestVerifier(Sessions& sessions, std::chrono::seconds maxAge, std::function<Timestamp()> clock);

  /// The session that signed the request, with its key. Fails with MAX_REQUEST_AGE_EXCEEDED (signing time
  /// too old or too far ahead, or before the server started), INVALID_SESSION (unknown or revoked session, or a wrong signature),
  /// SESSION_EXPIRED, or INVALID_REQUEST (a replayed request).
  [[nodiscard]] Session verify(const Request& request);

 private:
  Sessions& sessions_;
  std::int64_t maxAgeMillis_;
  std::function<Timestamp()> clock_;
  std::int64_t startedMillis_;
  ReplayGuard replay_;
};

}  // namespace qv::server
