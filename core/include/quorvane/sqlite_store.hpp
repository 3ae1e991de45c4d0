#pragma once
// The desktop client's local store: one SQLite database (write-ahead log) of keys and raw JSON texts.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/storage.hpp"

namespace qv {

/// Records in an SQLite file readable only by the user. Each save is one atomic statement; a crash never
/// leaves half a record.
class SqliteStore : public KeyValueStorage {
 public:
  /// Opens the database file, creating it (and its directory) when needed; a `Failure` naming the file
  /// when it cannot be opened.
  explicit SqliteStore(const std::filesystem::path& file);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  /// The database file.
  [[nodiscard]] const std::filesystem::path& file() const noexcept { return file_; }

 protected:
  std::optional<std::string> readText(const std::string& key) override;
  void writeText(const std::string& key, const std::string& text) override;
  void writeTextView(const std::string& key, std::string_view text) override;
  void removeKey(const std::string& key) override;
  void removeAll() override;
  std::vector<std::string> textsWithPrefix(const std::string& prefix) override;

 private:
  struct Db;
  std::filesystem::path file_;
  std::unique_ptr<Db> db_;
};

/// The default place of the client's database: $QUORVANE_DATA_DIR, else $XDG_DATA_HOME/quorvane, else
/// ~/.local/share/quorvane; the file is "quorvane.db" in it.
[[nodiscard]] std::filesystem::path defaultDataDirectory();

}  // namespace qv
