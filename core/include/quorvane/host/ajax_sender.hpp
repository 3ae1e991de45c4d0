#pragma once
// The HTTP sender: posts each request as JSON to the server's endpoint and reads the answer.

#include <chrono>
#include <memory>
#include <string>

#include "quorvane/protocol/transport.hpp"

namespace qv {

/// Limits of one HTTP exchange.
struct AjaxSenderOptions {
  /// How long establishing the connection (including TLS) may take.
  std::chrono::milliseconds connectTimeout{30'000};
  /// How long a transfer may go without moving a single byte before it is given up (whole seconds, at least 1).
  std::chrono::seconds stallLimit{60};
};

/// Sends requests to one endpoint as HTTP POST over libcurl. Transfers run on a private thread, so the
/// caller's event loop never blocks; progress and the result are delivered on the executor of the
/// awaiting coroutine. Any number of calls may be in flight at once.
class AjaxSender final : public Sender {
 public:
  /// A sender for the endpoint URL (the server base URL, whose path ends in "/server/").
  explicit AjaxSender(std::string endpoint, AjaxSenderOptions options = {});
  /// Stops the transfer thread; transfers still running fail with FAILED_CONNECTION. The event loops of
  /// their callers must still be alive (or already stopped for good).
  ~AjaxSender() override;
  AjaxSender(const AjaxSender&) = delete;
  AjaxSender& operator=(const AjaxSender&) = delete;

  /// Posts the canonical JSON of the request and reads the body as a Response, whatever the HTTP
  /// status. Fails with FAILED_CONNECTION when no complete answer arrived (unreachable, broken, timed
  /// out or stalled) and with SERVER_ERROR when the body is not a well-formed response.
  [[nodiscard]] Task<Response> send(const Request& request,
                                    std::shared_ptr<RequestProgress> progress = nullptr) override;

  /// The endpoint URL.
  [[nodiscard]] const std::string& endpoint() const noexcept { return endpoint_; }
  /// The limits in use.
  [[nodiscard]] const AjaxSenderOptions& options() const noexcept { return options_; }

 private:
  struct Engine;
  std::string endpoint_;
  AjaxSenderOptions options_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace qv
