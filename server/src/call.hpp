#pragma once
// What an operation handler works with: the shared services of the server and the one call it serves
// (the verified request, its session, the time), plus readers for parameter records.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config.hpp"
#include "mailer.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/protocol/log_entry.hpp"
#include "quorvane/protocol/session.hpp"
#include "quorvane/protocol/transport.hpp"
#include "sessions.hpp"
#include "storage.hpp"

namespace qv::server {

class ChangeLog;

/// Everything the handlers share.
struct Services {
  /// The settings.
  const ServerConfig& config;
  /// The store.
  Storage& storage;
  /// The mail sender.
  Mailer& mailer;
  /// The sessions.
  Sessions& sessions;
  /// The change log.
  ChangeLog& changeLog;
  /// The current time (injectable for tests).
  std::function<Timestamp()> clock;
};

/// One call being served.
class Call {
 public:
  Call(Services& services, const Request& request, std::optional<Session> session, std::string id);

  /// The shared services.
  Services& services;
  /// The request (signature verified when it carries one).
  const Request& request;
  /// The session that signed the request, if any.
  std::optional<Session> session;
  /// A random id of this call (log entries name it).
  std::string id;
  /// The account on whose behalf the call ran, once known (for the logs).
  std::optional<LogAccount> logAccount;

  /// The time the call is served at.
  [[nodiscard]] Timestamp now() const { return now_; }
  /// The session; INVALID_SESSION when the request was not signed.
  [[nodiscard]] const Session& requireSession() const;
  /// The session's account (INVALID_SESSION when it no longer exists).
  [[nodiscard]] Account account();
  /// The session's account as its stored raw form, for answers that pass it on unchanged: the same
  /// members in the same order as `account().toRaw()`, without reading the record.
  [[nodiscard]] Json accountRaw();
  /// INSUFFICIENT_PERMISSIONS unless the session was opened through the administrator login by an
  /// account that is still an administrator.
  void requireAdmin();
  /// Where the call came from, for log entries.
  [[nodiscard]] LogContext logContext() const;

 private:
  Timestamp now_;
};

/// Reads the members of a parameter record; BAD_REQUEST for anything missing or of the wrong type.
class Params {
 public:
  /// The single parameter, which must be an object.
  explicit Params(const Json& input);

  /// A required text member.
  [[nodiscard]] std::string text(std::string_view name) const;
  /// A text member, empty when absent or null.
  [[nodiscard]] std::string optText(std::string_view name) const;
  /// A boolean member, `fallback` when absent or null.
  [[nodiscard]] bool boolean(std::string_view name, bool fallback = false) const;
  /// A byte-string member (URL-safe base64), nothing when absent or null.
  [[nodiscard]] std::optional<Bytes> bytes(std::string_view name) const;
  /// A number member, nothing when absent or null.
  [[nodiscard]] std::optional<double> number(std::string_view name) const;
  /// A member's raw value, or null when absent.
  [[nodiscard]] const Json* raw(std::string_view name) const;
  /// A nested record, read and validated; BAD_REQUEST when absent or invalid.
  template <class T>
  [[nodiscard]] T record(std::string_view name) const {
    const Json* value = raw(name);
    if (value == nullptr || !value->isObject()) badMember(name);
    return readRecord<T>(*value, name);
  }

  /// Reads a whole parameter as a record; BAD_REQUEST when it is not one.
  template <class T>
  [[nodiscard]] static T readRecord(const Json& value, std::string_view what) {
    try {
      return fromRaw<T>(value);
    } catch (const Err&) {
      badMember(what);
    } catch (const Failure&) {
      badMember(what);
    }
  }
  [[noreturn]] static void badMember(std::string_view name);

 private:
  const JsonObject& object_;
};

/// A raw form's text member, or null when it is absent or not a text.
[[nodiscard]] const std::string* textMember(const Json& raw, std::string_view name);

/// The single parameter as an id text; BAD_REQUEST when it is not a non-empty text.
[[nodiscard]] std::string idParam(const Json& input);

/// Normal form of an e-mail address for comparisons: trimmed and lower case.
[[nodiscard]] std::string normalizeEmail(std::string_view email);

/// Whether a (trimmed) text has the form of an e-mail address: a local part of 1 to 64 characters
/// without spaces or control characters, "@", and a domain of at least two dot-separated labels of
/// letters, digits and hyphens (or non-ASCII characters), 254 characters at most in all.
[[nodiscard]] bool isEmailAddress(std::string_view email);

}  // namespace qv::server
