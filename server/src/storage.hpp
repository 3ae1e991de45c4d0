#pragma once
// Where the server keeps its objects: a small interface of typed collections ("kinds") of JSON texts
// keyed by id, two append-only logs, and transactions. SQLite is the embedded implementation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/serializable.hpp"

namespace qv::server {

/// One page of a listing and the size of the whole result.
struct Page {
  /// The stored texts of the page, oldest first.
  std::vector<std::string> items;
  /// How many there are in all.
  std::int64_t total = 0;
};

/// The server's persistent store.
class Storage {
 public:
  virtual ~Storage() = default;

  /// Runs `fn` in one transaction: everything it writes is committed together when it returns, or
  /// nothing when it throws (the failure is passed on). Transactions nest (inner ones join the outer).
  virtual void transaction(const std::function<void()>& fn) = 0;
  /// The stored text of an object, or nothing.
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view kind, std::string_view id) = 0;
  /// Stores an object (creates it or replaces it in place), with its revision when it has one.
  virtual void put(std::string_view kind, std::string_view id, std::string_view data, std::string_view revision = {}) = 0;
  /// The revision stored with an object (empty when it was stored without), or nothing when there is no object.
  [[nodiscard]] virtual std::optional<std::string> revision(std::string_view kind, std::string_view id) = 0;
  /// Deletes an object; true when there was one.
  virtual bool remove(std::string_view kind, std::string_view id) = 0;
  /// The ids of a kind that start with a prefix (every kind when the prefix is empty), oldest first.
  [[nodiscard]] virtual std::vector<std::string> ids(std::string_view kind, std::string_view prefix) = 0;
  /// A page of the objects of a kind, oldest first.
  [[nodiscard]] virtual Page list(std::string_view kind, std::int64_t offset, std::int64_t limit) = 0;
  /// Appends an entry to a log ("change" or "request").
  virtual void appendLog(std::string_view log, std::string_view id, std::int64_t timeMillis, std::string_view data) = 0;
  /// A page of a log, newest first.
  [[nodiscard]] virtual Page listLog(std::string_view log, std::int64_t offset, std::int64_t limit) = 0;
};

/// Opens (creating when needed) the SQLite store in a directory.
[[nodiscard]] std::unique_ptr<Storage> openSqliteStorage(const std::string& directory);

/// Reads a stored record of class T, or nothing when there is none.
template <class T>
[[nodiscard]] std::optional<T> loadRecord(Storage& storage, std::string_view kind, std::string_view id) {
  auto text = storage.get(kind, id);
  if (!text) return std::nullopt;
  return fromJSON<T>(*text);
}

/// Reads a stored record of class T; NOT_FOUND with `what` when there is none.
template <class T>
[[nodiscard]] T requireRecord(Storage& storage, std::string_view kind, std::string_view id, std::string_view what) {
  auto record = loadRecord<T>(storage, kind, id);
  if (!record) fail(ErrorCode::NOT_FOUND, std::string(what) + " not found.");
  return std::move(*record);
}

/// Stores a record under its kind and id (and its revision, so that it can be read without the record).
void saveRecord(Storage& storage, std::string_view kind, std::string_view id, const Serializable& record,
                std::string_view revision = {});

/// A fresh random revision text.
[[nodiscard]] std::string newRevision();

}  // namespace qv::server
