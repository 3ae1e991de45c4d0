#pragma once
// Turns a request body into a response body: decodes the envelope, verifies its signature, runs the
// operation's handler, signs the answer and logs the call.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "call.hpp"
#include "change_log.hpp"
#include "request_verifier.hpp"

namespace qv::server {

/// An operation: reads its single parameter (null when none was sent) and returns the result's raw form.
using Handler = std::function<Json(Call&, const Json& input)>;

/// What the HTTP layer sends back.
struct HttpReply {
  /// HTTP status.
  int status = 200;
  /// The canonical JSON text of the response.
  std::string body;
};

/// The table of operations and the call pipeline.
class Dispatcher {
 public:
  Dispatcher(Services& services, RequestVerifier& verifier, RequestLog& requestLog);

  /// Registers an operation; `needsSession` refuses unsigned requests with INVALID_SESSION.
  void add(std::string method, bool needsSession, Handler handler);
  /// Answers one request body.
  [[nodiscard]] HttpReply handle(std::string_view body);

 private:
  struct Entry {
    bool needsSession;
    Handler handler;
  };
  Services& services_;
  RequestVerifier& verifier_;
  RequestLog& requestLog_;
  std::map<std::string, Entry, std::less<>> handlers_;
};

/// The HTTP status that goes with an error code.
[[nodiscard]] int httpStatusFor(ErrorCode code);

/// The response text for a failure (used by the HTTP layer for failures before dispatching).
[[nodiscard]] std::string errorBody(ErrorCode code, std::string_view message);

}  // namespace qv::server
