// The App's security audit: every password of the given vaults checked for reuse, weakness and leaks,
// expiry dates compared, and the findings committed with the items.

#include "quorvane/app/app.hpp"  // first: it prepares the asio coroutine headers

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quorvane/app/audit.hpp"
#include "quorvane/async/completion.hpp"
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

// The ranges of every prefix, asked for by a few workers at once; the first failure stops them all.
struct RangeLookup {
  std::vector<std::string> prefixes;
  std::unordered_map<std::string, std::string> bodies;
  std::size_t next = 0;
  std::size_t running = 0;
  std::size_t asked = 0;
  std::optional<Err> failure;
};

Task<void> rangeWorker(std::shared_ptr<BreachService> breach, std::shared_ptr<RangeLookup> lookup,
                       std::shared_ptr<Completion<std::monostate>> done) {
  while (!lookup->failure && lookup->next < lookup->prefixes.size()) {
    const std::string prefix = lookup->prefixes[lookup->next++];
    ++lookup->asked;
    std::optional<Err> failed;
    try {
      lookup->bodies[prefix] = co_await breach->range(prefix);
    } catch (...) {
      failed = Err::from(std::current_exception());
    }
    if (failed && !lookup->failure) lookup->failure = std::move(failed);
  }
  if (--lookup->running == 0) done->resolve(std::monostate{});
}

}  // namespace

Task<AuditOutcome> App::auditVaults(std::optional<std::vector<std::string>> vaultIds, AuditOptions options) {
  AuditOutcome outcome;
  if (state_.locked()) co_return outcome;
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

  // The items to audit, vault by vault, copied out before anything is awaited.
  const Timestamp started = Timestamp::now();
  std::deque<std::pair<std::string, std::deque<Candidate>>> work;  // never moves its elements
  for (const std::string& id : ids) {
    const Vault* vault = getVault(id);
    if (vault == nullptr || !hasWritePermissions(*vault)) continue;
    if (std::none_of(vault->accessors.begin(), vault->accessors.end(),
                     [&](const Accessor& a) { return a.id == accountId; }))
      continue;
    std::deque<Candidate>& candidates = work.emplace_back(id, std::deque<Candidate>{}).second;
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
  }

  // Leaked passwords: one range per distinct prefix (only five digits of a digest ever leave).
  auto lookup = std::make_shared<RangeLookup>();
  if (settings.compromisedPaswords) {
    std::set<std::string> prefixes;
    for (const auto& [id, candidates] : work)
      for (const Candidate& candidate : candidates)
        for (const PasswordField& field : candidate.passwords) prefixes.insert(field.digest.substr(0, 5));
    if (!breach) {
      outcome.leakCheckSkipped =
          Err(ErrorCode::NOT_SUPPORTED, "No password breach service is set up, so leaked passwords cannot be found.");
    } else if (!prefixes.empty()) {
      lookup->prefixes.assign(prefixes.begin(), prefixes.end());
      auto done = std::make_shared<Completion<std::monostate>>(executor_);
      lookup->running = std::min(AUDIT_PARALLEL_RANGE_REQUESTS, lookup->prefixes.size());
      for (std::size_t i = 0, n = lookup->running; i < n; ++i)
        boost::asio::co_spawn(executor_, rangeWorker(breach, lookup, done), boost::asio::detached);
      co_await done->wait();
      outcome.rangeRequests = lookup->asked;
      if (lookup->failure) outcome.leakCheckSkipped = lookup->failure;
    }
    if (state_.locked()) co_return outcome;
  }
  const bool checkLeaks = settings.compromisedPaswords && !outcome.leakCheckSkipped;

  for (auto& [id, candidates] : work) {
    bool written = false;
    for (Candidate& candidate : candidates) {
      Vault* target = findVault(id);
      if (target == nullptr) break;
      const VaultItem* current = target->items.get(candidate.itemId);
      if (current == nullptr) continue;
      std::vector<AuditResult> results;
      for (const PasswordField& field : candidate.passwords) {
        const auto count = occurrences.find(field.digest);
        if (count != occurrences.end() && count->second > 1 && settings.reusedPasswords)
          results.push_back({AuditType::ReusedPassword, field.position});
        if (settings.weakPasswords && isPasswordWeak(field.value))
          results.push_back({AuditType::WeakPassword, field.position});
        if (checkLeaks) {
          const std::string prefix = field.digest.substr(0, 5);
          const auto body = lookup->bodies.find(prefix);
          if (body != lookup->bodies.end() && rangeListsDigest(body->second, prefix, field.digest))
            results.push_back({AuditType::CompromisedPassword, field.position});
        } else if (settings.compromisedPaswords) {
          // Not looked up this time: what an earlier run found still stands.
          for (const AuditResult& earlier : current->auditResults)
            if (earlier.type == AuditType::CompromisedPassword && earlier.fieldIndex == field.position)
              results.push_back(earlier);
        }
      }
      const Timestamp now = Timestamp::now();
      if (settings.expiredItems && candidate.expiresAt && candidate.expiresAt->valid() &&
          candidate.expiresAt->millis() < now.millis())
        results.push_back({AuditType::ExpiredItem, -1});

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
  co_return outcome;
}

std::vector<ItemInVault> App::auditedItems() const {
  std::vector<ItemInVault> out;
  for (const Vault& vault : state_.vaults)
    for (const VaultItem& item : vault.items)
      if (!item.auditResults.empty()) out.push_back({item, vault.id});
  return out;
}

}  // namespace qv
