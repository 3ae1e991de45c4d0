#pragma once
// The HTTP(S) front end: accepts connections, reads POSTs to a path ending in "/server/", hands the
// body to the server on the worker pool, and writes the answer with the CORS headers.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server_app.hpp"

namespace qv::server {

/// Listens as the settings say and serves until SIGINT or SIGTERM. `onReady` receives the bound
/// address ("HOST:PORT") once the socket listens. Throws Failure when it cannot listen.
void runHttpServer(ServerApp& app, const std::function<void(const std::string&)>& onReady);

/// The accept loop's pause after a failed accept. When descriptors or kernel memory run out the
/// connection stays queued and every retry fails at once; the loop then waits, twice as long after each
/// such failure up to a limit, until an accept succeeds again.
class AcceptBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{10};
  static constexpr std::chrono::milliseconds kLongest{1000};

  /// The pause before the next accept after one failed with the system error `error` (an errno value);
  /// zero for failures that concern only that one connection.
  [[nodiscard]] std::chrono::milliseconds afterFailure(int error) {
    // Out of descriptors (the process's or the system's) or kernel memory: the queued connection cannot
    // be taken until something is freed. Other failures (a connection reset while queued) concern one
    // connection only.
    if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return std::chrono::milliseconds(0);
    pause_ = pause_.count() == 0 ? kFirst : std::min(pause_ * 2, kLongest);
    return pause_;
  }
  /// An accept succeeded: the next shortage starts with the first pause again.
  void afterSuccess() noexcept { pause_ = std::chrono::milliseconds(0); }

 private:
  std::chrono::milliseconds pause_{0};
};

/// Why a POST to the endpoint is refused before any operation runs: a foreign `origin`
/// (empty when the header is absent) or a content type other than JSON. Null when it may go on.
/// The answer is the refusal (403 for the origin, 415 for the content type).
[[nodiscard]] std::optional<HttpReply> refusedPost(bool hasOrigin, std::string_view origin, std::string_view contentType,
                                                   const ServerConfig& config);

}  // namespace qv::server
