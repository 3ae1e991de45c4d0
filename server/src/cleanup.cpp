#include "cleanup.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "quorvane/protocol/auth.hpp"

namespace qv::server {
namespace {

constexpr std::int64_t kPage = 500;

/// Calls `fn` with every stored text of a kind, a page at a time.
template <class F>
void forEachStored(Storage& storage, std::string_view kind, F&& fn) {
  for (std::int64_t offset = 0;; offset += kPage) {
    const Page page = storage.list(kind, offset, kPage);
    for (const auto& text : page.items) fn(text);
    if (std::int64_t(page.items.size()) < kPage) break;
  }
}

bool expired(const std::optional<Timestamp>& expires, std::int64_t now) { return expires && expires->millis() <= now; }

}  // namespace

CleanupCounts cleanUp(Services& services) {
  CleanupCounts counts;
  Storage& storage = services.storage;
  const std::int64_t now = services.clock().millis();

  // Expired sessions: collected first, deleted after, so that the listing does not shift under the pages.
  std::vector<std::string> expiredSessions;
  forEachStored(storage, "session", [&](const std::string& text) {
    try {
      const auto session = fromJSON<Session>(text);
      if (expired(session.expires, now)) expiredSessions.push_back(session.id);
    } catch (const std::exception&) {
      // An unreadable row is left for an operator to look at.
    }
  });
  for (const auto& id : expiredSessions)
    if (services.sessions.revoke(id)) ++counts.sessions;

  // Authentication records: expired session entries go; records of addresses that never signed up go when
  // their last request is over and they hold nothing else.
  const std::int64_t staleAfter = 2 * millis(services.config.authRequestLifetime);
  std::vector<std::string> ids;
  forEachStored(storage, "auth", [&](const std::string& text) {
    try {
      ids.push_back(fromJSON<Auth>(text).id);
    } catch (const std::exception&) {
    }
  });
  for (const auto& id : ids) {
    storage.transaction([&] {
      auto auth = loadRecord<Auth>(storage, "auth", id);
      if (!auth) return;
      if (auth->accountStatus == AccountStatus::Unregistered) {
        std::int64_t last = auth->created.millis();
        for (const auto& r : auth->authRequests) last = std::max(last, r.created.millis());
        const bool holdsNothing = auth->invites.empty() && !auth->legacyData && auth->keyStoreEntries.empty() &&
                                  auth->authenticators.empty() && !auth->account;
        if (holdsNothing && last + staleAfter < now) {
          if (storage.remove("auth", id)) ++counts.authRecords;
          return;
        }
      }
      const auto before = auth->sessions.size();
      auto& list = auth->sessions;
      list.erase(std::remove_if(list.begin(), list.end(), [&](const SessionInfo& s) { return expired(s.expires, now); }),
                 list.end());
      if (list.size() != before) saveRecord(storage, "auth", id, *auth);
    });
  }
  return counts;
}

}  // namespace qv::server
