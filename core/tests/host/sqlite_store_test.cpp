// The SQLite store of the client's records: the store contract, durability, file modes and the value
// files of large texts.

#include "quorvane/host/sqlite_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "app/store_contract.hpp"
#include "test_support.hpp"

namespace qv::test {
namespace {

// Runs the shared store contract twice: once with the default size limit for texts kept in the
// database, once with a limit of 1. The last argument turns the case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(SqliteStores, StoreTest,
                         ::testing::Values(StoreCase{"Sqlite", [](const std::filesystem::path& dir) -> std::unique_ptr<Storage> {
                                             return std::make_unique<SqliteStore>(dir / "sub" / "quorvane.db");
                                           }},
                                           // Every text in a value file of its own.
                                           StoreCase{"SqliteValueFiles", [](const std::filesystem::path& dir) -> std::unique_ptr<Storage> {
                                             return std::make_unique<SqliteStore>(dir / "sub" / "quorvane.db", 1);
                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteStore, SurvivesReopeningAndIsReadableByTheUserOnly) {
  TempDir dir;
  // Nothing here creates "data", so opening relies on the store making the missing directory.
  const auto file = dir.path() / "data" / "quorvane.db";
  {
    // The block closes the store, so the reads below come from a second one that found the data on
    // disk.
    SqliteStore store(file);
    runSync(store.save(entry("k", "acc", 1)));
  }
  SqliteStore reopened(file);
  EXPECT_EQ(runSync(reopened.get<KeyStoreEntry>("k")).accountId, "acc");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves the permission bits, here read and write for
  // the owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(reopened.get<KeyStoreEntry>("other")); });
}

TEST(SqliteStore, AFileThatCannotBeOpenedIsAClearFailure) {
  TempDir dir;
  // "blocker" is a regular file, so no directory can exist at that path and no database below it.
  writeFile(dir.path() / "blocker", "x");
  EXPECT_THROW(SqliteStore(dir.path() / "blocker" / "quorvane.db"), Failure);
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // With the error code, a directory that does not exist gives an empty list instead of an
  // exception. Names are sorted because directory order is unspecified.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs statements on the database behind the store's back.
void execDirect(const std::filesystem::path& file, const std::string& sql) {
  // sqlite3_open creates a missing file, which the test of an older database relies on. The ASSERT
  // leaves just this helper when it fails, not the calling test.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// The limit handed to the stores below. An account name of 400 characters takes a record's JSON
// past 256, while "short" stays under it.
constexpr std::size_t kLarge = 256;
const std::string kLongAccount(400, 'a');

TEST(SqliteStore, LargeTextsLiveInOneFileEachThatFollowsTheirRecord) {
  TempDir dir;
  SqliteStore store(dir.path() / "quorvane.db", kLarge);
  const auto values = store.valuesDirectory();
  EXPECT_EQ(values, dir.path() / "quorvane.db-values");

  // The first save creates one value file, in a directory with mode 0700 and with mode 0600
  // itself. It holds the record's JSON unchanged.
  runSync(store.save(entry("k", kLongAccount, 1)));
  auto files = filesIn(values);
  ASSERT_EQ(files.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(values.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((values / files[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(values / files[0]), entry("k", kLongAccount, 1).toJSON());

  // A new text is a new file; the replaced one goes.
  runSync(store.save(entry("k", kLongAccount + "b", 2)));
  const auto replaced = filesIn(values);
  ASSERT_EQ(replaced.size(), 1u);
  // The name differs too, so the new text was not written over the old file.
  EXPECT_NE(replaced[0], files[0]);
  EXPECT_EQ(runSync(store.get<KeyStoreEntry>("k")).accountId, kLongAccount + "b");
  EXPECT_EQ(ids(runSync(store.list<KeyStoreEntry>())), std::vector<std::string>{"k"});

  // Small texts stay in the database.
  runSync(store.save(entry("k", "short", 3)));
  EXPECT_TRUE(filesIn(values).empty());
  EXPECT_EQ(runSync(store.get<KeyStoreEntry>("k")).accountId, "short");

  runSync(store.save(entry("k", kLongAccount, 4)));
  // The entry passed in has another account and number than the stored one: kind and id are enough
  // to find the record and its file.
  runSync(store.remove(entry("k", "", 0)));
  EXPECT_TRUE(filesIn(values).empty());
  runSync(store.save(entry("k", kLongAccount, 5)));
  runSync(store.save(entry("l", kLongAccount, 6)));
  // Both records have the same long account, yet files are not shared between them, so removing
  // one record cannot take the other's text.
  EXPECT_EQ(filesIn(values).size(), 2u);
  runSync(store.clear());
  EXPECT_TRUE(filesIn(values).empty());
}

TEST(SqliteStore, OpeningRemovesValueFilesNoRecordNamesAndNothingElse) {
  TempDir dir;
  const auto file = dir.path() / "quorvane.db";
  // Declared outside the block because the directory is inspected after the first store has
  // closed.
  std::filesystem::path values;
  {
    SqliteStore store(file, kLarge);
    runSync(store.save(entry("k", kLongAccount, 1)));
    values = store.valuesDirectory();
  }
  const auto named = filesIn(values);
  // This name has the form of a value file, a "v" and 16 hexadecimal digits, but no record refers
  // to it. "notes.txt" lacks that form and has to survive.
  writeFile(values / "v0123456789abcdef", "left by a crash");
  writeFile(values / "notes.txt", "not ours");

  // The cleanup is part of opening: no read or write comes between this line and the check.
  SqliteStore reopened(file, kLarge);
  auto expected = named;
  expected.push_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesIn(values), expected);
  EXPECT_EQ(runSync(reopened.get<KeyStoreEntry>("k")).accountId, kLongAccount);
}

TEST(SqliteStore, ARecordNamingAnInvalidOrMissingValueFileIsAFailure) {
  TempDir dir;
  const auto file = dir.path() / "quorvane.db";
  // Seen from the values directory, "../secret" is this existing file. The first case therefore
  // fails on the name itself, not because there is nothing to read.
  writeFile(dir.path() / "secret", "outside the store");
  {
    SqliteStore store(file, kLarge);
    runSync(store.save(entry("k", kLongAccount, 1)));
  }
  struct Case {
    const char* name;
    const char* message;
  };
  // The first two names are refused for their form. The third is well formed, so it gets as far as
  // the lookup and fails because the file is not there.
  const Case cases[] = {
      {"../secret", "Local database error: a record names an invalid value file"},
      {"/etc/passwd", "Local database error: a record names an invalid value file"},
      {"v0123456789abcdef", "Local database error: the value file of keystoreentry_k is missing"},
  };
  for (const Case& c : cases) {
    // Without a WHERE clause the update hits the single record. The store of the previous round is
    // already destroyed at this point.
    execDirect(file, std::string("UPDATE entries SET file = '") + c.name + "'");
    // Opening succeeds even with a bad name in the record; the error belongs to reading that
    // record.
    SqliteStore store(file, kLarge);
    expectFailure([&] { (void)runSync(store.get<KeyStoreEntry>("k")); }, c.message);
  }
}

TEST(SqliteStore, ADatabaseFromBeforeValueFilesKeepsItsRecords) {
  TempDir dir;
  const auto file = dir.path() / "quorvane.db";
  // This table has no "file" column. Opening has to bring it up to date while leaving the row
  // readable.
  execDirect(file,
             "CREATE TABLE entries (seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);"
             "INSERT INTO entries (key, value) VALUES ('keystoreentry_k', '" + entry("k", "old", 1).toJSON() + "');");
  SqliteStore store(file, kLarge);
  EXPECT_EQ(runSync(store.get<KeyStoreEntry>("k")).accountId, "old");
  // After the upgrade the same record can move out to a value file like one in a new database.
  runSync(store.save(entry("k", kLongAccount, 2)));
  EXPECT_EQ(filesIn(store.valuesDirectory()).size(), 1u);
  EXPECT_EQ(runSync(store.get<KeyStoreEntry>("k")).accountId, kLongAccount);
}

}  // namespace
}  // namespace qv::test
