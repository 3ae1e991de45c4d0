/*
 * Shapes stored objects for the change log and buffers request entries until a batch is worth
 * writing. Changes are appended at once, with large payloads cut by forChangeLog, while request
 * entries wait in pending_ under a mutex until add finds them due or flush is called.
 */
#include "change_log.hpp"

#include <utility>

#include "call.hpp"
#include "log_ids.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"

namespace qv::server {

Json forChangeLog(Json raw, std::size_t limit) {
  if (Json* data = raw.find("encryptedData"); data != nullptr && data->isString() && data->asString().size() > limit)
    *data = Json("omitted: " + std::to_string(data->asString().size()) + " characters");
  return raw;
}

Json forChangeLog(BaseContainer& record, std::size_t limit) {
  // The encoded length is computed from the byte count, so a large payload is measured without
  // being encoded.
  const std::size_t encoded = record.encryptedData ? base64Size(record.encryptedData->size()) : 0;
  if (encoded <= limit) return forChangeLog(record.toRaw(), limit);
  // An empty payload keeps the member in its place; the note of its length takes its value.
  std::optional<Bytes> data = std::exchange(record.encryptedData, Bytes{});
  Json raw;
  try {
    raw = record.toRaw();
  } catch (...) {
    // The payload is put back on this path too, so a failing toRaw() does not leave the caller's
    // record emptied.
    record.encryptedData = std::move(data);
    throw;
  }
  record.encryptedData = std::move(data);
  if (Json* member = raw.find("encryptedData")) *member = Json("omitted: " + std::to_string(encoded) + " characters");
  return raw;
}

void ChangeLog::record(const Call& call, std::string_view action, std::optional<Json> before, std::optional<Json> after) {
  if (before) before = forChangeLog(std::move(*before));
  if (after) after = forChangeLog(std::move(*after));
  ChangeLogEntry entry;
  entry.id = logId();
  entry.time = call.now();
  entry.context = call.logContext();
  entry.action = std::string(action);
  entry.before = std::move(before);
  entry.after = std::move(after);
  storage_.appendLog("change", entry.id, entry.time.millis(), entry.toJSON());
}

RequestLog::~RequestLog() {
  try {
    // An exception leaving a destructor would end the process, so a failed last write is dropped.
    flush();
  } catch (...) {
  }
}

void RequestLog::add(const RequestLogEntry& entry) {
  bool due = false;
  {
    std::lock_guard lock(mutex_);
    pending_.push_back({entry.id, {entry.time.millis(), entry.toJSON()}});
    due = pending_.size() >= 256 || std::chrono::steady_clock::now() - lastFlush_ > std::chrono::seconds(1);
  }
  // Called after the lock is released, since flush takes the same non-recursive mutex.
  if (due) flush();
}

void RequestLog::flush() {
  decltype(pending_) batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock keeps the storage write outside it, so other threads can go on
    // queueing.
    batch.swap(pending_);
    lastFlush_ = std::chrono::steady_clock::now();
  }
  if (batch.empty()) return;
  storage_.transaction([&] {
    for (const auto& [id, entry] : batch) storage_.appendLog("request", id, entry.first, entry.second);
  });
}

}  // namespace qv::server
