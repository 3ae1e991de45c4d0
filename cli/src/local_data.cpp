#include "local_data.hpp"

#include <system_error>

#include "output.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/host/sqlite_store.hpp"

namespace qv::cli {
namespace {

// The names beside the database file that belong to it: SQLite's journals and the value files.
constexpr const char* kDatabaseCompanions[] = {"-wal", "-shm", "-journal", "-values"};
// The session key's sealing key when it is kept in a file.
constexpr const char* kKeyFileName = "session.key";

// A database that could not be opened: every use says so.
class DamagedStore final : public KeyValueStorage {
 public:
  explicit DamagedStore(std::string message) : message_(std::move(message)) {}

 protected:
  std::optional<std::string> readText(const std::string&) override { fail(); }
  void writeText(const std::string&, const std::string&) override { fail(); }
  void removeKey(const std::string&) override { fail(); }
  void removeAll() override { fail(); }
  std::vector<std::string> textsWithPrefix(const std::string&) override { fail(); }

 private:
  // Being marked as never returning lets the overrides above that have a result type end without a
  // return statement.
  [[noreturn]] void fail() const { throw Failure(message_); }
  std::string message_;
};

}  // namespace

std::string damagedStoreMessage(const std::filesystem::path& file, const std::string& cause) {
  return "The local database " + printable(file.string()) + " cannot be used (" + printable(cause) +
         ").\nIf another program or a full disk holds it, fix that and try again. If you have a copy of the file, "
         "put it back. Otherwise start over: quorvane-cli reset (changes not yet synchronized are lost), then "
         "quorvane-cli login EMAIL to download your vaults again.";
}

bool isLocalDatabaseFailure(const std::string& message) {
  // Failures are recognized by how their text begins, so these words must stay equal to those the
  // store throws. The text from damagedStoreMessage begins differently and is not matched, so it
  // is not taken for a raw cause.
  return message.rfind("Local database error", 0) == 0 || message.rfind("Could not open the local database", 0) == 0;
}

std::shared_ptr<Storage> openLocalStore(const std::filesystem::path& dataDir) {
  const std::filesystem::path file = dataDir / DATABASE_FILE_NAME;
  try {
    return std::make_shared<SqliteStore>(file);
  } catch (const Failure& e) {
    return std::make_shared<DamagedStore>(damagedStoreMessage(file, e.what()));
  }
}

std::vector<std::filesystem::path> localDataFiles(const std::filesystem::path& dataDir) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path database = dataDir / DATABASE_FILE_NAME;
  std::vector<std::filesystem::path> candidates{database};
  // The suffix is added to the file name itself, since joining with "/" would name something
  // inside a directory.
  for (const char* suffix : kDatabaseCompanions) candidates.emplace_back(database.string() + suffix);
  candidates.push_back(dataDir / kKeyFileName);
  for (const std::filesystem::path& path : candidates) {
    std::error_code ec;
    // symlink_status looks at a link itself, so a link whose target is gone is still listed and
    // can be removed.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec)
      files.push_back(path);
  }
  return files;
}

void removeLocalData(const std::filesystem::path& dataDir) {
  // The first failure stops the loop. The database comes first in the list, so files before the
  // one named in the message are already gone; calling again goes on with those that remain.
  for (const std::filesystem::path& path : localDataFiles(dataDir)) {
    std::error_code ec;
    // The value directory holds only the database's value files; anything else is a single file.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
      std::filesystem::remove_all(path, ec);
    else
      std::filesystem::remove(path, ec);
    if (ec) throw Failure("Could not remove " + printable(path.string()) + ": " + ec.message());
  }
}

}  // namespace qv::cli
