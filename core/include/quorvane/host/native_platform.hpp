#pragma once
// The host's platform: device information from the operating system and files saved into the current
// directory, over a store the program chooses.

#include <memory>
#include <string>

#include "quorvane/app/platform.hpp"

namespace qv {

/// The platform of the headless client and the desktop shell: the store it is given (an SQLite store in
/// the data directory, as the programs wire it), device information from the operating system. Clipboard
/// and camera belong to the desktop shell, which overrides them.
class NativePlatform : public Platform {
 public:
  /// A platform that keeps the client's state in `storage`; `runtime` names the program in the device
  /// description.
  explicit NativePlatform(std::shared_ptr<Storage> storage, std::string runtime = "cli");
  [[nodiscard]] DeviceInfo getDeviceInfo() override;
  /// Writes the file into the current directory (never over an existing file).
  [[nodiscard]] Task<void> saveFile(std::string name, std::string type, Bytes content) override;

 private:
  std::string runtime_;
};

}  // namespace qv
