#pragma once
// The server's two logs: every create, update and delete of a stored object (with its raw form before
// and after), and every handled request (without its parameters, which may carry secrets).

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/protocol/log_entry.hpp"
#include "storage.hpp"

namespace qv::server {

class Call;

/// A stored object's raw form as the change log keeps it: an encrypted payload above `limit` characters is
/// replaced by a note of its length. Vaults carry megabytes of ciphertext that the log has no use for.
[[nodiscard]] Json forChangeLog(Json raw, std::size_t limit = 4096);
/// `forChangeLog` of a container's raw form, without encoding a payload that the log leaves out. The
/// container is given back as it was.
[[nodiscard]] Json forChangeLog(BaseContainer& record, std::size_t limit = 4096);

/// Writes change log entries inside the caller's transaction, so a change and its entry are kept together.
class ChangeLog {
 public:
  explicit ChangeLog(Storage& storage) : storage_(storage) {}

  /// Records a change: `action` is "create", "update" or "delete"; before/after are raw forms.
  void record(const Call& call, std::string_view action, std::optional<Json> before, std::optional<Json> after);

 private:
  Storage& storage_;
};

/// Collects request log entries and writes them in batches (at most a second late), so that logging
/// does not cost a disk flush per request.
class RequestLog {
 public:
  explicit RequestLog(Storage& storage) : storage_(storage) {}
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  /// Queues an entry; writes the queue when it is full or a second old.
  void add(const RequestLogEntry& entry);
  /// Writes what is queued.
  void flush();

 private:
  Storage& storage_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::pair<std::int64_t, std::string>>> pending_;
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

}  // namespace qv::server
