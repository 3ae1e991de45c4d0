#pragma once
// The desktop client's local store: one SQLite database (write-ahead log) of keys and raw JSON texts.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/app/storage.hpp"

namespace qv {

/// Records in an SQLite file readable only by the user. Each save is one transaction; a crash never
/// leaves half a record, and a save that returned is on the disk.
///
/// Texts from `largeText` bytes on (a whole state with its vaults) are kept in files of their own in the
/// directory beside the database (the file's name plus "-values"), and the row names the file. Writing
/// one file costs a fraction of writing the same bytes into the database, which writes them twice (log,
/// then database) and frees and refills a long chain of overflow pages on each save.
class SqliteStore : public KeyValueStorage {
 public:
  /// Texts from this size on go to files of their own.
  static constexpr std::size_t kLargeText = std::size_t{1} << 20;

  /// Opens the database file, creating it (and its directory) when needed, and removes value files no
  /// row names (left by a crash between writing one and its transaction); a `Failure` naming the file
  /// when it cannot be opened.
  explicit SqliteStore(const std::filesystem::path& file, std::size_t largeText = kLargeText);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  /// The database file.
  [[nodiscard]] const std::filesystem::path& file() const noexcept { return file_; }
  /// The directory of the value files.
  [[nodiscard]] const std::filesystem::path& valuesDirectory() const noexcept { return values_; }

 protected:
  std::optional<std::string> readText(const std::string& key) override;
  void writeText(const std::string& key, const std::string& text) override;
  void writeTextView(const std::string& key, std::string_view text) override;
  void removeKey(const std::string& key) override;
  void removeAll() override;
  std::vector<std::string> textsWithPrefix(const std::string& prefix) override;

 private:
  struct Db;
  std::string readValueFile(const std::string& name) const;
  std::string writeValueFile(std::string_view text) const;
  void removeValueFiles(const std::vector<std::string>& names) const noexcept;
  void removeUnnamedValueFiles();

  std::filesystem::path file_;
  std::filesystem::path values_;
  std::size_t largeText_;
  std::unique_ptr<Db> db_;
};

/// The name of the client's database file in its data directory.
inline constexpr std::string_view DATABASE_FILE_NAME = "quorvane.db";

/// The default place of the client's database: $QUORVANE_DATA_DIR, else $XDG_DATA_HOME/quorvane, else
/// ~/.local/share/quorvane; the file is DATABASE_FILE_NAME in it.
[[nodiscard]] std::filesystem::path defaultDataDirectory();

}  // namespace qv
