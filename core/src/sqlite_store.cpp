/*
 * Keeps text values under string keys in one SQLite table. The constructor prepares the directory
 * and file, sets SQLite's allocator, opens the connection and creates the table, in that order.
 * The reads and writes then take the connection's mutex, prepare a Statement, bind it and step it,
 * and the Statement is finalized before the lock is released. Errors from preparing, stepping or
 * running SQL become Failure exceptions.
 */
#include "quorvane/sqlite_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "huge_pages.hpp"
#include "quorvane/error.hpp"

namespace qv {
namespace {

// Owns one prepared statement for the length of a scope. Copying is off because two owners would
// finalize the same statement twice.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    // On failure SQLite leaves the statement null, so throwing here leaks nothing although the
    // destructor will not run.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw Failure(std::string("Local database error: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must stay alive
    // and unchanged until the last step. Parameter indexes start at 1.
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    return *this;
  }
  Statement& bind(int index, sqlite3_int64 number) {
    sqlite3_bind_int64(stmt_, index, number);
    return *this;
  }
  /// Steps once; true when a row is there.
  bool step(sqlite3* db) {
    // A statement that returns no rows does all its work in this one call and gives false.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Failure(std::string("Local database error: ") + sqlite3_errmsg(db));
  }
  std::string text(int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The byte count is asked for after the text, so it measures the UTF-8 form, and it keeps any
    // zero bytes inside the value. A NULL column becomes an empty string.
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// SQLite builds each row's record in one allocation before writing it to pages: a fresh block of the
// state's whole size on every save. Large blocks get the huge page advice (see huge_pages.hpp); the
// allocator is SQLite's own otherwise. This can only be set before SQLite starts: if something else in
// the process started it first, the default allocator stays, which changes nothing but speed.
sqlite3_mem_methods defaultMemory{};

void* adviseBlock(void* block, int size) {
  if (block != nullptr && size > 0) detail::adviseHugePages(block, static_cast<std::size_t>(size));
  return block;
}

void useHugePagesForLargeBlocks() {
  // Before SQLite starts, a second run would read the wrapper back into defaultMemory, and the
  // wrapper would then call itself without end.
  static std::once_flag once;
  std::call_once(once, [] {
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &defaultMemory) != SQLITE_OK ||
        defaultMemory.xMalloc == nullptr)
      return;
    // The copy keeps SQLite's own free, size and setup functions. The lambdas must capture nothing
    // to become plain function pointers, which is why defaultMemory lives outside the function.
    sqlite3_mem_methods advised = defaultMemory;
    advised.xMalloc = [](int size) { return adviseBlock(defaultMemory.xMalloc(size), size); };
    advised.xRealloc = [](void* block, int size) {
      return adviseBlock(defaultMemory.xRealloc(block, size), size);
    };
    (void)sqlite3_config(SQLITE_CONFIG_MALLOC, &advised);
  });
}

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied and then freed before the throw.
    std::string text = message ? message : "unknown failure";
    sqlite3_free(message);
    throw Failure("Local database error: " + text);
  }
}

}  // namespace

struct SqliteStore::Db {
  sqlite3* handle = nullptr;
  std::mutex mutex;
  // Also runs when the store's constructor throws after db_ is made. SQLite wants the handle
  // closed even after a failed open, and closing a null handle does nothing.
  ~Db() { sqlite3_close_v2(handle); }
};

SqliteStore::SqliteStore(const std::filesystem::path& file) : file_(file), db_(std::make_unique<Db>()) {
  // Errors here are not raised at once; if the directory could not be made, opening the file below
  // fails and throws.
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, ec);
  }
  // Create the file readable by the user only before SQLite opens it (its journal files copy the mode).
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw Failure("Could not open the local database " + file.string());
  ::close(fd);
  // Must come before the open, which starts SQLite; after that it refuses a new allocator.
  useHugePagesForLargeBlocks();
  // There is no create flag, because the file already exists with its restricted mode.
  if (sqlite3_open_v2(file.c_str(), &db_->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
    throw Failure("Could not open the local database " + file.string());
  // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(db_->handle, 5000);
  // The page size has to be set before WAL mode, which fixes it. The UNIQUE key is what the upsert
  // in writeTextView relies on.
  exec(db_->handle, "PRAGMA page_size=65536; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                    "CREATE TABLE IF NOT EXISTS entries ("
                    " seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);");
}

// Defined here because deleting the Db needs its complete type.
SqliteStore::~SqliteStore() = default;

std::optional<std::string> SqliteStore::readText(const std::string& key) {
  std::lock_guard lock(db_->mutex);
  Statement s(db_->handle, "SELECT value FROM entries WHERE key = ?1");
  s.bind(1, key);
  // A missing key gives nothing, while a stored empty text gives an empty string.
  if (!s.step(db_->handle)) return std::nullopt;
  return s.text(0);
}

void SqliteStore::writeText(const std::string& key, const std::string& text) {
  writeTextView(key, text);
}

void SqliteStore::writeTextView(const std::string& key, std::string_view text) {
  std::lock_guard lock(db_->mutex);
  // Updating in place keeps the row's seq, so an overwritten entry holds its position in
  // textsWithPrefix. A replace would delete the row and move it to the end.
  Statement s(db_->handle,
              "INSERT INTO entries (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  s.bind(1, key).bind(2, text);
  s.step(db_->handle);
}

void SqliteStore::removeKey(const std::string& key) {
  std::lock_guard lock(db_->mutex);
  // Deleting a key that is not stored is no error.
  Statement s(db_->handle, "DELETE FROM entries WHERE key = ?1");
  s.bind(1, key);
  s.step(db_->handle);
}

void SqliteStore::removeAll() {
  std::lock_guard lock(db_->mutex);
  exec(db_->handle, "DELETE FROM entries");
}

std::vector<std::string> SqliteStore::textsWithPrefix(const std::string& prefix) {
  std::lock_guard lock(db_->mutex);
  // Rows come in the order their keys were first inserted. An empty prefix matches every row.
  Statement s(db_->handle, "SELECT value FROM entries WHERE substr(key, 1, ?1) = ?2 ORDER BY seq");
  s.bind(1, static_cast<sqlite3_int64>(prefix.size())).bind(2, prefix);
  std::vector<std::string> out;
  while (s.step(db_->handle)) out.push_back(s.text(0));
  return out;
}

std::filesystem::path defaultDataDirectory() {
  // A variable that is set but empty counts as unset, here and below.
  if (const char* dir = std::getenv("QUORVANE_DATA_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "quorvane";
  const char* home = std::getenv("HOME");
  // Without HOME the path is relative to the current directory.
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "quorvane";
}

}  // namespace qv
