// The installed platform: the stub's store in memory and its refusals of host services.

#include <gtest/gtest.h>

#include "quorvane/app/platform.hpp"
#include "quorvane/containers/key_store.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

// Resets the installed platform, then uses the stub through the same global accessors as the rest
// of the library. A saved record reads back by id, host services fail with NOT_SUPPORTED, and the
// device details are fixed defaults.
TEST(Platform, TheStubKeepsStateInMemoryAndRefusesHostServices) {
  // A null platform selects the stub. This comes before getPlatform so that a platform set earlier
  // in the process cannot affect the checks.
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

}  // namespace
}  // namespace qv
