// Where the session key's sealing key is kept: the key file, or the desktop's Secret Service.

#include "quorvane/host/key_protector_choice.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "quorvane/encoding/error.hpp"
#include "quorvane/host/key_file_protector.hpp"
#include "quorvane/host/secret_service_protector.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

const SecretBytes kSecret(Bytes(32, 0x5a));

TEST(KeyProtector, TheChoiceNamesAProtectorOrFailsClearly) {
  test::TempDir dir;
  const auto file = chooseKeyProtector(dir.path(), "file");
  EXPECT_EQ(file->name(), "keyfile");
  EXPECT_EQ(file->description(), "key file " + (dir.path() / "session.key").string());
  EXPECT_TRUE(file->open(file->seal(kSecret)) == kSecret);

  // Without a session bus nothing is asked: "auto" is the key file, "secret-service" a clear failure.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = bus ? bus : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(chooseKeyProtector(dir.path(), "auto")->name(), "keyfile");
  test::expectFailure([&] { (void)chooseKeyProtector(dir.path(), "secret-service"); },
                      "No Secret Service answers on the session bus: the session key cannot be kept there.");
  if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  test::expectFailure([&] { (void)chooseKeyProtector(dir.path(), "keyring"); },
                      "Unknown key store \"keyring\" (auto, secret-service or file).");
}

// Needs a running Secret Service (the test script starts a keyring for it on a session bus of its own).
TEST(SecretServiceProtector, KeepsOneKeyPerDataDirectory) {
  test::TempDir dir;
  test::TempDir other;
  auto first = SecretServiceProtector::connect(dir.path());
  if (!first && std::getenv("QV_REQUIRE_SECRET_SERVICE") != nullptr) FAIL() << "no Secret Service answers";
  if (!first) GTEST_SKIP() << "no Secret Service answers";
  EXPECT_EQ(first->name(), "secret-service");
  EXPECT_EQ(chooseKeyProtector(dir.path(), "auto")->name(), "secret-service");
  const Bytes sealed = first->seal(kSecret);

  // A later start finds the same key; another data directory has its own.
  auto again = SecretServiceProtector::connect(dir.path());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->open(sealed) == kSecret);
  auto elsewhere = SecretServiceProtector::connect(other.path());
  ASSERT_TRUE(elsewhere);
  test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)elsewhere->open(sealed); });

  // Forgotten, the key is gone: the next start draws a new one.
  first->forget();
  elsewhere->forget();
  auto fresh = SecretServiceProtector::connect(dir.path());
  ASSERT_TRUE(fresh);
  test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)fresh->open(sealed); });
  fresh->forget();
}

TEST(KeyFileProtector, RefusesAlteredDataAndAKeyFileOthersCanRead) {
  test::TempDir dir;
  KeyFileProtector protector(dir.path() / "k");
  Bytes sealed = protector.seal(Bytes{1, 2, 3});
  EXPECT_TRUE(protector.open(sealed) == SecretBytes({1, 2, 3}));
  sealed.back() ^= 1;
  test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)protector.open(sealed); });
  test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)protector.open(Bytes{1, 2}); });
  // The key is the file's: another protector on the same file opens what this one sealed, one on another
  // file does not.
  const Bytes again = protector.seal(Bytes{4, 5});
  EXPECT_TRUE(KeyFileProtector(dir.path() / "k").open(again) == SecretBytes({4, 5}));
  test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)KeyFileProtector(dir.path() / "other").open(again); });

  test::writeFile(dir.path() / "loose", std::string(32, 'x'));
  std::filesystem::permissions(dir.path() / "loose", std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  KeyFileProtector loose(dir.path() / "loose");
  EXPECT_THROW((void)loose.seal(Bytes{1}), Failure);
}

}  // namespace
}  // namespace qv
