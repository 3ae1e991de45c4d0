#pragma once
// The client's local persistence: records stored under "<kind>_<id>", with listing and a small query
// language; an in-memory store and a store that keeps nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/storable.hpp"

namespace qv {

/// Options of `Storage::list`.
struct StorageListOptions {
  /// Records to skip (after filtering and sorting).
  std::size_t offset = 0;
  /// Most records to keep while filtering; unlimited when absent.
  std::optional<std::size_t> limit;
  /// A filter (see `filterByQuery`).
  std::optional<Json> query;
  /// Dotted path of the value to sort by.
  std::optional<std::string> orderBy;
  /// "asc" ascending, anything else descending.
  std::string orderByDirection = "asc";
};

/// True when a record's raw form satisfies a query: `{op: "and"|"or", queries: [...]}`,
/// `{op: "not", query}`, `{op: "regex"|"negex", path, value}`, `{op: "gt"|"gte"|"lt"|"lte", path, value}`
/// (false whenever `value` is absent, empty or zero), `{op: "ne", path, value}`, and equality for any
/// other operator or none. Paths are dotted member names.
[[nodiscard]] bool filterByQuery(const Json& raw, const Json& query);

/// Where the client keeps its records. Every operation completes on the caller's event loop.
class Storage {
 public:
  virtual ~Storage() = default;

  /// Stores the record's raw form under its storage key, replacing what was there.
  [[nodiscard]] virtual Task<void> save(const Storable& record) = 0;
  /// Fills the record in place from the key made of its kind and `id`; NOT_FOUND when nothing is
  /// stored there, ENCODING_ERROR when the stored text does not decode.
  [[nodiscard]] virtual Task<void> get(Storable& record, std::string id) = 0;
  /// Moves the text stored under the key made of the record's kind and `id` to a new key of its own
  /// ("unreadable_", the old key, "-" and the current time in milliseconds) and returns that key: a
  /// record that cannot be read is kept for later rescue instead of being overwritten. NOT_FOUND when
  /// nothing is stored there.
  [[nodiscard]] virtual Task<std::string> setAside(const Storable& record, std::string id) = 0;
  /// Removes the record's storage key.
  [[nodiscard]] virtual Task<void> remove(const Storable& record) = 0;
  /// Removes everything.
  [[nodiscard]] virtual Task<void> clear() = 0;
  /// Raw forms of the stored records of a kind that pass the options, in the options' order.
  [[nodiscard]] virtual Task<std::vector<Json>> listRaw(std::string kind, StorageListOptions options) = 0;
  /// How many stored records of a kind satisfy the query.
  [[nodiscard]] virtual Task<std::size_t> countRaw(std::string kind, std::optional<Json> query) = 0;

  /// A new record of class T read from the key made of its kind and `id`.
  template <class T>
  [[nodiscard]] Task<T> get(std::string id) {
    T record;
    co_await get(record, std::move(id));
    co_return record;
  }
  /// The stored records of class T that pass the options.
  template <class T>
  [[nodiscard]] Task<std::vector<T>> list(StorageListOptions options = {}) {
    std::vector<Json> raws = co_await listRaw(std::string(T::KIND), std::move(options));
    std::vector<T> out;
    out.reserve(raws.size());
    for (auto& raw : raws) out.push_back(fromRaw<T>(std::move(raw)));
    co_return out;
  }
  /// How many stored records of class T satisfy the query.
  template <class T>
  [[nodiscard]] Task<std::size_t> count(std::optional<Json> query = std::nullopt) {
    return countRaw(std::string(T::KIND), std::move(query));
  }
};

/// A store of texts under string keys, kept in insertion order, from which the record semantics follow.
/// Implementations supply the four primitives.
class KeyValueStorage : public Storage {
 public:
  using Storage::get;
  Task<void> save(const Storable& record) override;
  Task<void> get(Storable& record, std::string id) override;
  Task<std::string> setAside(const Storable& record, std::string id) override;
  Task<void> remove(const Storable& record) override;
  Task<void> clear() override;
  Task<std::vector<Json>> listRaw(std::string kind, StorageListOptions options) override;
  Task<std::size_t> countRaw(std::string kind, std::optional<Json> query) override;

 protected:
  /// The text stored under a key.
  [[nodiscard]] virtual std::optional<std::string> readText(const std::string& key) = 0;
  /// Stores a text under a key (a replaced key keeps its place in the order).
  virtual void writeText(const std::string& key, const std::string& text) = 0;
  /// `writeText` of text the caller holds; stores that can take it without a copy override this.
  virtual void writeTextView(const std::string& key, std::string_view text) {
    writeText(key, std::string(text));
  }
  /// Removes a key.
  virtual void removeKey(const std::string& key) = 0;
  /// Removes every key.
  virtual void removeAll() = 0;
  /// The texts under keys that start with a prefix, in insertion order.
  [[nodiscard]] virtual std::vector<std::string> textsWithPrefix(const std::string& prefix) = 0;

 private:
  std::vector<Json> filtered(const std::string& kind, const std::optional<Json>& query,
                             std::optional<std::size_t> limit);

  // The size of the largest text saved so far for each kind: the next save of the kind starts with
  // that much room, so a large state is written into one block instead of being copied through every
  // doubling on the way.
  std::map<std::string, std::size_t, std::less<>> largestText_;
};

/// Keeps records in memory for the life of the process.
class MemoryStorage : public KeyValueStorage {
 protected:
  std::optional<std::string> readText(const std::string& key) override;
  void writeText(const std::string& key, const std::string& text) override;
  void removeKey(const std::string& key) override;
  void removeAll() override;
  std::vector<std::string> textsWithPrefix(const std::string& prefix) override;

 private:
  std::map<std::string, std::pair<std::uint64_t, std::string>> entries_;  // key -> (insertion number, text)
  std::uint64_t next_ = 0;
};

/// Keeps nothing: `get` fails with NOT_FOUND, listings are empty.
class VoidStorage : public Storage {
 public:
  using Storage::get;
  Task<void> save(const Storable& record) override;
  Task<void> get(Storable& record, std::string id) override;
  Task<std::string> setAside(const Storable& record, std::string id) override;
  Task<void> remove(const Storable& record) override;
  Task<void> clear() override;
  Task<std::vector<Json>> listRaw(std::string kind, StorageListOptions options) override;
  Task<std::size_t> countRaw(std::string kind, std::optional<Json> query) override;
};

}  // namespace qv
