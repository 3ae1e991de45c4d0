/*
 * Holds the process-wide platform and the base class defaults: in-memory storage, the shared
 * crypto provider, and device features that mostly fail as unsupported. The storage and device
 * lookups go through getPlatform, which creates a default platform if setPlatform has installed
 * none.
 */
#include "quorvane/app/platform.hpp"

#include <mutex>

#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

std::mutex platformMutex;
std::shared_ptr<Platform> installed;

}  // namespace

Platform::Platform() : storage_(std::make_shared<MemoryStorage>()) {}

CryptoProvider& Platform::crypto() { return getCryptoProvider(); }
Storage& Platform::storage() { return *storage_; }
DeviceInfo Platform::getDeviceInfo() { return DeviceInfo(); }

Task<void> Platform::setClipboard(std::string) {
  fail(ErrorCode::NOT_SUPPORTED);
  // Makes the body a coroutine, which returning a Task requires here even though fail comes first.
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

void setPlatform(std::shared_ptr<Platform> platform) {
  std::lock_guard lock(platformMutex);
  installed = std::move(platform);
}

Platform& getPlatform() {
  std::lock_guard lock(platformMutex);
  // Created under the lock, so concurrent first callers share one default instead of each making
  // their own.
  if (!installed) installed = std::make_shared<Platform>();
  return *installed;
}

Storage& getStorage() { return getPlatform().storage(); }

DeviceInfo getDeviceInfo() { return getPlatform().getDeviceInfo(); }

}  // namespace qv
