// The App's security audit: every password of the given vaults checked for reuse, weakness and leaks,
// expiry dates compared, and the findings committed with the items.

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvane/app/app.hpp"
#include "quorvane/app/audit.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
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
  std::shared_ptr<BreachService> breach = options_.breachService;
  const SecurityReportSettings settings = state_.account->settings.securityReport;
  // Without a breach service no password could be found leaked: saying none is would be wrong.
  if (settings.compromisedPaswords && !breach)
    fail(ErrorCode::NOT_SUPPORTED, "No password breach service is set up, so leaked passwords cannot be found.");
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
