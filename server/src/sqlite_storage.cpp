// The embedded store: one SQLite database file in the data directory, in WAL mode with full
// synchronisation, so that a transaction that returned is on disk even if the process dies right after.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "object_cache.hpp"
#include "storage.hpp"

namespace qv::server {
namespace {

/// A prepared statement in use: bound, stepped, and reset for its next use when it goes out of scope.
class Statement {
 public:
  /// Borrows a statement prepared once (from `cache`) or prepares a one-off one when `cache` is null.
  Statement(sqlite3* db, std::string_view sql, std::unordered_map<std::string_view, sqlite3_stmt*>* cache = nullptr)
      : cached_(cache != nullptr) {
    if (cache != nullptr) {
      if (auto found = cache->find(sql); found != cache->end()) {
        stmt_ = found->second;
        return;
      }
    }
    if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), cache != nullptr ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_,
                           nullptr) != SQLITE_OK)
      throw Err(ErrorCode::SERVER_ERROR, std::string("storage: ") + sqlite3_errmsg(db));
    if (cache != nullptr) cache->emplace(sql, stmt_);
  }
  ~Statement() {
    if (cached_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text) {
    // An empty view may have no storage at all; SQLite would bind NULL for a null pointer.
    sqlite3_bind_text(stmt_, index, text.data() != nullptr ? text.data() : "", int(text.size()), SQLITE_STATIC);
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  /// True when a row is ready.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Err(ErrorCode::SERVER_ERROR, std::string("storage: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
  }
  std::string text(int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
  }
  std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool cached_ = false;
};

/// Creates the database file readable by its owner only, and takes group and other access from one made
/// earlier (and from journal files left by an interrupted run); SQLite gives new journal files the
/// database file's mode.
void restrictToOwner(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) throw Failure("Cannot open the database " + file + ": " + std::strerror(errno));
  // Fails only for a file of another user, which this server then uses as it is.
  (void)::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::error_code ignored;  // absent unless a run was interrupted
    std::filesystem::permissions(file + suffix, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
  }
}

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(const std::string& directory) {
    // The database holds session keys and key store entries: only the server's user may enter the directory.
    std::filesystem::create_directories(directory);
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    const auto file = (std::filesystem::path(directory) / "quorvane.db").string();
    restrictToOwner(file);
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw Failure("Cannot open the database " + file + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    // The server is the database's only user: holding the lock for the whole run spares the file locking
    // calls that every read would otherwise make, and keeps a second server off the same directory.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
    // The revision comes before the data: SQLite reads a row's columns in order, so a revision stored
    // after a vault's megabytes would be reached only through all of its overflow pages.
    exec("CREATE TABLE IF NOT EXISTS objects (seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, "
         "id TEXT NOT NULL, revision TEXT NOT NULL DEFAULT '', data TEXT NOT NULL, UNIQUE(kind, id))");
    exec("CREATE TABLE IF NOT EXISTS logs (seq INTEGER PRIMARY KEY AUTOINCREMENT, log TEXT NOT NULL, "
         "id TEXT NOT NULL, time INTEGER NOT NULL, data TEXT NOT NULL)");
    exec("CREATE INDEX IF NOT EXISTS logs_by_log ON logs (log, seq)");
    // Databases made before revisions were kept beside the data get the column (at the end).
    if (!hasColumn("objects", "revision")) exec("ALTER TABLE objects ADD COLUMN revision TEXT NOT NULL DEFAULT ''");
  }
  ~SqliteStorage() override {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  void transaction(const std::function<void()>& fn) override {
    std::unique_lock lock(mutex_);
    if (depth_ > 0) {
      ++depth_;
      try {
        fn();
      } catch (...) {
        --depth_;
        throw;
      }
      --depth_;
      return;
    }
    exec("BEGIN IMMEDIATE");
    depth_ = 1;
    owner_ = std::this_thread::get_id();
    try {
      fn();
      exec("COMMIT");
    } catch (...) {
      depth_ = 0;
      owner_ = std::thread::id();
      pending_.clear();
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    depth_ = 0;
    owner_ = std::thread::id();
    // Only now is what the transaction wrote the committed state.
    for (auto& change : pending_) {
      if (change.removed) cache_.forget(change.kind, change.id);
      else if (change.data) cache_.store(change.kind, change.id, *change.data, change.revision);
      else cache_.forget(change.kind, change.id);  // too large to keep: read from the database
    }
    pending_.clear();
  }

  std::optional<std::string> get(std::string_view kind, std::string_view id) override {
    if (!inOwnTransaction()) {
      if (auto known = cache_.find(kind, id); known && known->data) return std::move(known->data);
    }
    std::unique_lock lock(mutex_);
    Statement s(db_, "SELECT revision, data FROM objects WHERE kind = ?1 AND id = ?2", &statements_);
    s.bind(1, kind).bind(2, id);
    if (!s.step()) return std::nullopt;
    std::string data = s.text(1);
    // Outside a transaction the row is the committed state, and no commit can run while the lock is held.
    if (depth_ == 0) cache_.store(kind, id, data, s.text(0));
    return data;
  }

  void put(std::string_view kind, std::string_view id, std::string_view data, std::string_view revision) override {
    std::unique_lock lock(mutex_);
    Statement s(db_,
                "INSERT INTO objects (kind, id, data, revision) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT(kind, id) DO UPDATE SET data = excluded.data, revision = excluded.revision",
                &statements_);
    s.bind(1, kind).bind(2, id).bind(3, data).bind(4, revision);
    s.step();
    if (depth_ == 0) {
      cache_.store(kind, id, data, revision);
      return;
    }
    Change change{std::string(kind), std::string(id), false, std::nullopt, std::string(revision)};
    if (data.size() <= ObjectCache::kMaxObjectSize) change.data = std::string(data);
    pending_.push_back(std::move(change));
  }

  std::optional<std::string> revision(std::string_view kind, std::string_view id) override {
    if (!inOwnTransaction()) {
      if (auto known = cache_.find(kind, id)) return std::move(known->revision);
    }
    std::unique_lock lock(mutex_);
    Statement s(db_, "SELECT revision FROM objects WHERE kind = ?1 AND id = ?2", &statements_);
    s.bind(1, kind).bind(2, id);
    if (!s.step()) return std::nullopt;
    std::string revision = s.text(0);
    if (depth_ == 0) cache_.storeRevision(kind, id, revision);
    return revision;
  }

  bool remove(std::string_view kind, std::string_view id) override {
    std::unique_lock lock(mutex_);
    Statement s(db_, "DELETE FROM objects WHERE kind = ?1 AND id = ?2", &statements_);
    s.bind(1, kind).bind(2, id);
    s.step();
    if (depth_ == 0) cache_.forget(kind, id);
    else pending_.push_back(Change{std::string(kind), std::string(id), true, std::nullopt, {}});
    return sqlite3_changes(db_) > 0;
  }

  std::vector<std::string> ids(std::string_view kind, std::string_view prefix) override {
    std::unique_lock lock(mutex_);
    // A range on the key instead of LIKE: ids are outside input and may hold LIKE's wildcards.
    Statement s(db_, "SELECT id FROM objects WHERE kind = ?1 AND id >= ?2 AND substr(id, 1, ?3) = ?2 ORDER BY seq", &statements_);
    s.bind(1, kind).bind(2, prefix).bind(3, std::int64_t(prefix.size()));
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
  }

  Page list(std::string_view kind, std::int64_t offset, std::int64_t limit) override {
    std::unique_lock lock(mutex_);
    Page page;
    {
      Statement count(db_, "SELECT count(*) FROM objects WHERE kind = ?1", &statements_);
      count.bind(1, kind);
      if (count.step()) page.total = count.integer(0);
    }
    Statement s(db_, "SELECT data FROM objects WHERE kind = ?1 ORDER BY seq LIMIT ?2 OFFSET ?3", &statements_);
    s.bind(1, kind).bind(2, limit).bind(3, offset);
    while (s.step()) page.items.push_back(s.text(0));
    return page;
  }

  void appendLog(std::string_view log, std::string_view id, std::int64_t timeMillis, std::string_view data) override {
    std::unique_lock lock(mutex_);
    Statement s(db_, "INSERT INTO logs (log, id, time, data) VALUES (?1, ?2, ?3, ?4)", &statements_);
    s.bind(1, log).bind(2, id).bind(3, timeMillis).bind(4, data);
    s.step();
  }

  Page listLog(std::string_view log, std::int64_t offset, std::int64_t limit) override {
    std::unique_lock lock(mutex_);
    Page page;
    {
      Statement count(db_, "SELECT count(*) FROM logs WHERE log = ?1", &statements_);
      count.bind(1, log);
      if (count.step()) page.total = count.integer(0);
    }
    Statement s(db_, "SELECT data FROM logs WHERE log = ?1 ORDER BY seq DESC LIMIT ?2 OFFSET ?3", &statements_);
    s.bind(1, log).bind(2, limit).bind(3, offset);
    while (s.step()) page.items.push_back(s.text(0));
    return page;
  }

 private:
  /// A write of the running transaction, for the cache once it commits.
  struct Change {
    std::string kind;
    std::string id;
    bool removed = false;
    std::optional<std::string> data;
    std::string revision;
  };

  /// True on the thread that runs the open transaction (its reads must see its own writes).
  [[nodiscard]] bool inOwnTransaction() const { return owner_.load() == std::this_thread::get_id(); }

  bool hasColumn(const char* table, std::string_view column) {
    Statement s(db_, std::string("PRAGMA table_info(") + table + ")");
    while (s.step())
      if (s.text(1) == column) return true;
    return false;
  }

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw Err(ErrorCode::SERVER_ERROR, "storage: " + message);
    }
  }

  sqlite3* db_ = nullptr;
  // Statements prepared once, keyed by their text (the literals in this file).
  std::unordered_map<std::string_view, sqlite3_stmt*> statements_;
  std::recursive_mutex mutex_;
  int depth_ = 0;
  std::atomic<std::thread::id> owner_{};
  std::vector<Change> pending_;
  ObjectCache cache_;
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& directory) {
  return std::make_unique<SqliteStorage>(directory);
}

}  // namespace qv::server
