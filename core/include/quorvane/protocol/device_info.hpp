#pragma once
// The description of this device that the client keeps in its state and sends with every request.

#include <string>

#include "quorvane/encoding/serializable.hpp"

namespace qv {

/// What a device is: operating system, client version, language and a readable name.
class DeviceInfo : public Serializable {
  QV_RECORD("deviceinfo")
 public:
  /// Gives `description` its translated default.
  DeviceInfo();

  /// Operating system name.
  std::string platform;
  /// Operating system version.
  std::string osVersion;
  /// Unique id of this installation (a random UUID given at the first login).
  std::string id;
  /// Version of the client.
  std::string appVersion;
  /// A second version text of the client.
  std::string vendorVersion;
  /// The web view's user-agent text.
  std::string userAgent;
  /// The device's language tag; selects the interface translation.
  std::string locale = "zh-CN";
  /// Device maker, where known.
  std::string manufacturer;
  /// Device model, where known.
  std::string model;
  /// Name of the web engine the client runs in.
  std::string browser;
  /// Its version.
  std::string browserVersion;
  /// Human-readable name of the device, shown in lists of sessions and trusted devices.
  std::string description;
  /// Which kind of client this is.
  std::string runtime;

  static FieldTable makeFields();
};

}  // namespace qv
