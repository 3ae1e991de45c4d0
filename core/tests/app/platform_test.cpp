// The installed platform: the stub's refusals and the native platform's store, device and files.

#include <gtest/gtest.h>

#include "quorvane/containers/key_store.hpp"
#include "quorvane/app/platform.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

TEST(Platform, TheStubKeepsStateInMemoryAndRefusesHostServices) {
  setPlatform(nullptr);
  Platform& stub = getPlatform();
  KeyStoreEntry entry;
  entry.id = "k";
  runSync(getStorage().save(entry));
  EXPECT_EQ(runSync(getStorage().get<KeyStoreEntry>("k")).id, "k");
  test::expectErr(ErrorCode::NOT_SUPPORTED, [&] { runSync(stub.setClipboard("secret")); });
  test::expectErr(ErrorCode::NOT_SUPPORTED, [&] { (void)runSync(stub.scanQR()); });
  test::expectErr(ErrorCode::NOT_SUPPORTED, [&] { runSync(stub.openExternalUrl("https://x.y")); });
  runSync(stub.saveFile("a.txt", "text/plain", Bytes{1}));  // does nothing
  EXPECT_FALSE(stub.supportsPlatformAuthenticator());
  const DeviceInfo device = getDeviceInfo();
  EXPECT_EQ(device.locale, "zh-CN");
  EXPECT_EQ(device.description, "Unknown Device");
}

TEST(NativePlatform, StoresInItsDirectoryAndSavesFilesWithoutLeavingTheCurrentOne) {
  test::TempDir dir;
  {
    auto native = std::make_shared<NativePlatform>(dir.path() / "data");
    setPlatform(native);
    KeyStoreEntry entry;
    entry.id = "persisted";
    runSync(getStorage().save(entry));
    const DeviceInfo device = getDeviceInfo();
    EXPECT_EQ(device.platform, "Linux");
    EXPECT_EQ(device.runtime, "cli");
    EXPECT_EQ(device.description, "Linux Device");
    EXPECT_TRUE(device.id.empty());

    const auto previous = std::filesystem::current_path();
    std::filesystem::create_directories(dir.path() / "out");
    std::filesystem::current_path(dir.path() / "out");
    runSync(native->saveFile("../../escape.txt", "text/plain", Bytes{'h', 'i'}));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.txt"));
    EXPECT_THROW(runSync(native->saveFile("escape.txt", "text/plain", Bytes{})), Failure);  // never overwrites
    EXPECT_THROW(runSync(native->saveFile("..", "text/plain", Bytes{})), Failure);
    std::filesystem::current_path(previous);
  }
  setPlatform(std::make_shared<NativePlatform>(dir.path() / "data"));
  EXPECT_EQ(runSync(getStorage().get<KeyStoreEntry>("persisted")).id, "persisted");
  setPlatform(nullptr);
}

}  // namespace
}  // namespace qv
