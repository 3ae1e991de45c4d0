#include "sessions.hpp"

#include "quorvane/util.hpp"

namespace qv::server {
namespace {
constexpr std::string_view kKind = "session";
constexpr std::int64_t kTouchIntervalMillis = 60'000;
}  // namespace

Sessions::Sessions(Storage& storage, std::function<Timestamp()> clock) : storage_(storage), clock_(std::move(clock)) {}

std::optional<Session> Sessions::find(std::string_view id) {
  if (id.empty()) return std::nullopt;
  return loadRecord<Session>(storage_, kKind, id);
}

Session Sessions::create(const std::string& accountId, bool asAdmin, const DeviceInfo& device, SecretBytes key,
                         std::chrono::seconds lifetime) {
  Session session;
  session.id = uuid();
  session.account = accountId;
  session.created = session.updated = session.lastUsed = clock_();
  session.asAdmin = asAdmin;
  session.expires = Timestamp(session.created.millis() + std::chrono::duration_cast<std::chrono::milliseconds>(lifetime).count());
  session.key = std::move(key);
  session.device = device;
  saveRecord(storage_, kKind, session.id, session);
  return session;
}

void Sessions::touch(const Session& session) {
  const Timestamp now = clock_();
  if (now.millis() - session.lastUsed.millis() < kTouchIntervalMillis) return;
  storage_.transaction([&] {
    auto stored = find(session.id);
    if (!stored) return;  // revoked meanwhile
    stored->lastUsed = now;
    saveRecord(storage_, kKind, stored->id, *stored);
  });
}

bool Sessions::revoke(std::string_view id) { return storage_.remove(kKind, id); }

Json publicSessionRaw(const Session& session) {
  Session copy = clone(session);
  copy.key.reset();
  return copy.toRaw();
}

}  // namespace qv::server
