/*
 * Lists the JSON names of the fields that describe a device and gives a new one a readable default
 * description.
 */
#include "quorvane/protocol/device_info.hpp"

#include "quorvane/encoding/translate.hpp"

namespace qv {

// The text is translated at construction, in the language set then, so a device that reports
// nothing about itself still has something to show.
DeviceInfo::DeviceInfo() : description(translate("Unknown Device")) {}

FieldTable DeviceInfo::makeFields() {
  return Fields<DeviceInfo>()
      .add("platform", &DeviceInfo::platform)
      .add("osVersion", &DeviceInfo::osVersion)
      .add("id", &DeviceInfo::id)
      .add("appVersion", &DeviceInfo::appVersion)
      .add("vendorVersion", &DeviceInfo::vendorVersion)
      .add("userAgent", &DeviceInfo::userAgent)
      .add("locale", &DeviceInfo::locale)
      .add("manufacturer", &DeviceInfo::manufacturer)
      .add("model", &DeviceInfo::model)
      .add("browser", &DeviceInfo::browser)
      .add("browserVersion", &DeviceInfo::browserVersion)
      .add("description", &DeviceInfo::description)
      .add("runtime", &DeviceInfo::runtime)
      .build();
}

}  // namespace qv
