/*
 * Keeps sessions in the storage under one kind, with an in-memory copy per id that spares repeated
 * reads. A lookup tries the memory, then the store, with the mutex released during the store read.
 * A new session goes to the store alone and enters the memory at its first lookup.
 */
#include "sessions.hpp"

#include "config.hpp"
#include "quorvane/crypto/util.hpp"

namespace qv::server {
namespace {
constexpr std::string_view kKind = "session";
constexpr std::int64_t kTouchIntervalMillis = 60'000;
// Beyond this many sessions in memory the memory starts over (they are read again from the store).
constexpr std::size_t kCacheLimit = 100'000;
}  // namespace

Sessions::Sessions(Storage& storage, std::function<Timestamp()> clock) : storage_(storage), clock_(std::move(clock)) {}

std::optional<Session> Sessions::find(std::string_view id) {
  if (id.empty()) return std::nullopt;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (auto found = cache_.find(std::string(id)); found != cache_.end()) return found->second;
    generation = generation_;
  }
  auto stored = loadRecord<Session>(storage_, kKind, id);
  if (!stored) return std::nullopt;
  std::lock_guard lock(mutex_);
  // With generation 7 at the first lock and 8 here, the record is still returned but not kept.
  if (generation == generation_) {
    if (cache_.size() >= kCacheLimit) cache_.clear();
    cache_.emplace(stored->id, *stored);
  }
  return stored;
}

Session Sessions::create(const std::string& accountId, bool asAdmin, const DeviceInfo& device, SecretBytes key,
                         std::chrono::seconds lifetime) {
  Session session;
  session.id = uuid();
  session.account = accountId;
  // One clock reading serves all three times, so a touch within the first minute writes nothing.
  session.created = session.updated = session.lastUsed = clock_();
  session.asAdmin = asAdmin;
  session.expires = Timestamp(session.created.millis() + millis(lifetime));
  session.key = std::move(key);
  session.device = device;
  saveRecord(storage_, kKind, session.id, session);
  return session;
}

void Sessions::touch(const Session& session) {
  const Timestamp now = clock_();
  // Last used at 100'000, a call at 159'999 is skipped and one at 160'000 writes.
  if (now.millis() - session.lastUsed.millis() < kTouchIntervalMillis) return;
  storage_.transaction([&] {
    // Read again inside the transaction: saving the caller's copy would bring a deleted session
    // back.
    auto stored = loadRecord<Session>(storage_, kKind, session.id);
    if (!stored) return;  // revoked meanwhile
    stored->lastUsed = now;
    saveRecord(storage_, kKind, stored->id, *stored);
  });
  std::lock_guard lock(mutex_);
  if (auto found = cache_.find(session.id); found != cache_.end()) found->second.lastUsed = now;
}

bool Sessions::revoke(std::string_view id) {
  {
    std::lock_guard lock(mutex_);
    cache_.erase(std::string(id));
    ++generation_;
  }
  // The answer comes from the store, so a session that was never in memory counts too.
  return storage_.remove(kKind, id);
}

Json publicSessionRaw(const Session& session) {
  Session copy = clone(session);
  copy.key.reset();
  return copy.toRaw();
}

}  // namespace qv::server
