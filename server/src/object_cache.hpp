#pragma once
// Committed objects kept in memory for the store: reads of small objects (accounts, sessions,
// organizations) and of revisions skip the database and never wait for a running write transaction.

#include <cstddef>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::server {

/// A map from (kind, id) to an object's committed text and revision. The store updates it only with what
/// it has committed, and fills it only while no commit can happen, so a hit is always the committed state.
class ObjectCache {
 public:
  /// Objects above this size are not kept (their revision is).
  static constexpr std::size_t kMaxObjectSize = 64 * 1024;

  struct Entry {
    /// The text; nothing when the object is too large to keep.
    std::optional<std::string> data;
    std::string revision;
  };

  /// What is known of an object: an entry, or nothing when it is not in memory.
  [[nodiscard]] std::optional<Entry> find(std::string_view kind, std::string_view id) const {
    std::shared_lock lock(mutex_);
    auto found = entries_.find(key(kind, id));
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }

  /// Keeps an object's committed state.
  void store(std::string_view kind, std::string_view id, std::string_view data, std::string_view revision) {
    Entry entry;
    if (data.size() <= kMaxObjectSize) entry.data = std::string(data);
    entry.revision = std::string(revision);
    std::unique_lock lock(mutex_);
    insert(key(kind, id), std::move(entry), true);
  }

  /// Keeps an object's committed revision when nothing is known of it yet.
  void storeRevision(std::string_view kind, std::string_view id, std::string_view revision) {
    Entry entry;
    entry.revision = std::string(revision);
    std::unique_lock lock(mutex_);
    insert(key(kind, id), std::move(entry), false);
  }

  /// Forgets an object (deleted, or its state is not known any more).
  void forget(std::string_view kind, std::string_view id) {
    std::unique_lock lock(mutex_);
    if (auto found = entries_.find(key(kind, id)); found != entries_.end()) {
      bytes_ -= size(found->second);
      entries_.erase(found);
    }
  }

 private:
  static constexpr std::size_t kMaxBytes = 256 * 1024 * 1024;
  static constexpr std::size_t kMaxEntries = 1'000'000;

  // With the lock held: stores an entry, replacing a present one only when asked to.
  void insert(std::string k, Entry entry, bool replace) {
    if (auto found = entries_.find(k); found != entries_.end()) {
      if (!replace) return;
      bytes_ -= size(found->second);
      entries_.erase(found);
    }
    // A bound on memory: past it, start over (objects are read again from the database).
    if (bytes_ + size(entry) > kMaxBytes || entries_.size() >= kMaxEntries) {
      entries_.clear();
      bytes_ = 0;
    }
    bytes_ += size(entry);
    entries_.emplace(std::move(k), std::move(entry));
  }

  static std::string key(std::string_view kind, std::string_view id) {
    std::string k;
    k.reserve(kind.size() + 1 + id.size());
    k.append(kind).push_back('\0');
    k.append(id);
    return k;
  }
  static std::size_t size(const Entry& e) { return (e.data ? e.data->size() : 0) + e.revision.size() + 64; }

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t bytes_ = 0;
};

}  // namespace qv::server
