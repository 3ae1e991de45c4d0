#include "request_verifier.hpp"

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "sessions.hpp"

namespace qv::server {

bool ReplayGuard::firstSeen(const std::string& signature, std::int64_t nowMillis, std::int64_t expiresMillis) {
  std::lock_guard lock(mutex_);
  while (!expiry_.empty() && expiry_.front().first < nowMillis) {
    seen_.erase(expiry_.front().second);
    expiry_.pop_front();
  }
  if (!seen_.insert(signature).second) return false;
  // Entries are appended in arrival order; a later expiry before an earlier one only keeps an entry
  // a little longer than needed.
  expiry_.emplace_back(expiresMillis, signature);
  return true;
}

RequestVerifier::RequestVerifier(Sessions& sessions, std::chrono::seconds maxAge, std::function<Timestamp()> clock)
    : sessions_(sessions),
      maxAgeMillis_(std::chrono::duration_cast<std::chrono::milliseconds>(maxAge).count()),
      clock_(std::move(clock)),
      startedMillis_(clock_().millis()) {}

Session RequestVerifier::verify(const Request& request) {
  const RequestAuthentication& auth = *request.auth;
  const std::int64_t now = clock_().millis();
  if (!auth.time.valid()) fail(ErrorCode::BAD_REQUEST, "The request's signing time is invalid.");
  const std::int64_t signedAt = auth.time.millis();
  if (signedAt < now - maxAgeMillis_ || signedAt > now + maxAgeMillis_)
    fail(ErrorCode::MAX_REQUEST_AGE_EXCEEDED, "The request's signing time is too far from the server's time.");
  // The replay memory starts empty with the process: a request signed before the start may have been
  // accepted by the previous run. A client whose clock is behind by less than the allowed age is refused
  // for at most that difference after a start; its next requests carry later times.
  if (signedAt < startedMillis_)
    fail(ErrorCode::MAX_REQUEST_AGE_EXCEEDED, "The request was signed before the server started; please send it again.");

  auto session = sessions_.find(auth.session);
  if (!session) fail(ErrorCode::INVALID_SESSION, "Invalid session.");
  if (session->expires && session->expires->millis() <= now) fail(ErrorCode::SESSION_EXPIRED, "The session has expired.");
  if (!session->verify(request)) fail(ErrorCode::INVALID_SESSION, "The request signature is invalid.");

  // The signature is unique per session, time and params; it may only be used once while its time is
  // acceptable (after that the age check refuses it anyway).
  const std::string key = auth.session + ":" + bytesToBase64(auth.signature, true);
  if (!replay_.firstSeen(key, now, signedAt + maxAgeMillis_ + 1))
    fail(ErrorCode::INVALID_REQUEST, "This request was already received.");
  return std::move(*session);
}

}  // namespace qv::server
