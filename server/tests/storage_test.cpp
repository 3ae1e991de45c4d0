// The SQLite store: objects, transactions, logs, and durability when the process dies mid-stream.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "change_log.hpp"
#include "quorvane/model/vault.hpp"
#include "storage.hpp"
#include "test_support.hpp"

namespace qv::server {
namespace {

TEST(ChangeLog, KeepsRecordsButNotLargeEncryptedPayloads) {
  JsonObject vault;
  vault.append("id", Json("v1"));
  vault.append("encryptedData", Json(std::string(5000, 'A')));
  vault.append("revision", Json("r2"));
  const Json kept = forChangeLog(Json(vault));
  EXPECT_EQ(marshal(kept), R"({"id":"v1","encryptedData":"omitted: 5000 characters","revision":"r2"})");
  JsonObject account;
  account.append("encryptedData", Json("small"));
  EXPECT_EQ(marshal(forChangeLog(Json(account))), R"({"encryptedData":"small"})");
}

TEST(ChangeLog, AContainerIsLoggedAsItsRawFormWouldBeWithoutEncodingALargePayload) {
  // Payloads on both sides of the limit (3,072 bytes are 4,096 base64 characters) and none at all.
  for (std::size_t size : {std::size_t{0}, std::size_t{3072}, std::size_t{3075}, std::size_t{60000}}) {
    SCOPED_TRACE(size);
    Vault vault;
    vault.id = "v1";
    vault.name = "Shared";
    vault.revision = "r2";
    if (size > 0) vault.encryptedData = Bytes(size, 0x5a);
    const std::optional<Bytes> before = vault.encryptedData;
    EXPECT_EQ(marshal(forChangeLog(vault)), marshal(forChangeLog(vault.toRaw())));
    EXPECT_EQ(vault.encryptedData, before);
  }
}

TEST(SaveRecord, WritesTheRecordsCanonicalText) {
  qv::test::TempDir dir;
  auto storage = openSqliteStorage(dir.path().string());
  Vault vault;
  vault.id = "v1";
  vault.name = "Shared \"quoted\"";
  vault.encryptedData = Bytes(100000, 0x07);
  saveRecord(*storage, "vault", vault.id, vault, "r1");
  EXPECT_EQ(storage->get("vault", "v1"), vault.toJSON());
}

TEST(SqliteStorage, StoresReplacesListsAndDeletes) {
  qv::test::TempDir dir;
  auto storage = openSqliteStorage(dir.path().string());
  storage->put("vault", "a/1", "{\"n\":1}");
  storage->put("vault", "a/2", "{\"n\":2}");
  storage->put("vault", "b/1", "{\"n\":3}");
  storage->put("vault", "a/1", "{\"n\":4}");  // replaced in place, keeps its position
  EXPECT_EQ(storage->get("vault", "a/1"), "{\"n\":4}");
  EXPECT_EQ(storage->get("org", "a/1"), std::nullopt);
  EXPECT_EQ(storage->ids("vault", "a/"), (std::vector<std::string>{"a/1", "a/2"}));
  // A prefix with LIKE's wildcards matches only itself.
  EXPECT_TRUE(storage->ids("vault", "%").empty());
  EXPECT_TRUE(storage->ids("vault", "_/").empty());
  const Page page = storage->list("vault", 1, 1);
  EXPECT_EQ(page.total, 3);
  EXPECT_EQ(page.items, (std::vector<std::string>{"{\"n\":2}"}));
  storage->put("vault", "a/2", "{\"n\":5}", "rev-5");
  EXPECT_EQ(storage->revision("vault", "a/2"), "rev-5");
  EXPECT_EQ(storage->revision("vault", "a/1"), "");
  EXPECT_EQ(storage->revision("vault", "zz"), std::nullopt);
  EXPECT_TRUE(storage->remove("vault", "a/2"));
  EXPECT_FALSE(storage->remove("vault", "a/2"));
}

TEST(SqliteStorage, FailedTransactionLeavesNothing) {
  qv::test::TempDir dir;
  auto storage = openSqliteStorage(dir.path().string());
  storage->put("account", "x", "old");
  EXPECT_THROW(storage->transaction([&] {
    storage->put("account", "x", "new");
    storage->transaction([&] { storage->put("account", "y", "inner"); });
    throw Err(ErrorCode::OUTDATED_REVISION);
  }),
               Err);
  EXPECT_EQ(storage->get("account", "x"), "old");
  EXPECT_EQ(storage->get("account", "y"), std::nullopt);
  // The store is usable again afterwards.
  storage->transaction([&] { storage->put("account", "y", "later"); });
  EXPECT_EQ(storage->get("account", "y"), "later");
}

// Reads are answered from memory once an object was read or written; what they answer must always be
// the committed state, as the database would give it.
TEST(SqliteStorage, ReadsSeeCommittedStateOnlyAndTheirOwnTransaction) {
  qv::test::TempDir dir;
  auto storage = openSqliteStorage(dir.path().string());
  storage->put("account", "x", "v1", "r1");
  EXPECT_EQ(storage->get("account", "x"), "v1");
  EXPECT_EQ(storage->revision("account", "x"), "r1");

  std::optional<std::string> seenMeanwhile, revisionMeanwhile;
  storage->transaction([&] {
    storage->put("account", "x", "v2", "r2");
    storage->put("account", "big", std::string(100 * 1024, 'b'), "rb");
    // The transaction's own thread reads its writes...
    EXPECT_EQ(storage->get("account", "x"), "v2");
    EXPECT_EQ(storage->revision("account", "x"), "r2");
    // ...another thread the committed state, without waiting for the commit.
    std::thread([&] {
      seenMeanwhile = storage->get("account", "x");
      revisionMeanwhile = storage->revision("account", "x");
    }).join();
  });
  EXPECT_EQ(seenMeanwhile, "v1");
  EXPECT_EQ(revisionMeanwhile, "r1");
  EXPECT_EQ(storage->get("account", "x"), "v2");
  EXPECT_EQ(storage->revision("account", "big"), "rb");
  EXPECT_EQ(storage->get("account", "big")->size(), 100u * 1024);

  // A rolled-back write and a rolled-back removal leave the committed state.
  EXPECT_THROW(storage->transaction([&] {
    storage->put("account", "x", "v3", "r3");
    EXPECT_TRUE(storage->remove("account", "big"));
    throw Err(ErrorCode::OUTDATED_REVISION);
  }),
               Err);
  EXPECT_EQ(storage->get("account", "x"), "v2");
  EXPECT_EQ(storage->revision("account", "x"), "r2");
  EXPECT_EQ(storage->revision("account", "big"), "rb");
  // A committed removal is seen at once.
  storage->transaction([&] { EXPECT_TRUE(storage->remove("account", "x")); });
  EXPECT_EQ(storage->get("account", "x"), std::nullopt);
  EXPECT_EQ(storage->revision("account", "x"), std::nullopt);
  EXPECT_TRUE(storage->remove("account", "big"));
  EXPECT_EQ(storage->revision("account", "big"), std::nullopt);

  // Reopened, the database has the same.
  storage.reset();
  storage = openSqliteStorage(dir.path().string());
  EXPECT_EQ(storage->get("account", "x"), std::nullopt);
}

TEST(SqliteStorage, LogsListNewestFirst) {
  qv::test::TempDir dir;
  auto storage = openSqliteStorage(dir.path().string());
  for (int i = 0; i < 5; ++i) storage->appendLog("change", std::to_string(i), i, std::to_string(i));
  storage->appendLog("request", "r", 0, "r");
  const Page page = storage->listLog("change", 0, 2);
  EXPECT_EQ(page.total, 5);
  EXPECT_EQ(page.items, (std::vector<std::string>{"4", "3"}));
}

TEST(SqliteStorage, KeepsEveryAcknowledgedWriteWhenKilled) {
  qv::test::TempDir dir;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer: one transaction per record, and a line on the pipe after each commit returned.
    close(pipeFds[0]);
    auto storage = openSqliteStorage(dir.path().string());
    for (int i = 0;; ++i) {
      const std::string id = std::to_string(i);
      storage->transaction([&] {
        storage->put("vault", id, "{\"i\":" + id + "}");
        storage->put("account", id, "{\"i\":" + id + "}");
      });
      const std::string line = id + "\n";
      if (write(pipeFds[1], line.data(), line.size()) < 0) _exit(1);
    }
  }
  close(pipeFds[1]);
  FILE* in = fdopen(pipeFds[0], "r");
  int last = -1;
  char line[64];
  while (last < 200 && std::fgets(line, sizeof line, in) != nullptr) last = std::atoi(line);
  kill(child, SIGKILL);
  // Whatever the writer acknowledged before it died is in the pipe too.
  while (std::fgets(line, sizeof line, in) != nullptr) last = std::atoi(line);
  std::fclose(in);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GE(last, 200);

  auto storage = openSqliteStorage(dir.path().string());
  for (int i = 0; i <= last; ++i) {
    const std::string id = std::to_string(i);
    ASSERT_EQ(storage->get("vault", id), "{\"i\":" + id + "}") << "lost write " << i;
    ASSERT_EQ(storage->get("account", id), storage->get("vault", id)) << "half a transaction " << i;
  }
}

}  // namespace
}  // namespace qv::server
