#pragma once
// What every store of the client's records must do: the contract's tests are defined in
// storage_test.cpp and instantiated for each store (the in-memory ones there, the host's SQLite store
// in its own test).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvane/app/storage.hpp"
#include "quorvane/containers/key_store.hpp"
#include "test_support.hpp"

namespace qv::test {

/// A key store entry with the given members (a small record of the storage tests).
inline KeyStoreEntry entry(std::string id, std::string account, std::int64_t createdMillis) {
  KeyStoreEntry e;
  e.id = std::move(id);
  e.accountId = std::move(account);
  e.created = Timestamp(createdMillis);
  return e;
}

/// The ids of entries, in order.
inline std::vector<std::string> ids(const std::vector<KeyStoreEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

/// One store under test: its name and how to make it in a fresh directory.
struct StoreCase {
  const char* name;
  std::function<std::unique_ptr<Storage>(const std::filesystem::path&)> make;
};

/// The store contract's fixture, with a fresh store of the case.
class StoreTest : public ::testing::TestWithParam<StoreCase> {
 protected:
  test::TempDir dir;
  std::unique_ptr<Storage> store = GetParam().make(dir.path());
};

}  // namespace qv::test
