/*
 * Stores texts by key in an SQLite table, moving large ones into separate files beside the
 * database that their rows name. A value file is written and synced before the row naming it is
 * committed, and a replaced file is unlinked only after the commit. A crash in between can thus
 * leave an unneeded file but not a row whose file was never written; the constructor sweeps such
 * leftovers. Writers hold an immediate transaction, whereas readers take none and read the row
 * again if its file has vanished.
 */
#include "quorvane/host/sqlite_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_set>

#include "file_io.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

class Statement {
 public:
  // A throw here skips the destructor, which loses nothing: SQLite sets the statement to null when
  // preparing fails.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw Failure(std::string("Local database error: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_STATIC means SQLite keeps the pointer without copying, so the caller's text must stay
  // alive and unchanged until the last step.
  Statement& bind(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    return *this;
  }
  Statement& bind(int index, sqlite3_int64 number) {
    sqlite3_bind_int64(stmt_, index, number);
    return *this;
  }
  // The text is bound by pointer here too, so the optional must outlive the statement's steps.
  Statement& bindOptional(int index, const std::optional<std::string>& text) {
    if (text) return bind(index, std::string_view(*text));
    sqlite3_bind_null(stmt_, index);
    return *this;
  }
  /// Steps once; true when a row is there.
  bool step(sqlite3* db) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Failure(std::string("Local database error: ") + sqlite3_errmsg(db));
  }
  std::string text(int column) {
    // The text is fetched before its byte count, since fetching may convert the value and change
    // the length. Using the count keeps embedded zero bytes; NULL becomes an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }
  std::optional<std::string> optionalText(int column) {
    // Tells NULL from an empty string, which text() alone would not. Callers rely on this: a NULL
    // file means the value is in the row.
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return text(column);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message belongs to SQLite and is copied before being freed, so that the exception can
    // carry it.
    std::string text = message ? message : "unknown failure";
    sqlite3_free(message);
    throw Failure("Local database error: " + text);
  }
}

// One write transaction, taken at once (so no other process writes between our read of a row and the
// new value); rolled back unless committed.
class Transaction {
 public:
  // If BEGIN fails, the constructor throws and the destructor does not run, so no rollback is
  // tried without a transaction.
  explicit Transaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    // Calls SQLite directly and ignores the result, because the throwing helper must not be used
    // in a destructor.
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    exec(db_, "COMMIT");
    // Cleared only after COMMIT succeeds; a failed commit leaves it set and the destructor rolls
    // back.
    open_ = false;
  }

 private:
  sqlite3* db_;
  bool open_ = true;
};

// Value files are named by the store only: "v" and 16 hexadecimal digits. A row naming anything else
// is damaged (or forged) and is never used as a path.
constexpr std::size_t kValueNameLength = 17;

// Accepts lowercase digits only, as freshValueFileName makes them. With no slash or dot allowed, a
// name such as "../x" cannot lead out of the values directory.
bool isValueFileName(std::string_view name) {
  if (name.size() != kValueNameLength || name[0] != 'v') return false;
  for (char c : name.substr(1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string freshValueFileName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t bits = random();
  std::string name(kValueNameLength, 'v');
  // Each step uses the lowest four bits, so 16 digits consume all 64. For bits 0x1f the name is
  // "vf1" followed by fourteen zeros.
  for (std::size_t i = 1; i < kValueNameLength; ++i, bits >>= 4) name[i] = kDigits[bits & 15];
  return name;
}

[[noreturn]] void failFile(const char* what, const std::filesystem::path& path, int error) {
  throw Failure(std::string("Local database error: could not ") + what + " " + path.string() + ": " +
                std::strerror(error));
}

// Makes a directory entry change (a created file) durable.
void syncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failFile("open", dir, errno);
  const int rc = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (rc != 0) failFile("sync", dir, error);
}

// The names of the value files the rows name.
std::unordered_set<std::string> namedValueFiles(sqlite3* db) {
  std::unordered_set<std::string> names;
  Statement s(db, "SELECT file FROM entries WHERE file IS NOT NULL");
  while (s.step(db)) names.insert(s.text(0));
  return names;
}

// A value file that went away between reading its row and opening it: another process replaced the
// value. Reading again from the row finds the new file.
struct ValueFileGone {};
// Counts the first read as well: the third vanished file in a row becomes a Failure.
constexpr int kReadAttempts = 3;

}  // namespace

struct SqliteStore::Db {
  sqlite3* handle = nullptr;
  std::mutex mutex;
  // Closing a null handle does nothing. SQLite usually supplies a handle even when opening fails,
  // and this releases it then too.
  ~Db() { sqlite3_close_v2(handle); }
};

SqliteStore::SqliteStore(const std::filesystem::path& file, std::size_t largeText)
    : file_(file), values_(file.string() + "-values"), largeText_(largeText), db_(std::make_unique<Db>()) {
  // Errors from these two calls are ignored; a directory that could not be made shows up when the
  // file is opened below.
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, ec);
  }
  // Create the file readable by the user only before SQLite opens it (its journal files copy the mode).
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw Failure("Could not open the local database " + file.string());
  ::close(fd);
  if (sqlite3_open_v2(file.c_str(), &db_->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
    throw Failure("Could not open the local database " + file.string());
  // Waits up to 5000 ms for another process's lock. It is set before the first SQL so that the
  // schema setup waits too.
  sqlite3_busy_timeout(db_->handle, 5000);
  // The page size has to come before WAL mode, after which it can no longer change. With
  // synchronous=FULL a commit is synced before it returns, which matters because old value files
  // are unlinked right afterwards.
  exec(db_->handle, "PRAGMA page_size=65536; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                    "CREATE TABLE IF NOT EXISTS entries ("
                    " seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL,"
                    " file TEXT);");
  // A database from before value files has no `file` column: every value is in its row.
  bool hasFileColumn = false;
  {
    Statement columns(db_->handle, "SELECT name FROM pragma_table_info('entries')");
    while (columns.step(db_->handle)) hasFileColumn = hasFileColumn || columns.text(0) == "file";
  }
  // Existing rows get NULL in the new column, which readers take to mean that the value is in the
  // row.
  if (!hasFileColumn) exec(db_->handle, "ALTER TABLE entries ADD COLUMN file TEXT");
  removeUnnamedValueFiles();
}

SqliteStore::~SqliteStore() = default;

std::string SqliteStore::readValueFile(const std::string& name) const {
  if (!isValueFileName(name)) throw Failure("Local database error: a record names an invalid value file");
  const std::filesystem::path path = values_ / name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Kept apart from other errors so that callers can read the row again.
    if (errno == ENOENT) throw ValueFileGone{};
    failFile("open", path, errno);
  }
  struct stat st {};
  std::string text;
  int error = 0;
  if (::fstat(fd, &st) != 0) error = errno;
  else text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  if (error == 0) error = detail::readAll(fd, text.data(), text.size(), done);
  ::close(fd);
  if (error != 0) failFile("read", path, error);
  // The file may have given fewer bytes than fstat reported, so the text is cut to what was read.
  text.resize(done);
  return text;
}

std::string SqliteStore::writeValueFile(std::string_view text) const {
  std::error_code ec;
  if (!std::filesystem::is_directory(values_, ec)) {
    // Finding the directory already there is no error, so another process may create it between
    // the check and this call.
    std::filesystem::create_directory(values_, ec);
    if (ec) failFile("create", values_, ec.value());
    std::filesystem::permissions(values_, std::filesystem::perms::owner_all, ec);
    // A database given as a bare file name has no parent path; its directory is then the current
    // one.
    syncDirectory(values_.parent_path().empty() ? std::filesystem::path(".") : values_.parent_path());
  }
  std::string name;
  std::filesystem::path path;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    name = freshValueFileName();
    path = values_ / name;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes a name already in use fail rather than overwrite. Only that case is retried,
    // with attempts 0 to 8 giving nine names in all.
    if (fd < 0 && (errno != EEXIST || attempt == 8)) failFile("create", path, errno);
  }
  int error = detail::writeAll(fd, text.data(), text.size());
  // On the disk before any row names it.
  if (error == 0 && ::fdatasync(fd) != 0) error = errno;
  ::close(fd);
  if (error == 0) {
    try {
      // Syncing the contents does not cover the directory entry. If this fails, the file is
      // removed, as no row will name it.
      syncDirectory(values_);
    } catch (...) {
      ::unlink(path.c_str());
      throw;
    }
    return name;
  }
  ::unlink(path.c_str());
  failFile("write", path, error);
}

// Unlink errors are ignored: a file left behind has no row and is swept at a later start. The name
// check keeps a damaged row from deleting something else.
void SqliteStore::removeValueFiles(const std::vector<std::string>& names) const noexcept {
  for (const std::string& name : names)
    if (isValueFileName(name)) ::unlink((values_ / name).c_str());
}

void SqliteStore::removeUnnamedValueFiles() {
  std::error_code ec;
  if (!std::filesystem::is_directory(values_, ec)) return;
  try {
    // Under the write lock: a file another process is writing for its transaction is named once it
    // commits.
    Transaction transaction(db_->handle);
    const std::unordered_set<std::string> named = namedValueFiles(db_->handle);
    // Names are gathered first, so the directory does not change while it is being iterated.
    std::vector<std::string> unnamed;
    for (const auto& entry : std::filesystem::directory_iterator(values_, ec)) {
      std::string name = entry.path().filename().string();
      if (isValueFileName(name) && !named.contains(name)) unnamed.push_back(std::move(name));
    }
    removeValueFiles(unnamed);
    transaction.commit();
  } catch (const Failure&) {
    // Another process held the database past the timeout: the files stay for the next start.
  }
}

std::optional<std::string> SqliteStore::readText(const std::string& key) {
  std::lock_guard lock(db_->mutex);
  for (int attempt = 1;; ++attempt) {
    // Prepared anew on each attempt. Destroying the old statement ends its read snapshot, so the
    // next one can see the row another process committed.
    Statement s(db_->handle, "SELECT value, file FROM entries WHERE key = ?1");
    s.bind(1, key);
    if (!s.step(db_->handle)) return std::nullopt;
    const std::optional<std::string> file = s.optionalText(1);
    if (!file) return s.text(0);
    try {
      return readValueFile(*file);
    } catch (const ValueFileGone&) {
      if (attempt == kReadAttempts) throw Failure("Local database error: the value file of " + key + " is missing");
    }
  }
}

void SqliteStore::writeText(const std::string& key, const std::string& text) {
  writeTextView(key, text);
}

void SqliteStore::writeTextView(const std::string& key, std::string_view text) {
  std::lock_guard lock(db_->mutex);
  Transaction transaction(db_->handle);
  std::optional<std::string> replaced;
  {
    Statement s(db_->handle, "SELECT file FROM entries WHERE key = ?1");
    s.bind(1, key);
    if (s.step(db_->handle)) replaced = s.optionalText(0);
  }
  std::optional<std::string> file;
  // The limit itself counts as large: with a limit of 1000, 999 bytes stay in the row and 1000 go
  // to a file.
  if (text.size() >= largeText_) file = writeValueFile(text);
  try {
    // Updating on conflict keeps the row's seq, so a replaced value keeps its place in
    // textsWithPrefix. Deleting and inserting again would move it to the end.
    Statement s(db_->handle,
                "INSERT INTO entries (key, value, file) VALUES (?1, ?2, ?3)"
                " ON CONFLICT(key) DO UPDATE SET value = excluded.value, file = excluded.file");
    s.bind(1, key).bind(2, file ? std::string_view("") : text).bindOptional(3, file);
    s.step(db_->handle);
    transaction.commit();
  } catch (...) {
    // The row naming the new file was not committed, so the file goes; the transaction's
    // destructor then rolls back.
    if (file) removeValueFiles({*file});
    throw;
  }
  // Must follow the commit: after a rollback the old row would still name this file.
  if (replaced) removeValueFiles({*replaced});
}

void SqliteStore::removeKey(const std::string& key) {
  std::lock_guard lock(db_->mutex);
  Transaction transaction(db_->handle);
  std::optional<std::string> file;
  {
    Statement s(db_->handle, "SELECT file FROM entries WHERE key = ?1");
    s.bind(1, key);
    if (s.step(db_->handle)) file = s.optionalText(0);
  }
  Statement s(db_->handle, "DELETE FROM entries WHERE key = ?1");
  s.bind(1, key);
  s.step(db_->handle);
  transaction.commit();
  if (file) removeValueFiles({*file});
}

void SqliteStore::removeAll() {
  std::lock_guard lock(db_->mutex);
  Transaction transaction(db_->handle);
  // Collected before the delete, while the rows still hold the names, and unlinked after the
  // commit.
  const std::unordered_set<std::string> named = namedValueFiles(db_->handle);
  exec(db_->handle, "DELETE FROM entries");
  transaction.commit();
  removeValueFiles({named.begin(), named.end()});
}

std::vector<std::string> SqliteStore::textsWithPrefix(const std::string& prefix) {
  std::lock_guard lock(db_->mutex);
  for (int attempt = 1;; ++attempt) {
    Statement s(db_->handle, "SELECT value, file FROM entries WHERE substr(key, 1, ?1) = ?2 ORDER BY seq");
    s.bind(1, static_cast<sqlite3_int64>(prefix.size())).bind(2, prefix);
    // Declared inside the loop so that a retry starts from an empty list and no text appears
    // twice.
    std::vector<std::string> out;
    try {
      while (s.step(db_->handle)) {
        const std::optional<std::string> file = s.optionalText(1);
        out.push_back(file ? readValueFile(*file) : s.text(0));
      }
      return out;
    } catch (const ValueFileGone&) {
      if (attempt == kReadAttempts) throw Failure("Local database error: a value file is missing");
    }
  }
}

std::filesystem::path defaultDataDirectory() {
  // An empty variable counts as unset. This path is used as it stands, while the fallbacks append
  // their own subdirectories; without HOME the result is relative to the current directory.
  if (const char* dir = std::getenv("QUORVANE_DATA_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "quorvane";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "quorvane";
}

}  // namespace qv
