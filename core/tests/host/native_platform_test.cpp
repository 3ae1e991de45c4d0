// The native platform: the store it is given, the device description and saved files.

#include "quorvane/host/native_platform.hpp"

#include <gtest/gtest.h>

#include "quorvane/containers/key_store.hpp"
#include "quorvane/host/sqlite_store.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

TEST(NativePlatform, StoresInItsStoreAndSavesFilesWithoutLeavingTheCurrentOne) {
  test::TempDir dir;
  const auto database = dir.path() / "data" / DATABASE_FILE_NAME;
  // A platform without a store is refused at construction, not at the first use of storage.
  EXPECT_THROW((void)NativePlatform(nullptr), Failure);
  {
    // Once installed with setPlatform, this instance is what the free functions getStorage() and
    // getDeviceInfo() reach.
    auto native = std::make_shared<NativePlatform>(std::make_shared<SqliteStore>(database));
    setPlatform(native);
    KeyStoreEntry entry;
    entry.id = "persisted";
    runSync(getStorage().save(entry));
    const DeviceInfo device = getDeviceInfo();
    EXPECT_EQ(device.platform, "Linux");
    EXPECT_EQ(device.runtime, "cli");
    EXPECT_EQ(device.description, "Linux Device");
    EXPECT_TRUE(device.id.empty());

    // saveFile writes into the current directory, which belongs to the whole process, so it is
    // kept here and put back below.
    const auto previous = std::filesystem::current_path();
    std::filesystem::create_directories(dir.path() / "out");
    std::filesystem::current_path(dir.path() / "out");
    // From dir/out this path would land beside dir itself. Just its last part is used, so the file
    // appears as out/escape.txt.
    runSync(native->saveFile("../../escape.txt", "text/plain", Bytes{'h', 'i'}));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.txt"));
    EXPECT_THROW(runSync(native->saveFile("escape.txt", "text/plain", Bytes{})), Failure);  // never overwrites
    // Nothing usable as a file name is left of "..", so it fails instead of being written.
    EXPECT_THROW(runSync(native->saveFile("..", "text/plain", Bytes{})), Failure);
    std::filesystem::current_path(previous);
  }
  // A second platform on the same database file shows that the record came from disk and not from
  // the first store's memory.
  setPlatform(std::make_shared<NativePlatform>(std::make_shared<SqliteStore>(database)));
  EXPECT_EQ(runSync(getStorage().get<KeyStoreEntry>("persisted")).id, "persisted");
  setPlatform(nullptr);
}

}  // namespace
}  // namespace qv
