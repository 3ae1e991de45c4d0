#pragma once
// A sender that answers from a function instead of a server, and keeps every request it was given.

#include <functional>
#include <memory>
#include <vector>

#include "quorvane/encoding/json.hpp"
#include "quorvane/protocol/session.hpp"
#include "quorvane/protocol/transport.hpp"

namespace qv::test {

class FakeSender final : public Sender {
 public:
  /// Answers a request (or throws, as a failing transport does).
  using Handler = std::function<Response(const Request&)>;

  explicit FakeSender(Handler handler = {}) : handler(std::move(handler)) {}

  Handler handler;
  std::vector<Request> requests;

  Task<Response> send(const Request& request, std::shared_ptr<RequestProgress> /*progress*/) override {
    requests.push_back(request);
    if (!handler) co_return Response{};
    co_return handler(request);
  }

  /// The methods of the requests so far, in order.
  [[nodiscard]] std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.method);
    return out;
  }
};

/// A response with a result, signed with the session when one is given.
inline Response answer(Json result, const Session* session = nullptr) {
  Response response;
  response.result = std::move(result);
  if (session != nullptr) session->authenticate(response);
  return response;
}

/// A response carrying an error.
inline Response errorAnswer(std::string code, std::string message) {
  Response response;
  response.error = ResponseError{std::move(code), std::move(message)};
  return response;
}

/// A session with an id and a fixed key.
inline Session testSession(std::string id = "session-1", std::uint8_t keyByte = 7) {
  Session session;
  session.id = std::move(id);
  session.account = "account-1";
  session.key = SecretBytes(Bytes(32, keyByte));
  return session;
}

}  // namespace qv::test
