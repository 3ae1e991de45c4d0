#pragma once
// A login session: the server's record, its public description, and the signing of calls with its key.

#include <optional>
#include <string>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/protocol/device_info.hpp"
#include "quorvane/protocol/transport.hpp"

namespace qv {

/// Where a session was last used.
struct SessionLocation {
  /// City, where known.
  std::optional<std::string> city;
  /// Country, where known.
  std::optional<std::string> country;
};

template <>
struct Codec<SessionLocation> {
  static std::optional<Json> encode(const SessionLocation& v, std::string_view);
  static void decode(Json&& raw, SessionLocation& out);
};

/// The public view of a session, as listed in the authentication overview (no key).
class SessionInfo : public Serializable {
  QV_RECORD("sessioninfo")
 public:
  /// Session id.
  std::string id;
  /// The account the session belongs to.
  std::string account;
  /// Creation time.
  Timestamp created = Timestamp(0);
  /// Last change.
  Timestamp updated = Timestamp(0);
  /// When the server last accepted a request of this session.
  Timestamp lastUsed = Timestamp(0);
  /// Where the session was last used.
  std::optional<SessionLocation> lastLocation;
  /// Opened through the administrator login.
  bool asAdmin = false;
  /// Expiry set by the server.
  std::optional<Timestamp> expires;
  /// The device that opened the session.
  std::optional<DeviceInfo> device;

  static FieldTable makeFields();
};

/// A session: the client's only credential between logins. Its key is the SRP shared key, which both
/// sides derived and neither ever transmits.
class Session : public Serializable {
  QV_RECORD("session")
 public:
  /// Session id, assigned by the server.
  std::string id;
  /// The account the session belongs to.
  std::string account;
  /// Creation time.
  Timestamp created = Timestamp(0);
  /// Last change.
  Timestamp updated = Timestamp(0);
  /// When the server last accepted a request of this session.
  Timestamp lastUsed = Timestamp(0);
  /// Opened through the administrator login.
  bool asAdmin = false;
  /// Where the session was last used.
  std::optional<SessionLocation> lastLocation;
  /// Expiry set by the server.
  std::optional<Timestamp> expires;
  /// The session key; set by the client after the login completes, never sent to the server.
  std::optional<SecretBytes> key;
  /// The device that opened the session.
  std::optional<DeviceInfo> device;

  /// Signs the request: sets its `auth` to a fresh signature over its `params` at the current time.
  void authenticate(Request& request) const;
  /// Signs the response (the server's side): sets its `auth` to a signature over its `result`.
  void authenticate(Response& response) const;
  /// The signature `authenticate(Response&)` would give a response whose `result` has the canonical JSON
  /// `canonicalResult` (the server writes that text once for the signature and the answer).
  [[nodiscard]] RequestAuthentication signResult(std::string_view canonicalResult) const;
  /// True when the response carries `auth` and its signature over `result` is valid for this session
  /// (checked against this session's own id, whatever id the response names).
  [[nodiscard]] bool verify(const Response& response) const;
  /// True when the request carries `auth` and its signature over `params` is valid for this session.
  [[nodiscard]] bool verify(const Request& request) const;
  /// The public view of this session.
  [[nodiscard]] SessionInfo info() const;

  static FieldTable makeFields();
};

}  // namespace qv
