#pragma once
// The server's log entries as its listing operations return them: changes to stored objects and
// handled requests.

#include <cstdint>
#include <optional>
#include <string>

#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/protocol/device_info.hpp"
#include "quorvane/protocol/session.hpp"
#include "quorvane/protocol/transport.hpp"

namespace qv {

/// The account on whose behalf a request ran.
struct LogAccount {
  /// Its e-mail address.
  std::string email;
  /// Its id.
  std::string id;
  /// Its display name.
  std::string name;
};

template <>
struct Codec<LogAccount> {
  static std::optional<Json> encode(const LogAccount& v, std::string_view);
  static void decode(Json&& raw, LogAccount& out);
};

/// Where a logged event came from.
struct LogContext {
  /// Id of the request context.
  std::string id;
  /// The account, when the request was authenticated.
  std::optional<LogAccount> account;
  /// The sending device.
  std::optional<DeviceInfo> device;
  /// The session the request was signed with.
  std::optional<std::string> sessionId;
  /// Where the request came from, where known.
  std::optional<SessionLocation> location;
};

template <>
struct Codec<LogContext> {
  static std::optional<Json> encode(const LogContext& v, std::string_view);
  static void decode(Json&& raw, LogContext& out);
};

/// A change to a stored object: its raw form before and after.
class ChangeLogEntry : public Serializable {
  QV_RECORD("changelogentry")
 public:
  /// A random UUID.
  std::string id;
  /// When the change was made.
  Timestamp time = Timestamp::now();
  /// Who made it.
  LogContext context;
  /// "create", "update" or "delete".
  std::string action;
  /// The stored object before the change.
  std::optional<Json> before;
  /// The stored object after the change.
  std::optional<Json> after;

  static FieldTable makeFields();
};

/// A handled request and how long the answer took.
class RequestLogEntry : public Serializable {
  QV_RECORD("requestlogentry")
 public:
  /// A random UUID.
  std::string id;
  /// When the request arrived.
  Timestamp time = Timestamp::now();
  /// Who sent it.
  LogContext context;
  /// Milliseconds until the answer.
  std::int64_t responseTime = 0;
  /// The request.
  std::optional<Request> request;

  static FieldTable makeFields();
};

}  // namespace qv
