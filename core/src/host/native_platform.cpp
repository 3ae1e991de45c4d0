/*
 * Gives the application its host's side: a store, a description of the device, and a way to save
 * files. The store is handed in and must not be null, device facts are gathered from uname and the
 * environment at each call, and files go to the current directory under a bare name.
 */
#include "quorvane/host/native_platform.hpp"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "file_io.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {
namespace {

// A language tag from the environment's locale ("de_DE.UTF-8" -> "de-DE"); "en" when there is none.
std::string environmentLocale() {
  // The first usable variable wins: LC_ALL=C with LANG=fr_FR.UTF-8 gives "fr-FR".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string tag(value);
    // Cut before the comparison below, so that "C.UTF-8" is recognised as "C".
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
  // "../a/b.txt" is reduced to "b.txt", while "a/" has an empty last part and is refused.
  const std::string base = std::filesystem::path(name).filename().string();
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string::npos)
    throw Failure("Invalid file name: " + name);
  return base;
}

}  // namespace

NativePlatform::NativePlatform(std::shared_ptr<Storage> storage, std::string runtime) : runtime_(std::move(runtime)) {
  if (!storage) throw Failure("A platform needs a store.");
  storage_ = std::move(storage);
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
  // O_EXCL makes an existing name fail instead of being overwritten.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw Failure("Could not create " + target.string() + " (does it exist already?)");
  // The file counts as saved only once fsync has succeeded too.
  const bool ok = detail::writeAll(fd, content.data(), content.size()) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw Failure("Could not write " + target.string());
  co_return;
}

}  // namespace qv
