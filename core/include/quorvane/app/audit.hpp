#pragma once
// The security audit: weak, reused and leaked passwords and expired items, recorded on the items
// themselves. The audit runs through `App::auditVaults`; this header holds its parts and texts. The
// breach service over HTTP is the host layer's (http_breach_service.hpp).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/app/password_strength.hpp"
#include "quorvane/async/async.hpp"
#include "quorvane/model/item.hpp"

namespace qv {

/// Which items an audit run gives new results.
struct AuditOptions {
  /// Only this item.
  std::optional<std::string> updateOnlyItemWithId;
  /// Skip items audited within the last 7 days.
  bool updateOnlyIfOutdated = false;
};

/// What a run of the audit could not do.
struct AuditOutcome {
  /// Why leaked passwords were not looked for (no breach service, or it could not be reached); the
  /// other findings were made, and earlier leak findings were kept as they were.
  std::optional<Err> leakCheckSkipped;
  /// How many range requests went to the breach service (one per distinct digest prefix).
  std::size_t rangeRequests = 0;
};

/// How many range requests the audit has under way at once.
inline constexpr std::size_t AUDIT_PARALLEL_RANGE_REQUESTS = 4;

/// Passwords longer than this many characters are never estimated (and never weak).
inline constexpr std::size_t AUDIT_MAX_ESTIMATED_LENGTH = 100;
/// How long an audit result counts as current for `updateOnlyIfOutdated`.
inline constexpr std::chrono::hours AUDIT_OUTDATED_AFTER{24 * 7};

/// The password-breach range service: given the first five hexadecimal digits of a SHA-1 digest, the
/// suffixes of every known leaked digest with that prefix ("SUFFIX:COUNT" lines).
class BreachService {
 public:
  virtual ~BreachService() = default;
  /// The body of the answer for "range/" + prefix, as text. Fails with FAILED_CONNECTION when the
  /// service cannot be reached and with SERVER_ERROR when it answers with a failure status.
  [[nodiscard]] virtual Task<std::string> range(std::string prefix) = 0;
};

/// The lower-case hexadecimal SHA-1 digest of a password's UTF-8 bytes.
[[nodiscard]] std::string passwordDigest(std::string_view password);
/// Whether a password with this digest (lower-case hexadecimal SHA-1) is listed by the breach service.
/// Only the digest's first five characters leave the machine.
[[nodiscard]] Task<bool> hasPasswordBeenCompromised(BreachService& service, std::string digest);
/// Whether a range answer lists the digest (lines split at CR LF, suffix before the first ":").
[[nodiscard]] bool rangeListsDigest(std::string_view body, std::string_view prefix, std::string_view digest);

/// Title of a type's report section ("Insecure" for a type this version does not know).
[[nodiscard]] std::string titleTextForAudit(std::optional<AuditType> type);
/// Icon name of a type.
[[nodiscard]] std::string_view iconForAudit(std::optional<AuditType> type);
/// What the report says when no item has a result of the type.
[[nodiscard]] std::string noItemsTextForAudit(std::optional<AuditType> type);
/// The explanation of a type (empty for an unknown type).
[[nodiscard]] std::string descriptionForAudit(std::optional<AuditType> type);

}  // namespace qv
