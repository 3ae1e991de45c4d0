#pragma once
// The envelopes of a remote call (request and response), their signature block, and the interface of
// whatever carries them to the server.

#include <memory>
#include <optional>
#include <string>

#include "quorvane/async/async.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/model/progress.hpp"
#include "quorvane/protocol/device_info.hpp"

namespace qv {

/// The signature block of a request or response: which session signed, when, and the HMAC.
class RequestAuthentication : public Serializable {
  QV_RECORD("requestauthentication")
 public:
  /// The session id.
  std::string session;
  /// The signing time.
  Timestamp time;
  /// HMAC-SHA-256 over the signed text under the session key.
  Bytes signature;

  static FieldTable makeFields();
};

/// One remote call: operation name, its arguments, the sending device and, with a session, the signature.
class Request : public Serializable {
  QV_RECORD("request")
 public:
  /// The operation's name.
  std::string method;
  /// The arguments: empty, or one element (a record's raw form or an id text).
  Json params = Json::array();
  /// The sending device.
  DeviceInfo device;
  /// Present exactly when the client holds a session.
  std::optional<RequestAuthentication> auth;

  [[nodiscard]] bool validate() const override { return params.isArray(); }
  /// Writes the arguments where they are (a vault's upload runs to megabytes) instead of copying them
  /// into a raw form first.
  void writeJSON(JsonWriter& out) const override;
  static FieldTable makeFields();
};

/// The failure member of a response: a code text and a message.
struct ResponseError {
  /// The error code's wire text.
  std::string code;
  /// What went wrong.
  std::string message;
};

template <>
struct Codec<ResponseError> {
  static std::optional<Json> encode(const ResponseError& v, std::string_view);
  static void decode(Json&& raw, ResponseError& out);
};

/// The answer to a call: its result or its failure and, for a call with a session, the server's signature.
class Response : public Serializable {
  QV_RECORD("response")
 public:
  /// The operation's result (null for operations without result).
  Json result;
  /// Present when the server refused or failed the operation.
  std::optional<ResponseError> error;
  /// The server's signature over `result`, present when the request was made with a session.
  std::optional<RequestAuthentication> auth;

  static FieldTable makeFields();
};

/// Carries requests to the server.
class Sender {
 public:
  virtual ~Sender() = default;
  /// Sends a request and returns the server's response; fails only for transport problems
  /// (FAILED_CONNECTION, SERVER_ERROR). Progress, when given, follows the transfer.
  [[nodiscard]] virtual Task<Response> send(const Request& request,
                                            std::shared_ptr<RequestProgress> progress = nullptr) = 0;
};

/// The text a session signs: session id, "_", the signing time, "_", the canonical JSON of the value.
[[nodiscard]] std::string signedText(std::string_view sessionId, const Timestamp& time, const Json& value);
/// The same, with the value's canonical JSON already written.
[[nodiscard]] std::string signedText(std::string_view sessionId, const Timestamp& time, std::string_view canonical);

}  // namespace qv
