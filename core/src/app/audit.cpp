// The audit's parts: password digests, the breach test and the texts of the report.

#include "quorvane/app/audit.hpp"

#include <algorithm>
#include <cctype>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {

// Turns a password into a hex SHA-1 digest, tests a digest against a breach service and picks the
// wording for each audit type. The breach test hands the service just the first five characters of
// the digest, then looks for the remaining ones in the returned lines itself. The functions for
// titles, icons and texts keep no state: each maps an optional type to a fixed result, and an
// absent type stands for the audit as a whole.
std::string passwordDigest(std::string_view password) {
  static const HashParams sha1("SHA-1");
  return bytesToHex(getCryptoProvider().hash(asBytes(password), sha1));
}

bool rangeListsDigest(std::string_view body, std::string_view prefix, std::string_view digest) {
  // A digest no longer than its prefix is refused, since the empty remainder would equal an empty
  // line and count as a hit.
  if (digest.size() <= prefix.size() || digest.substr(0, prefix.size()) != prefix) return false;
  const std::string_view wanted = digest.substr(prefix.size());
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find("\r\n", start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    // Cuts the line at its colon, so "00ab:3" becomes "00ab"; a line without one stays whole.
    line = line.substr(0, line.find(':'));
    // The lengths must agree first, because std::equal is given no end for `wanted`. Only the
    // body's side is lower-cased, so a digest with upper-case hex letters after the prefix is
    // never found.
    if (line.size() == wanted.size() &&
        std::equal(line.begin(), line.end(), wanted.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      return true;
    // Steps over the two bytes of the line break. After the last line this lands beyond the body's
    // size and ends the loop.
    start = end + 2;
  }
  return false;
}

// The digest is taken by value so that it lives on in the coroutine while the request is pending;
// `service` is a reference and must outlive the task.
Task<bool> hasPasswordBeenCompromised(BreachService& service, std::string digest) {
  std::string prefix = digest.substr(0, 5);
  const std::string body = co_await service.range(prefix);
  co_return rangeListsDigest(body, prefix, digest);
}

std::string titleTextForAudit(std::optional<AuditType> type) {
  if (!type) return translate("Insecure");
  switch (*type) {
    case AuditType::WeakPassword: return translate("Weak Passwords");
    case AuditType::ReusedPassword: return translate("Reused Passwords");
    case AuditType::CompromisedPassword: return translate("Compromised Passwords");
    case AuditType::ExpiredItem: return translate("Expired Items");
  }
  // Reached only by a value outside the four enumerators.
  return translate("Insecure");
}

// The views point to string literals, so they stay valid for the whole run.
std::string_view iconForAudit(std::optional<AuditType> type) {
  if (!type) return "audit-fail";
  switch (*type) {
    case AuditType::WeakPassword: return "weak";
    case AuditType::ReusedPassword: return "reused";
    case AuditType::CompromisedPassword: return "compromised";
    case AuditType::ExpiredItem: return "expired";
  }
  return "audit-fail";
}

std::string noItemsTextForAudit(std::optional<AuditType> type) {
  if (!type) return translate("You don't have any insecure items!");
  switch (*type) {
    case AuditType::WeakPassword: return translate("You don't have any items with weak passwords!");
    case AuditType::ReusedPassword: return translate("You don't have any items with reused passwords!");
    case AuditType::CompromisedPassword: return translate("You don't have any items with compromised passwords!");
    case AuditType::ExpiredItem: return translate("You don't have any expired items!");
  }
  return translate("You don't have any insecure items!");
}

std::string descriptionForAudit(std::optional<AuditType> type) {
  // Unlike the title, a missing type has no fallback text here: the result is empty.
  if (!type) return {};
  switch (*type) {
    case AuditType::WeakPassword:
      return translate(
          "Passwords are considered weak if they're too short, don't have a lot of variation or contain commonly "
          "used words or phrases. These passwords generally don't offer enough protection against automated "
          "guessing attempts and should be replaced with strong, randomly generated passwords.");
    case AuditType::ReusedPassword:
      return translate(
          "Using the same password in multiple places is strongly discouraged as a data leak in one of those "
          "places will automatically compromise all other accounts/logins using the same password. We recommend "
          "generating strong, random and unique passwords for every single vault item.");
    case AuditType::CompromisedPassword:
      return translate(
          "Compromised passwords are those that have been identified as having been leaked in the past by "
          "comparing them against a database of known data breaches. These passwords can no longer be "
          "considered secure and should be changed immediately.");
    case AuditType::ExpiredItem:
      return translate(
          "Expired items are those that have been identified as being past their set expiry date, which haven't "
          "been updated in a given number of days. These items should be rotated as soon as possible.");
  }
  return {};
}

}  // namespace qv
