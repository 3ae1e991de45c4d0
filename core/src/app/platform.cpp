#include "quorvane/app/platform.hpp"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "file_io.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/app/key_protector.hpp"
#include "quorvane/app/sqlite_store.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {
namespace {

std::mutex platformMutex;
std::shared_ptr<Platform> installed;

// A language tag from the environment's locale ("de_DE.UTF-8" -> "de-DE"); "en" when there is none.
std::string environmentLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string tag(value);
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (tag == "C" || tag == "POSIX" || tag.empty()) continue;
    for (char& c : tag)
      if (c == '_') c = '-';
    return tag;
  }
  return "en";
}

// The last part of a file name, refusing names that would point elsewhere.
std::string safeFileName(const std::string& name) {
  const std::string base = std::filesystem::path(name).filename().string();
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string::npos)
    throw Failure("Invalid file name: " + name);
  return base;
}

}  // namespace

Platform::Platform() : storage_(std::make_shared<MemoryStorage>()) {}

CryptoProvider& Platform::crypto() { return getCryptoProvider(); }
Storage& Platform::storage() { return *storage_; }
DeviceInfo Platform::getDeviceInfo() { return DeviceInfo(); }

Task<void> Platform::setClipboard(std::string) {
  fail(ErrorCode::NOT_SUPPORTED);
  co_return;
}
Task<std::string> Platform::getClipboard() {
  fail(ErrorCode::NOT_SUPPORTED);
  co_return std::string();
}
Task<std::string> Platform::scanQR() {
  fail(ErrorCode::NOT_SUPPORTED);
  co_return std::string();
}
Task<void> Platform::stopScanQR() {
  fail(ErrorCode::NOT_SUPPORTED);
  co_return;
}
Task<void> Platform::composeEmail(std::string, std::string, std::string) {
  fail(ErrorCode::NOT_SUPPORTED);
  co_return;
}
Task<void> Platform::openExternalUrl(std::string) {
  fail(ErrorCode::NOT_SUPPORTED);
  co_return;
}
Task<void> Platform::saveFile(std::string, std::string, Bytes) { co_return; }

NativePlatform::NativePlatform(const std::filesystem::path& dataDirectory, std::string runtime)
    : dataDirectory_(dataDirectory), runtime_(std::move(runtime)) {
  storage_ = std::make_shared<SqliteStore>(dataDirectory_ / "quorvane.db");
}

DeviceInfo NativePlatform::getDeviceInfo() {
  DeviceInfo info;
  struct utsname uts {};
  if (::uname(&uts) == 0) {
    info.platform = uts.sysname;
    info.osVersion = uts.release;
    info.model = uts.machine;
  }
  info.appVersion = "1.0.0";
  info.vendorVersion = "1.0.0";
  info.locale = environmentLocale();
  info.runtime = runtime_;
  info.description = translate("{0} Device", {info.platform.empty() ? std::string("Unknown") : info.platform});
  return info;
}

Task<void> NativePlatform::saveFile(std::string name, std::string, Bytes content) {
  const std::filesystem::path target = std::filesystem::current_path() / safeFileName(name);
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw Failure("Could not create " + target.string() + " (does it exist already?)");
  const bool ok = detail::writeAll(fd, content.data(), content.size()) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw Failure("Could not write " + target.string());
  co_return;
}

void setPlatform(std::shared_ptr<Platform> platform) {
  std::lock_guard lock(platformMutex);
  installed = std::move(platform);
}

Platform& getPlatform() {
  std::lock_guard lock(platformMutex);
  if (!installed) installed = std::make_shared<Platform>();
  return *installed;
}

Storage& getStorage() { return getPlatform().storage(); }

DeviceInfo getDeviceInfo() { return getPlatform().getDeviceInfo(); }

}  // namespace qv
