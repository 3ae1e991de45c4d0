// The security audit over the App's vaults, the breach test and the texts of the report.

#include "quorvane/app/audit.hpp"

#include <algorithm>
#include <cctype>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvane/app/app.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {

std::string passwordDigest(std::string_view password) {
  static const HashParams sha1("SHA-1");
  return bytesToHex(getCryptoProvider().hash(asBytes(password), sha1));
}

bool rangeListsDigest(std::string_view body, std::string_view prefix, std::string_view digest) {
  if (digest.size() <= prefix.size() || digest.substr(0, prefix.size()) != prefix) return false;
  const std::string_view wanted = digest.substr(prefix.size());
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find("\r\n", start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    line = line.substr(0, line.find(':'));
    if (line.size() == wanted.size() &&
        std::equal(line.begin(), line.end(), wanted.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      return true;
    start = end + 2;
  }
  return false;
}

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
  return translate("Insecure");
}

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

namespace {

// How often each password occurs, by digest; the digests are wiped with the table.
struct DigestCounts {
  std::unordered_map<std::string, int> counts;
  DigestCounts() = default;
  DigestCounts(const DigestCounts&) = delete;
  DigestCounts& operator=(const DigestCounts&) = delete;
  ~DigestCounts() {
    // Nothing looks the keys up any more: overwriting them in place is safe here.
    for (auto& entry : counts) {
      auto& key = const_cast<std::string&>(entry.first);
      std::fill(key.begin(), key.end(), '\0');
    }
  }
};

// A password of an item and its digest, wiped when dropped (built in place, never moved).
struct PasswordField {
  std::int64_t position = 0;
  std::string value;
  std::string digest;

  PasswordField() = default;
  PasswordField(const PasswordField&) = delete;
  PasswordField& operator=(const PasswordField&) = delete;
  ~PasswordField() {
    std::fill(value.begin(), value.end(), '\0');
    std::fill(digest.begin(), digest.end(), '\0');
  }
};

// What the result pass needs of one item, copied out of the state before anything is awaited.
struct Candidate {
  std::string itemId;
  std::optional<Timestamp> expiresAt;
  // A deque never moves its elements.
  std::deque<PasswordField> passwords;
};

bool isPasswordField(const Field& field) { return field.type == "password" && !field.value.empty(); }

}  // namespace

Task<void> App::auditVaults(std::optional<std::vector<std::string>> vaultIds, AuditOptions options) {
  if (state_.locked()) co_return;
  if (!options_.breachService)
    options_.breachService = makeHttpBreachService(std::string(DEFAULT_BREACH_SERVICE_URL));
  std::shared_ptr<BreachService> breach = options_.breachService;
  const SecurityReportSettings settings = state_.account->settings.securityReport;
  const std::string accountId = state_.account->id;

  std::vector<std::string> ids;
  if (vaultIds) ids = std::move(*vaultIds);
  else
    for (const Vault& vault : state_.vaults) ids.push_back(vault.id);

  // How often each password occurs over all the given vaults.
  DigestCounts digests;
  auto& occurrences = digests.counts;
  for (const std::string& id : ids) {
    const Vault* vault = getVault(id);
    if (vault == nullptr) continue;
    for (const VaultItem& item : vault->items)
      for (const Field& field : item.fields)
        if (isPasswordField(field)) ++occurrences[passwordDigest(field.value)];
  }

  for (const std::string& id : ids) {
    const Vault* vault = getVault(id);
    if (vault == nullptr || !hasWritePermissions(*vault)) continue;
    if (std::none_of(vault->accessors.begin(), vault->accessors.end(),
                     [&](const Accessor& a) { return a.id == accountId; }))
      continue;

    const Timestamp started = Timestamp::now();
    std::deque<Candidate> candidates;
    for (const VaultItem& item : vault->items) {
      if (options.updateOnlyItemWithId && item.id != *options.updateOnlyItemWithId) continue;
      if (options.updateOnlyIfOutdated && item.lastAudited && item.lastAudited->valid() &&
          item.lastAudited->millis() >= started.millis() - std::chrono::milliseconds(AUDIT_OUTDATED_AFTER).count())
        continue;
      Candidate& candidate = candidates.emplace_back();
      candidate.itemId = item.id;
      candidate.expiresAt = item.expiresAt();
      for (std::size_t i = 0; i < item.fields.size(); ++i) {
        if (!isPasswordField(item.fields[i])) continue;
        PasswordField& field = candidate.passwords.emplace_back();
        field.position = static_cast<std::int64_t>(i);
        field.value = item.fields[i].value;
        field.digest = passwordDigest(field.value);
      }
      if (candidate.passwords.empty() && item.auditResults.empty()) candidates.pop_back();
    }

    bool written = false;
    for (Candidate& candidate : candidates) {
      std::vector<AuditResult> results;
      for (const PasswordField& field : candidate.passwords) {
        const auto count = occurrences.find(field.digest);
        if (count != occurrences.end() && count->second > 1 && settings.reusedPasswords)
          results.push_back({AuditType::ReusedPassword, field.position});
        if (settings.weakPasswords && isPasswordWeak(field.value))
          results.push_back({AuditType::WeakPassword, field.position});
        if (settings.compromisedPaswords) {
          const bool compromised = co_await hasPasswordBeenCompromised(*breach, field.digest);
          if (compromised) results.push_back({AuditType::CompromisedPassword, field.position});
        }
      }
      const Timestamp now = Timestamp::now();
      if (settings.expiredItems && candidate.expiresAt && candidate.expiresAt->valid() &&
          candidate.expiresAt->millis() < now.millis())
        results.push_back({AuditType::ExpiredItem, -1});

      // Written at once (nothing awaited in between), into the vault as it is now.
      Vault* target = findVault(id);
      if (target == nullptr) break;
      const VaultItem* current = target->items.get(candidate.itemId);
      if (current == nullptr) continue;
      VaultItem audited = *current;
      audited.auditResults = std::move(results);
      audited.lastAudited = now;
      target->items.store(std::move(audited), now);
      written = true;
    }
    if (written) {
      publish();
      co_await commitInPlace(id);
    }
  }
}

std::vector<ItemInVault> App::auditedItems() const {
  std::vector<ItemInVault> out;
  for (const Vault& vault : state_.vaults)
    for (const VaultItem& item : vault.items)
      if (!item.auditResults.empty()) out.push_back({item, vault.id});
  return out;
}

}  // namespace qv
