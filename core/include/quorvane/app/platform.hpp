#pragma once
// What the client asks of its host: storage, cryptography, device information, clipboard, files,
// links. One platform is installed per process; a stub that refuses every host service comes first.
// The host layer's NativePlatform is the one of the command line and the desktop shell.

#include <memory>
#include <string>

#include "quorvane/app/storage.hpp"
#include "quorvane/async/async.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/protocol/device_info.hpp"

namespace qv {

/// The host services. Every service of the base class refuses with NOT_SUPPORTED (or does nothing,
/// for `saveFile`); implementations override what their host offers.
class Platform {
 public:
  Platform();
  virtual ~Platform() = default;

  /// The cryptographic primitives.
  [[nodiscard]] virtual CryptoProvider& crypto();
  /// Where the client keeps its state.
  [[nodiscard]] virtual Storage& storage();
  /// A fresh description of this device.
  [[nodiscard]] virtual DeviceInfo getDeviceInfo();
  /// Places a text on the system clipboard.
  [[nodiscard]] virtual Task<void> setClipboard(std::string text);
  /// The text on the system clipboard.
  [[nodiscard]] virtual Task<std::string> getClipboard();
  /// The text of the first QR code the camera sees.
  [[nodiscard]] virtual Task<std::string> scanQR();
  /// Ends scanning.
  [[nodiscard]] virtual Task<void> stopScanQR();
  /// Opens a new e-mail in the user's mail program.
  [[nodiscard]] virtual Task<void> composeEmail(std::string address, std::string subject, std::string message);
  /// Opens an address outside the client.
  [[nodiscard]] virtual Task<void> openExternalUrl(std::string url);
  /// Hands a file to the user.
  [[nodiscard]] virtual Task<void> saveFile(std::string name, std::string type, Bytes content);
  /// Whether a user-verifying platform authenticator is available.
  [[nodiscard]] virtual bool supportsPlatformAuthenticator() const { return false; }

 protected:
  std::shared_ptr<Storage> storage_;
};

/// Installs a platform (replacing the previous one).
void setPlatform(std::shared_ptr<Platform> platform);
/// The installed platform (the stub until another is installed).
[[nodiscard]] Platform& getPlatform();
/// The installed platform's storage.
[[nodiscard]] Storage& getStorage();
/// A fresh description of this device from the installed platform.
[[nodiscard]] DeviceInfo getDeviceInfo();

}  // namespace qv
